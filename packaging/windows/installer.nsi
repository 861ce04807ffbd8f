; The Windows installer of the program: the window and the command line, the licences and the
; README, a Start-menu entry and an uninstaller registered in Add/Remove Programs. For the current
; user (in the user's own Programs folder, no administrator needed) or for all users (Program
; Files); /CurrentUser or /AllUsers choose without asking, /S installs silently, and the
; uninstaller takes the same switches.
;
; scripts/package --windows builds it (makensis, Debian's nsis) with these defines:
;   RVX_APPLICATION_NAME, RVX_APPLICATION_VERSION, RVX_VERSION_NUMBERS (a.b.c.d), RVX_COMPANY_NAME,
;   RVX_DISPLAY_NAME   the program's identity (packaging/windows/package.env)
;   RVX_WINDOWS_ICON   the program's icon (.ico)
;   RVX_STAGE          the folder of the files installed (stripped programs, licences, README)
;   RVX_OUTFILE        the installer's path

Unicode true
; A 64-bit installer for a 64-bit program: it sees the 64-bit Program Files and registry as they are.
Target amd64-unicode
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${RVX_APPLICATION_NAME}"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${RVX_DISPLAY_NAME}.lnk"

; Everyone may install for themselves; an administrator is asked which (MultiUser.nsh), and a
; later installation or the uninstaller finds the earlier one's mode and folder in the uninstall key.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${RVX_DISPLAY_NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "UninstallString"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

Name "${RVX_DISPLAY_NAME} ${RVX_APPLICATION_VERSION}"
OutFile "${RVX_OUTFILE}"
BrandingText "${RVX_COMPANY_NAME}"
ShowInstDetails show

; The installer's own version resource.
VIProductVersion "${RVX_VERSION_NUMBERS}"
VIFileVersion "${RVX_VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "ProductName" "${RVX_DISPLAY_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${RVX_APPLICATION_VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${RVX_COMPANY_NAME}"
VIAddVersionKey /LANG=1033 "FileDescription" "${RVX_DISPLAY_NAME} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${RVX_APPLICATION_VERSION}"

!define MUI_ICON "${RVX_WINDOWS_ICON}"
!define MUI_UNICON "${RVX_WINDOWS_ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${RVX_STAGE}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${RVX_APPLICATION_NAME}.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
    !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

; The files installed; the uninstaller removes exactly these (never the folder's other contents).
!macro InstalledFiles action
    !insertmacro ${action} "${RVX_APPLICATION_NAME}.exe"
    !insertmacro ${action} "rvx-remote.exe"
    !insertmacro ${action} "README.txt"
    !insertmacro ${action} "LICENSE.txt"
    !insertmacro ${action} "LICENSE-Roboto.txt"
    !insertmacro ${action} "LICENSE-BetecknaGS.txt"
    !insertmacro ${action} "LICENSE-DejaVu.txt"
!macroend
!macro InstallFile name
    File "${RVX_STAGE}/${name}"
!macroend
!macro RemoveFile name
    Delete "$INSTDIR\${name}"
!macroend

Section "Install"
    SetOutPath "$INSTDIR"
    !insertmacro InstalledFiles InstallFile
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${RVX_APPLICATION_NAME}.exe"

    ; Add/Remove Programs, in the current user's or the machine's registry (SHCTX follows the mode).
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${RVX_DISPLAY_NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${RVX_APPLICATION_VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${RVX_COMPANY_NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${RVX_APPLICATION_NAME}.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    !insertmacro InstalledFiles RemoveFile
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: a folder the user chose may hold other files.
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; The per-user folder (%APPDATA%\Vexa\...: the log, settings and presets) is the user's and stays.
SectionEnd
