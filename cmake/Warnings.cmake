# Applied to every target of the project (not to third-party code).
function(sormavine_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  # g++ 12 reports overlapping copies inside libstdc++'s own string
  # concatenation at -O3 (a known false positive of that release).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
  endif()
  if(SORMAVINE_SANITIZE)
    # Without the dynamic-type check: WebKit is built without RTTI, and the
    # program's own instances of libstdc++'s templates are the ones WebKit's
    # libraries bind to, where that check takes every call on WebKit's
    # objects for one on an invalid object. The real window then runs under
    # the sanitizers too.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
