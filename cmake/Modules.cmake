# Every folder of src/ is a module: a static library that may include the
# headers of itself and of the modules it links, and nothing else. Headers are
# named "module/file.h", so a module's include root in the build tree holds
# one entry, a link to its own folder; a target sees a module's headers only
# when that root reaches it through the link interface.

# Sets `out_var` to the include root of `module` (created on first use).
function(sormavine_module_root module out_var)
  set(root ${PROJECT_BINARY_DIR}/module_include/${module})
  set(link ${root}/${module})
  set(folder ${PROJECT_SOURCE_DIR}/src/${module})
  if(NOT IS_SYMLINK ${link})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${folder} ${link} SYMBOLIC)
  else()
    file(READ_SYMLINK ${link} current)
    if(NOT current STREQUAL folder)
      file(REMOVE ${link})
      file(CREATE_LINK ${folder} ${link} SYMBOLIC)
    endif()
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# Gives `target` the headers of `module`, for a library built from that module's
# folder other than the module's own (the fuzz-ready codecs, for one).
function(sormavine_module_headers target scope module)
  sormavine_module_root(${module} root)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# sormavine_add_module(<module> SOURCES ... [PUBLIC ...] [PRIVATE ...]):
# the library sormavine_<module>. PUBLIC names what its headers include (other
# modules' libraries and platform libraries whose headers they need), PRIVATE
# what only its sources use.
function(sormavine_add_module module)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(sormavine_${module} STATIC ${M_SOURCES})
  sormavine_target_options(sormavine_${module})
  sormavine_module_headers(sormavine_${module} PUBLIC ${module})
  target_link_libraries(sormavine_${module} PUBLIC ${M_PUBLIC} PRIVATE ${M_PRIVATE})
endfunction()
