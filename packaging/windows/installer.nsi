; The Windows installer: installs the window and the command line for the current user, without
; an administrator, with a Start-menu entry, an optional desktop shortcut and an uninstaller that
; Apps & features lists. scripts/package-windows.sh builds it with makensis:
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DSTAGE=FOLDER -DICON=ICO -DOUTFILE=setup.exe installer.nsi
;
; STAGE holds donation-tally.exe, donation-tally-cli.exe, README.txt and LICENSE.txt; ICON is the
; icon of the installer and the uninstaller.

; A 64-bit installer for 64-bit programs: it also runs where only 64-bit Windows programs can.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; A file that cannot be written stops the install with Retry and Cancel, rather than being skipped:
; a silent install would otherwise end in success and leave the old program in place.
AllowSkipFiles off

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "donation-tally"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The mark every running window holds (app/win32/running_mark.h): a named mutex in the session.
!define RUNNING_MARK "Local\org.donationtally.donation-tally.window"

; Named as the Start menu and Apps & features name it: in Korean on a Korean system.
Name "$(ProductName)"
OutFile "${OUTFILE}"
; Per user: nothing under Program Files, so no administrator is asked for.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ManifestDPIAware true
; The line above the buttons names the product rather than the tool that made the installer.
BrandingText "$(ProductName) ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 The donation-tally authors"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION runWindow
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The installer speaks the system's language: Korean on a Korean Windows, else English, the first
; one, which is also what any other language falls back to.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

LangString SectionProgram ${LANG_ENGLISH} "Donation tally (window and command line)"
LangString SectionProgram ${LANG_KOREAN} "기증 집계 (창과 명령 줄)"
LangString SectionDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SectionDesktop ${LANG_KOREAN} "바탕 화면 바로 가기"
LangString ShortcutName ${LANG_ENGLISH} "Donation tally"
LangString ShortcutName ${LANG_KOREAN} "기증 집계"
; The name of the shortcuts and of the entry in Apps & features.
LangString ProductName ${LANG_ENGLISH} "Donation tally"
LangString ProductName ${LANG_KOREAN} "기증 집계"
LangString SectionProgramText ${LANG_ENGLISH} "The window (donation-tally.exe) and the command line \
  (donation-tally-cli.exe), with README.txt, a Start-menu entry and an uninstaller in Apps & features."
LangString SectionProgramText ${LANG_KOREAN} "창(donation-tally.exe)과 명령 줄(donation-tally-cli.exe), \
  README.txt, 시작 메뉴 항목, 그리고 앱 및 기능에서 쓰는 제거 프로그램입니다."
LangString SectionDesktopText ${LANG_ENGLISH} "A shortcut to the window on the desktop. Logs dropped on it \
  are tallied at once."
LangString SectionDesktopText ${LANG_KOREAN} "바탕 화면에 창의 바로 가기를 만듭니다. 로그를 그 위에 끌어다 \
  놓으면 바로 집계합니다."
LangString WindowOpenInstall ${LANG_ENGLISH} "donation-tally is open. Close its window, then press Retry \
  to go on installing.$\r$\n$\r$\nCancel stops the installation and changes nothing."
LangString WindowOpenInstall ${LANG_KOREAN} "기증 집계 창이 열려 있습니다. 창을 닫은 뒤 '다시 시도'를 \
  누르면 설치를 계속합니다.$\r$\n$\r$\n'취소'를 누르면 아무것도 바꾸지 않고 설치를 멈춥니다."
LangString WindowOpenUninstall ${LANG_ENGLISH} "donation-tally is open. Close its window, then press Retry \
  to go on uninstalling.$\r$\n$\r$\nCancel stops the uninstall and changes nothing."
LangString WindowOpenUninstall ${LANG_KOREAN} "기증 집계 창이 열려 있습니다. 창을 닫은 뒤 '다시 시도'를 \
  누르면 제거를 계속합니다.$\r$\n$\r$\n'취소'를 누르면 아무것도 바꾸지 않고 제거를 멈춥니다."
LangString CommandLineRunning ${LANG_ENGLISH} "donation-tally-cli.exe is running (in a console or a \
  script). When it has finished, press Retry to go on uninstalling.$\r$\n$\r$\nCancel stops the \
  uninstall and changes nothing."
LangString CommandLineRunning ${LANG_KOREAN} "donation-tally-cli.exe가 (콘솔이나 스크립트에서) 실행 \
  중입니다. 끝난 뒤 '다시 시도'를 누르면 제거를 계속합니다.$\r$\n$\r$\n'취소'를 누르면 아무것도 \
  바꾸지 않고 제거를 멈춥니다."

