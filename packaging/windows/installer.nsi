; Quillfern's installer: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Quillfern, with a Start-menu entry and an entry under "Apps & features".
; Made by scripts/package-windows, which defines VERSION, STAGE (the portable folder), OUTFILE,
; UNINSTALL_LIST (the installed files, for the uninstaller), SIZE_KIB and ICON.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillfern"

Name "Quillfern"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillfern"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The pages speak the system's language: NSIS picks the one that matches the Windows display
; language, the first (English) where none does.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"
LangString Caption ${LANG_ENGLISH} "Quillfern ${VERSION} Setup"
LangString Caption ${LANG_SIMPCHINESE} "Quillfern ${VERSION} 安装"
LangString UninstallCaption ${LANG_ENGLISH} "Uninstall Quillfern"
LangString UninstallCaption ${LANG_SIMPCHINESE} "卸载 Quillfern"
LangString ShortcutDescription ${LANG_ENGLISH} "Install HarmonyOS app builds from the catalogue on devices"
LangString ShortcutDescription ${LANG_SIMPCHINESE} "从应用目录下载 HarmonyOS 应用版本并安装到设备"
Caption "$(Caption)"
UninstallCaption "$(UninstallCaption)"

Section "Quillfern"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\Quillfern.lnk" "$INSTDIR\quillfern.exe" "" "$INSTDIR\quillfern.exe" 0 \
        SW_SHOWNORMAL "" "$(ShortcutDescription)"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quillfern"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quillfern"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillfern.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KIB}
SectionEnd

; Only what was installed goes: the settings in %APPDATA%\Quillfern and the downloads folder
; beside the program stay, and so does the folder when they are in it.
Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Quillfern.lnk"
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
