# The Debian package (scripts/package leaves it in build/package): the program and the
# application program it becomes, its desktop entry and the one that opens personal links
# (x-scheme-handler/corvanelle), the D-Bus service that starts it for the desktop, its AppStream
# metainfo for software centres, its icon (under the desktop id, the name the tray asks the icon
# theme for), its manual page, and the copyright and changelog every package carries. Nothing
# else of the build is installed.
install(TARGETS corvanelle RUNTIME DESTINATION bin COMPONENT application)
install(TARGETS corvanelle-app RUNTIME DESTINATION lib/corvanelle COMPONENT application)
# The preview helper, the only program that links the web engine.
install(TARGETS corvanelle-preview RUNTIME DESTINATION lib/corvanelle COMPONENT application)
# Two entries: the application's own (the menu's, started over D-Bus), and the handler of
# corvanelle: links, which launchers run as a command with the link: a launcher that leaves right
# after asking the bus would have the bus drop its link before the application takes its name.
install(FILES ${PROJECT_SOURCE_DIR}/Corvanelle/resources/app.corvanelle.Corvanelle.desktop
  ${PROJECT_SOURCE_DIR}/Corvanelle/resources/app.corvanelle.Corvanelle-url-handler.desktop
  DESTINATION share/applications COMPONENT application)
install(FILES ${PROJECT_SOURCE_DIR}/Corvanelle/resources/app.corvanelle.Corvanelle.service
  DESTINATION share/dbus-1/services COMPONENT application)
install(FILES ${PROJECT_SOURCE_DIR}/Corvanelle/resources/corvanelle.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME app.corvanelle.Corvanelle.svg COMPONENT application)

# The manual page and the changelog carry the project's version and are installed gzipped,
# without the name and time stamp gzip would otherwise record (the same bytes on every build).
set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_build ${PROJECT_BINARY_DIR}/packaging)
configure_file(${packaging_source}/corvanelle.1 ${packaging_build}/corvanelle.1 @ONLY)
configure_file(${packaging_source}/changelog.in ${packaging_build}/changelog @ONLY)
configure_file(${packaging_source}/app.corvanelle.Corvanelle.metainfo.xml
  ${packaging_build}/app.corvanelle.Corvanelle.metainfo.xml @ONLY)
install(FILES ${packaging_build}/app.corvanelle.Corvanelle.metainfo.xml DESTINATION share/metainfo
  COMPONENT application)
set(packaging_docs "")
foreach(doc corvanelle.1 changelog)
  add_custom_command(OUTPUT ${packaging_build}/${doc}.gz
    COMMAND gzip -9 -n -c ${doc} > ${doc}.gz
    DEPENDS ${packaging_build}/${doc}
    WORKING_DIRECTORY ${packaging_build}
    COMMENT "Compressing ${doc} for the package")
  list(APPEND packaging_docs ${packaging_build}/${doc}.gz)
endforeach()
add_custom_target(corvanelle-package-docs ALL DEPENDS ${packaging_docs})
install(FILES ${packaging_build}/corvanelle.1.gz DESTINATION share/man/man1 COMPONENT application)
install(FILES ${packaging_source}/copyright ${packaging_build}/changelog.gz
  DESTINATION share/doc/corvanelle COMPONENT application)
install(FILES ${packaging_source}/lintian-overrides DESTINATION share/lintian/overrides RENAME corvanelle
  COMPONENT application)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvanelle)
set(CPACK_PACKAGE_VENDOR Corvanelle)
set(CPACK_PACKAGE_CONTACT "Corvanelle <support@corvanelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps the organisation's e-mail signature installed in Mail")
# The extended description as the file reads (CPack's own reading of a description file escapes
# it for XML); CPack puts the summary above it.
file(READ ${packaging_source}/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_source}/description)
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
# The device token lives in the Secret Service: one of the packages that offer
# org.freedesktop.secrets (GNOME Keyring, KeePassXC's integration, KWallet's daemon).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, gnome-keyring | keepassxc | libkf5wallet-bin")
set(CPACK_STRIP_FILES ON)
# The package's folders are 0755 whatever the builder's umask: dpkg creates a missing folder
# with the mode the package gives it. (install() gives the files their modes itself.)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
