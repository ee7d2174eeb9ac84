# Desktop integration and the Debian package.
#
# `cmake --install` puts a menu entry and the icon where desktops look for
# them; `cpack` (in the build folder) makes velmora_<version>_amd64.deb, which
# installs under /usr and pulls in the libraries of the program and of its
# window, image and directory modules.

install(FILES ${CMAKE_SOURCE_DIR}/packaging/velmora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME velmora.png)
install(FILES ${CMAKE_SOURCE_DIR}/icons/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Brandvik)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Proteger, dividir e juntar PDFs e converter imagens em PDF")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora <velmora@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The library dependencies come from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browser launcher and the folder dialog run these programs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, zenity")
set(CPACK_STRIP_FILES ON)
include(CPack)
