# The Debian package (cpack -G DEB in the build folder): the program and the application program
# it becomes, its desktop entry, which also opens personal links (x-scheme-handler/corvanelle),
# the D-Bus service that starts it for the desktop, and its icon. Nothing else of the build is
# installed.
install(TARGETS corvanelle RUNTIME DESTINATION bin COMPONENT application)
install(TARGETS corvanelle-app RUNTIME DESTINATION lib/corvanelle COMPONENT application)
# The preview helper, the only program that links the web engine.
install(TARGETS corvanelle-preview RUNTIME DESTINATION lib/corvanelle COMPONENT application)
install(FILES ${PROJECT_SOURCE_DIR}/Corvanelle/resources/app.corvanelle.Corvanelle.desktop
  DESTINATION share/applications COMPONENT application)
install(FILES ${PROJECT_SOURCE_DIR}/Corvanelle/resources/app.corvanelle.Corvanelle.service
  DESTINATION share/dbus-1/services COMPONENT application)
install(FILES ${PROJECT_SOURCE_DIR}/Corvanelle/resources/corvanelle.svg
  DESTINATION share/icons/hicolor/scalable/apps COMPONENT application)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvanelle)
set(CPACK_PACKAGE_VENDOR Corvanelle)
set(CPACK_PACKAGE_CONTACT "Corvanelle <support@corvanelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps the organisation's e-mail signature installed in Mail")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL application)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
# Dependencies from the libraries the binary links (dpkg-shlibdeps), and the plug-ins Qt loads
# at run time: the X11/Wayland platform, the SVG icon engine and the web engine's own process,
# which the preview helper starts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, libqt6webenginecore6-bin")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
include(CPack)
