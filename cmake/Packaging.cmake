# The installed desktop application (executable, desktop entry, icons,
# AppStream metadata) and its Debian package, built by the `deb` target.
include(GNUInstallDirs)

# The identity has one home, the program's own header; the package reads it
# from there so the two can never disagree.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/util/identity.h identity_lines REGEX "^inline constexpr const char\\* k[A-Za-z]+ = \"")
foreach(line IN LISTS identity_lines)
  string(REGEX REPLACE "^inline constexpr const char\\* (k[A-Za-z]+) = \"([^\"]*)\";.*" "\\1;\\2" pair "${line}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  set(identity_${key} "${value}")
endforeach()
set(SORMAVINE_APP_ID "${identity_kAppIdentifier}")
set(SORMAVINE_PRODUCT_NAME "${identity_kProductName}")
set(SORMAVINE_VERSION "${identity_kAppVersion}")
set(SORMAVINE_DESCRIPTION "${identity_kAppDescription}")
set(SORMAVINE_PACKAGE_NAME "${identity_kPackageName}")
set(SORMAVINE_AUTHORS "${identity_kAppAuthors}")
foreach(var SORMAVINE_APP_ID SORMAVINE_PRODUCT_NAME SORMAVINE_VERSION SORMAVINE_DESCRIPTION SORMAVINE_PACKAGE_NAME
            SORMAVINE_AUTHORS)
  if(NOT ${var})
    message(FATAL_ERROR "${var}: not found in src/util/identity.h")
  endif()
endforeach()

# Every icon of the package comes from the one artwork, drawn at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(PNG2ICNS png2icns REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(icon_source ${PROJECT_SOURCE_DIR}/packaging/icon.svg)
set(icon_dir ${PROJECT_BINARY_DIR}/icons)
set(linux_icon_sizes 16 24 32 48 64 128 256 512)
set(icon_commands)
set(icon_outputs ${icon_dir}/linux/icon.png)
foreach(size IN LISTS linux_icon_sizes)
  list(APPEND icon_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${icon_dir}/linux/${size}x${size}.png ${icon_source})
  list(APPEND icon_outputs ${icon_dir}/linux/${size}x${size}.png)
endforeach()
list(APPEND icon_outputs ${icon_dir}/linux/128x128@2x.png ${icon_dir}/macos/icon.icns ${icon_dir}/windows/icon.ico)
add_custom_command(
  OUTPUT ${icon_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}/linux ${icon_dir}/macos ${icon_dir}/windows
  ${icon_commands}
  COMMAND ${CMAKE_COMMAND} -E copy ${icon_dir}/linux/512x512.png ${icon_dir}/linux/icon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${icon_dir}/linux/256x256.png ${icon_dir}/linux/128x128@2x.png
  COMMAND ${PNG2ICNS} ${icon_dir}/macos/icon.icns ${icon_dir}/linux/16x16.png ${icon_dir}/linux/32x32.png
          ${icon_dir}/linux/48x48.png ${icon_dir}/linux/128x128.png ${icon_dir}/linux/256x256.png
          ${icon_dir}/linux/512x512.png > /dev/null
  COMMAND ${ICOTOOL} -c -o ${icon_dir}/windows/icon.ico ${icon_dir}/linux/16x16.png ${icon_dir}/linux/24x24.png
          ${icon_dir}/linux/32x32.png ${icon_dir}/linux/48x48.png ${icon_dir}/linux/64x64.png
          ${icon_dir}/linux/128x128.png ${icon_dir}/linux/256x256.png
  DEPENDS ${icon_source}
  COMMENT "Drawing the application icons"
  VERBATIM)
add_custom_target(sormavine_icons ALL DEPENDS ${icon_outputs})

set(desktop_entry ${PROJECT_BINARY_DIR}/packaging/${SORMAVINE_APP_ID}.desktop)
set(metainfo ${PROJECT_BINARY_DIR}/packaging/${SORMAVINE_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop-entry.in ${desktop_entry} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${metainfo} @ONLY)

install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS linux_icon_sizes)
  install(FILES ${icon_dir}/linux/${size}x${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${SORMAVINE_APP_ID}.png)
endforeach()
install(FILES ${icon_dir}/linux/128x128@2x.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128@2/apps
        RENAME ${SORMAVINE_APP_ID}.png)
install(FILES ${icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${SORMAVINE_APP_ID}.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SORMAVINE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${SORMAVINE_VERSION})
set(CPACK_PACKAGE_VENDOR ${SORMAVINE_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${SORMAVINE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT ${SORMAVINE_AUTHORS})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SORMAVINE_AUTHORS})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

add_custom_target(
  deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${PROJECT_BINARY_DIR}/package
  DEPENDS sormavine-desktop sormavine_icons
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Building the Debian package"
  VERBATIM)
