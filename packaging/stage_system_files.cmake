# Runs inside cpack once the installation is staged: adds the commands on the PATH, the menu
# entry and its icon. The links are relative, so an unpacked package works wherever it lies.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(app ${root}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${app}/quillfern.packaged)
    message(FATAL_ERROR "no staged installation in ${app}")
endif()
file(MAKE_DIRECTORY ${root}/usr/bin)
foreach(program quillfern quillfern-cli)
    file(RELATIVE_PATH target ${root}/usr/bin ${app}/${program})
    file(CREATE_LINK ${target} ${root}/usr/bin/${program} SYMBOLIC)
endforeach()
# file(COPY), not file(INSTALL): cpack has DESTDIR pointing at the staging folder here.
file(COPY ${CPACK_QUILLFERN_DESKTOP_FILE} DESTINATION ${root}/usr/share/applications)
set(icons ${root}/usr/share/icons/hicolor/256x256/apps)
file(MAKE_DIRECTORY ${icons})
file(COPY_FILE ${CPACK_QUILLFERN_ICON} ${icons}/quillfern.png)
