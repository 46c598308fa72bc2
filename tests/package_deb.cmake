# Builds the Debian package from the build tree, checks what it holds and declares, validates its
# menu entry, and runs the command-line program unpacked, through its /usr/bin link.
#   -DBUILD_DIR=... -DWORK=<scratch folder> -DVERSION=<project version>
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${command} failed (${result}):\n${out}\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect haystack needle what)
    string(FIND "${haystack}" "${needle}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${what}: no \"${needle}\" in:\n${haystack}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(REAL_PATH ${WORK} WORK)

run(cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/out)
run(dpkg --print-architecture)
string(STRIP "${out}" arch)
set(deb ${WORK}/out/quillfern_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
    file(GLOB made ${WORK}/out/*.deb)
    message(FATAL_ERROR "expected ${deb}, got: ${made}")
endif()

# The file list: the folder under /opt/quillfern, the links, the menu entry and its icon; nothing
# else, and never a simulated hdc.
run(dpkg-deb -c ${deb})
string(REGEX REPLACE "[^\n]* \\./" "./" listing "${out}")
foreach(entry
        ./opt/quillfern/quillfern ./opt/quillfern/quillfern-cli ./opt/quillfern/quillfern.packaged
        ./opt/quillfern/libquillfern_keystore.so ./opt/quillfern/libquillfern_sha256.so ./opt/quillfern/libquillfern_zip.so
        ./opt/quillfern/LICENSE ./opt/quillfern/resources/logo.png ./opt/quillfern/resources/logo.ico
        ./opt/quillfern/resources/hdc_win/README.txt ./opt/quillfern/resources/hdc_x86/README.txt
        ./opt/quillfern/resources/hdc_arm/README.txt ./usr/share/applications/quillfern.desktop
        ./usr/share/icons/hicolor/256x256/apps/quillfern.png
        "./usr/bin/quillfern -> ../../opt/quillfern/quillfern"
        "./usr/bin/quillfern-cli -> ../../opt/quillfern/quillfern-cli")
    expect("\n${listing}" "\n${entry}\n" "file list")
endforeach()
string(REGEX MATCHALL "\\./[^\n]*" paths "${listing}")
set(allowed ./opt/quillfern/ ./usr/bin/ ./usr/share/applications/ ./usr/share/icons/hicolor/256x256/apps/)
foreach(path ${paths})
    set(inside FALSE)
    foreach(folder ${allowed})
        string(FIND "${path}" "${folder}" path_in_folder)
        string(FIND "${folder}" "${path}" folder_in_path)
        if(path_in_folder EQUAL 0 OR folder_in_path EQUAL 0)
            set(inside TRUE)
        endif()
    endforeach()
    if(NOT inside)
        message(FATAL_ERROR "unexpected entry in the package: ${path}")
    endif()
    if(path MATCHES "hdc_x86/hdc_x86|hdc_arm/hdc( |$)|hdc_win/hdc_w\\.exe")
        message(FATAL_ERROR "a simulated hdc must never be packaged: ${path}")
    endif()
endforeach()

# What the package declares: library dependencies worked out from the binaries, the credential
# store's library, and the keyring as a recommendation.
run(dpkg-deb -f ${deb} Package Version Architecture Depends Recommends)
set(control "${out}")
foreach(field "Package: quillfern" "Version: ${VERSION}" "Architecture: ${arch}" "libqt6widgets6" "libqt6keychain1"
        "libsecret-1-0" "libssl3" "libzip4" "libc6")
    expect("${control}" "${field}" "control fields")
endforeach()
string(REGEX MATCH "Recommends: [^\n]*" recommends "${control}")
expect("${recommends}" "gnome-keyring" "Recommends")

# The unpacked package: a valid menu entry, and the command-line program, run through its link,
# finds the unpacked resource folder as packaged.
run(dpkg-deb -x ${deb} ${WORK}/root)
set(entry ${WORK}/root/usr/share/applications/quillfern.desktop)
run(desktop-file-validate ${entry})
file(READ ${entry} desktop)
foreach(line "Name=Quillfern" "Exec=quillfern" "Icon=quillfern" "Categories=Development;" "Comment=" "Comment[zh_CN]=")
    expect("\n${desktop}" "\n${line}" "quillfern.desktop")
endforeach()
run(${WORK}/root/usr/bin/quillfern-cli --version)
set(expected "quillfern-cli ${VERSION}\nresources: ${WORK}/root/opt/quillfern/resources (packaged)\n")
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "quillfern-cli --version printed:\n${out}\nexpected:\n${expected}")
endif()
file(REMOVE_RECURSE ${WORK})
