# The Debian package: ./dev package (cpack -G DEB in the build folder).
# The program, its module, the icon in the hicolor sizes and the menu entry;
# the dependencies are computed from the shared libraries (dpkg-shlibdeps).

# The icon in the sizes desktops look for, made from the one in the assets.
find_program(ASSISTANT_CONVERT convert)
set(icon_source ${CMAKE_SOURCE_DIR}/assets/icons/icon.png)
set(icon_root ${CMAKE_BINARY_DIR}/icons/hicolor)
set(icon_outputs "")
if(ASSISTANT_CONVERT)
  foreach(size 16 22 24 32 48 64 96)
    set(out ${icon_root}/${size}x${size}/apps/zentaly_assistant.png)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_root}/${size}x${size}/apps
      COMMAND ${ASSISTANT_CONVERT} ${icon_source} -resize ${size}x${size} PNG32:${out}
      DEPENDS ${icon_source} VERBATIM)
    list(APPEND icon_outputs ${out})
  endforeach()
endif()
add_custom_target(assistant_icons ALL DEPENDS ${icon_outputs})
install(DIRECTORY ${icon_root} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons OPTIONAL)
# A scalable one, when the assets have it.
if(EXISTS ${CMAKE_SOURCE_DIR}/assets/icons/icon.svg)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/icon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME zentaly_assistant.svg)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentaly-assistant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zentaly")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quick responses for operators of the Zentaly messaging service")
set(CPACK_PACKAGE_DESCRIPTION
    "A small window that a shortcut calls up from any program: find a quick response, press Enter, and it is copied (or pasted) into the chat.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zentaly Assistant developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library names them: Qt's X11 platform plugin and
# a secret service for the keychain.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
include(CPack)
