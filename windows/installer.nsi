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
!include "WinVer.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"

!define APP "Kestrune Save State Editor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneEditor"

Name "${APP}"
!define TITLE "${APP} ${VERSION} Setup"
!define UNTITLE "${APP} ${VERSION} Uninstall"
Caption "${TITLE}"
UninstallCaption "${UNTITLE}"
; The bottom line of every page names the program, not the installer's maker and version.
BrandingText "${APP} ${VERSION}"
; Sharp on a high-density screen.
ManifestDPIAware true
OutFile "${OUTFILE}"
; For the user who runs it, into their own programs folder, without asking for an administrator;
; for all users (into Program Files) when chosen on the wizard's second page, which starts the
; setup program again as an administrator where it does not run as one, or with /AllUsers.
RequestExecutionLevel user

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "CompanyName" "The Kestrune Save State Editor developers"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the Kestrune Save State Editor developers; MIT licence"

!define MUI_ICON "${STAGE}\kestrune-editor.ico"
!define MUI_UNICON "${STAGE}\kestrune-editor.ico"
; Modern UI gives every page but the welcome page a subcaption of one space, which NSIS adds to
; the window's title; each page sets the whole title again when it shows.
!macro WholeTitle
    !define MUI_PAGE_CUSTOMFUNCTION_SHOW WholeTitle
!macroend
!macro un.WholeTitle
    !define MUI_PAGE_CUSTOMFUNCTION_SHOW un.WholeTitle
!macroend

; Started with /AllUsers (by the wizard itself, as an administrator, or on the command line), the
; choice is made: no welcome again, no choice page.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenAllUsersGiven
!insertmacro MUI_PAGE_WELCOME
Page custom InstallModePage InstallModeLeave
!insertmacro WholeTitle
!insertmacro MUI_PAGE_LICENSE "${LICENCE_PAGE}"
!insertmacro WholeTitle
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro WholeTitle
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrune-editor.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the editor now"
!insertmacro WholeTitle
!insertmacro MUI_PAGE_FINISH
!insertmacro un.WholeTitle
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro un.WholeTitle
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function WholeTitle
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:${TITLE}"
FunctionEnd

Function un.WholeTitle
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:${UNTITLE}"
FunctionEnd

Var AllUsersGiven ; 1 when started with /AllUsers
Var RadioForMe
Var RadioForEveryone

Function ForCurrentUser
    SetShellVarContext current
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${APP}"
FunctionEnd

Function ForAllUsers
    SetShellVarContext all
    StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
FunctionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "The ${APP} needs a 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    ; Qt 6 runs on Windows 10 version 1809 (build 17763) and later; on an older Windows the
    ; editor could not start, so nothing is installed there.
    ${IfNot} ${AtLeastBuild} 17763
        MessageBox MB_ICONSTOP "The ${APP} needs Windows 10 (version 1809 or later) or Windows 11. This Windows is older: nothing was installed." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AllUsers" $1
    ${If} ${Errors}
        StrCpy $AllUsersGiven 0
        Call ForCurrentUser
    ${Else}
        StrCpy $AllUsersGiven 1
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            MessageBox MB_ICONSTOP "To install the ${APP} for all users, run the setup program as an administrator." /SD IDOK
            Abort
        ${EndIf}
        Call ForAllUsers
    ${EndIf}
FunctionEnd

Function SkipWhenAllUsersGiven
    ${If} $AllUsersGiven == 1
        Abort
    ${EndIf}
FunctionEnd

Function InstallModePage
    Call SkipWhenAllUsersGiven
    !insertmacro MUI_HEADER_TEXT "Choose Users" "Install the editor for yourself alone or for everyone who uses this computer."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 0 100% 24u "Only for &me: into my own programs folder (no administrator needed)"
    Pop $RadioForMe
    ${NSD_CreateRadioButton} 0 30u 100% 24u "For &everyone who uses this computer: into Program Files (needs an administrator)"
    Pop $RadioForEveryone
    ${If} $INSTDIR == "$PROGRAMFILES64\${APP}"
        ${NSD_Check} $RadioForEveryone
    ${Else}
        ${NSD_Check} $RadioForMe
    ${EndIf}
    Call WholeTitle
    nsDialogs::Show
FunctionEnd

; For everyone: as an administrator, go on; otherwise start this setup program again as an
; administrator (Windows asks for one) with /AllUsers, and end this one. If that cannot be
; started (no administrator given), say so and stay on the page.
Function InstallModeLeave
    ${NSD_GetState} $RadioForEveryone $0
    ${If} $0 != ${BST_CHECKED}
        Call ForCurrentUser
        Return
    ${EndIf}
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 == "Admin"
        Call ForAllUsers
        Return
    ${EndIf}
    ClearErrors
    ExecShell "runas" "$EXEPATH" "/AllUsers"
    ${If} ${Errors}
        MessageBox MB_ICONEXCLAMATION "The setup program could not start again as an administrator, so the ${APP} cannot be installed for everyone. Nothing was installed. Choose $\"Only for me$\", or try again with an administrator's password."
        Abort
    ${EndIf}
    Quit
FunctionEnd

; The uninstaller removes the installation it belongs to: for all users if the machine's entry
; names its folder, else the user's own.
Function un.onInit
    SetRegView 64
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kestrune-editor.exe" "" \
        "$INSTDIR\kestrune-editor.exe" 0

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Kestrune Save State Editor developers"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrune-editor.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put in place, so that nothing a user kept in the folder is
; lost, and the folders when they are left empty.
Section "Uninstall"
    Delete "$SMPROGRAMS\${APP}.lnk"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
