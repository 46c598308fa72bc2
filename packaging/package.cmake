# The Debian package (scripts/package): the installed folder under /opt/quillfern, plus what a
# desktop expects from an installed program (see stage_system_files.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillfern)
set(CPACK_PACKAGE_VENDOR "Quillfern")
set(CPACK_PACKAGE_CONTACT "Quillfern maintainers <maintainers@quillfern.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Install HarmonyOS app builds from a catalogue on a USB device")
set(CPACK_PACKAGE_DESCRIPTION "Quillfern lists the apps and versions of a catalogue service, \
downloads a version's HAP and HSP with resumption, pushes them to the USB-connected device with \
hdc, installs, verifies and starts the app. It also shows the device UDID and uninstalls apps. \
The hdc tool itself comes from the HarmonyOS SDK and goes into /opt/quillfern/resources.")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/quillfern)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quillfern_{version}_{arch}.deb
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QtKeychain opens libsecret at run time, so the library dependencies do not show it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage_system_files.cmake)
# Read by the pre-build script.
set(CPACK_QUILLFERN_DESKTOP_FILE ${CMAKE_CURRENT_LIST_DIR}/quillfern.desktop)
set(CPACK_QUILLFERN_ICON ${PROJECT_SOURCE_DIR}/resources/logo.png)
include(CPack)