; Every name a shortcut of ours has had, in any language, so that none is left behind when the
; language of the system changes between an install and the next, or the uninstall.
!macro DeleteShortcuts folder
  Delete "${folder}\${PRODUCT}.lnk"
  Delete "${folder}\Donation tally.lnk"
  Delete "${folder}\기증 집계.lnk"
!macroend

; While a window runs, asks the user to close it, with Retry and Cancel, until none runs. Sets the
; error flag when the user cancels; a silent run cancels at once. The window's files are then still
; untouched, so stopping there changes nothing.
!macro DefineWaitForWindow un message
  Function ${un}waitForWindow
    Push $0
    ClearErrors
    ${Do}
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p .r0'
      ${If} $0 == 0
        ${Break}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r0)'
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${message}" /SD IDCANCEL IDRETRY retry
      SetErrors
      ${Break}
      retry:
    ${Loop}
    Pop $0
  FunctionEnd
!macroend
!insertmacro DefineWaitForWindow "" "$(WindowOpenInstall)"
!insertmacro DefineWaitForWindow "un." "$(WindowOpenUninstall)"

; Started from the finish page, the window starts in the user's documents, as from its shortcuts.
; Exec gives a program the installer's own working folder, which SetOutPath sets.
Function runWindow
  SetShellVarContext current
  SetOutPath "$DOCUMENTS"
  Exec '"$INSTDIR\donation-tally.exe"'
FunctionEnd

Function .onInit
  Call waitForWindow
  ${If} ${Errors}
    Abort
  ${EndIf}
FunctionEnd

Section "!$(SectionProgram)" SecProgram
  SectionIn RO
  SetShellVarContext current
  ; Once more: the window may have been started while the pages were shown.
  Call waitForWindow
  ${If} ${Errors}
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; The command line first: in use by a script, it stops the install before anything has changed.
  File "${STAGE}\donation-tally-cli.exe"
  File "${STAGE}\donation-tally.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The working folder is where the open dialog first looks: the user's documents rather than the
  ; program's folder with its README.txt and LICENSE.txt. $OUTDIR is what a shortcut gets.
  StrCpy $OUTDIR "$DOCUMENTS"
  !insertmacro DeleteShortcuts "$SMPROGRAMS"
  CreateShortcut "$SMPROGRAMS\$(ProductName).lnk" "$INSTDIR\donation-tally.exe" "" "$INSTDIR\donation-tally.exe" 0 \
    SW_SHOWNORMAL "" "$(ShortcutName)"
  StrCpy $OUTDIR "$INSTDIR"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "$(ProductName) ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The donation-tally authors"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\donation-tally.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; Run where it lies (_?=), so that whoever runs it silently gets its exit code: 2 when a window
  ; still runs. un.onInit then hands the uninstall on to the usual copy in the temporary folder.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Apps & features shows it: what the folder now holds.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Off unless chosen: a silent install leaves the desktop as it was.
Section /o "$(SectionDesktop)" SecDesktop
  SetShellVarContext current
  StrCpy $OUTDIR "$DOCUMENTS"
  !insertmacro DeleteShortcuts "$DESKTOP"
  CreateShortcut "$DESKTOP\$(ProductName).lnk" "$INSTDIR\donation-tally.exe"
  StrCpy $OUTDIR "$INSTDIR"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(SectionProgramText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(SectionDesktopText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  Call un.waitForWindow
  ${If} ${Errors}
    Abort
  ${EndIf}
  ; Run in place (the quiet uninstall command of Apps & features), this copy cannot remove the
  ; folder it runs from. Having answered for the window, it starts the uninstaller anew without
  ; _?=, which copies itself to the temporary folder and uninstalls from there.
  ${If} $EXEDIR == $INSTDIR
    ${If} ${Silent}
      Exec '"$EXEPATH" /S'
    ${Else}
      Exec '"$EXEPATH"'
    ${EndIf}
    SetErrorLevel 0
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.waitForWindow
  ${If} ${Errors}
    Abort
  ${EndIf}
  ; The command line may be running from a console or a script: then the uninstall stops before
  ; anything has changed, as for the window.
  ${Do}
    Delete "$INSTDIR\donation-tally-cli.exe"
    ${IfNot} ${FileExists} "$INSTDIR\donation-tally-cli.exe"
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(CommandLineRunning)" /SD IDCANCEL IDRETRY retry
    Abort
    retry:
  ${Loop}
  !insertmacro DeleteShortcuts "$SMPROGRAMS"
  !insertmacro DeleteShortcuts "$DESKTOP"
  Delete "$INSTDIR\donation-tally.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  ; The uninstaller that handed over in un.onInit may take a moment to end.
  ${For} $0 1 30
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
      ${Break}
    ${EndIf}
    Sleep 100
  ${Next}
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
