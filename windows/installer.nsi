; The Windows installer of the Kestrune Save State Editor. scripts/windows-installer stages the
; files and runs makensis with STAGE (the staged folder), FILES and UNFILES (generated lists of
; what to install and remove), VERSION, SIZE_KB (the installed size), LICENCE_PAGE (our licence
; with the others named) and OUTFILE defined.
; A 64-bit installer, as the editor is a 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma

; With SIGN defined (the signing script), the uninstaller is signed before it is packed in.
!ifdef SIGN
    !uninstfinalize 'SIGN_KEEP_COPY="${SIGNED_COPIES}/uninstall.exe" "${SIGN}" "%1"'
!endif

!include "MUI2.nsh"
!include "x64.nsh"

!define APP "Kestrune Save State Editor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneEditor"

Name "${APP}"
Caption "${APP} ${VERSION} Setup"
UninstallCaption "${APP} ${VERSION} Uninstall"
; The bottom line of every page names the program, not the installer's maker and version.
BrandingText "${APP} ${VERSION}"
; Sharp on a high-density screen.
ManifestDPIAware true
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "CompanyName" "The Kestrune Save State Editor developers"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the Kestrune Save State Editor developers; MIT licence"

!define MUI_ICON "${STAGE}\kestrune-editor.ico"
!define MUI_UNICON "${STAGE}\kestrune-editor.ico"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE_PAGE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrune-editor.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the editor now"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "The ${APP} needs a 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Install"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kestrune-editor.exe" "" \
        "$INSTDIR\kestrune-editor.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Kestrune Save State Editor developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrune-editor.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://kestrune.example.org/"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "https://kestrune.example.org/"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLUpdateInfo" "https://kestrune.example.org/"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put in place, so that nothing a user kept in the folder is
; lost, and the folders when they are left empty.
Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${APP}.lnk"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
