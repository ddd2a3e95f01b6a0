; The Windows installer of varo-post: the program's folder as the zip holds it, a Start-menu entry, an entry in the
; system's list of programs and the post files' association, all for the current user (no administrator asked). The
; build passes VERSION, FILES (the folder to install), FILE_LIST (the Delete and RMDir lines of what it holds), ICON
; and OUTFILE.
; 64-bit like the program, so it runs where the program does (Wine without its 32-bit half too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "Varo摄影_朋友圈生成器"
!define PUBLISHER "Varo摄影"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\varo-post"
; The user's own file types, which Windows reads before the machine's.
!define CLASSES "Software\Classes"
!define EXTENSION ".varopost"
!define PROGID "varo-post.post"
; Where the installer keeps the extension's earlier program, to give it back when the tool is removed.
!define PREVIOUS_VALUE "PreviousPostFileType"
; SHCNE_ASSOCCHANGED with SHCNF_IDLIST: Explorer reads the associations again.
!define NOTIFY_ASSOCIATIONS "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\varo-post"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "varo-post ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "www.varo.example"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 The varo-post developers, MIT License"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\varo-post.exe"
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is taken where the system speaks neither.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"
LangString POST_FILE ${LANG_SIMPCHINESE} "Varo摄影朋友圈帖子"
LangString POST_FILE ${LANG_ENGLISH} "Varo post"

Section "" program
  SetOutPath "$INSTDIR"
  File /r "${FILES}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The program's own icon (its first icon resource) on the entry.
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\varo-post.exe" "" "$INSTDIR\varo-post.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varo-post.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.varo.example/"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; In KiB, as the list of programs shows it: what the section's files take, as NSIS counted them when packing.
  SectionGetSize ${program} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ReadRegStr $0 HKCU "${CLASSES}\${EXTENSION}" ""
  ${If} $0 != ""
  ${AndIf} $0 != "${PROGID}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${PREVIOUS_VALUE}" $0
  ${EndIf}
  WriteRegStr HKCU "${CLASSES}\${EXTENSION}" "" "${PROGID}"
  WriteRegNone HKCU "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}"
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "$(POST_FILE)"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\varo-post.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\varo-post.exe" "%1"'
  System::Call '${NOTIFY_ASSOCIATIONS}'
SectionEnd

; Takes away what the installer put there and nothing else: the folder stays when it holds files of the user's.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${FILE_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; The extension is given back to the program that had it before, unless another has taken it since.
  ReadRegStr $0 HKCU "${CLASSES}\${EXTENSION}" ""
  ${If} $0 == "${PROGID}"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "${PREVIOUS_VALUE}"
    ${If} $1 == ""
      DeleteRegValue HKCU "${CLASSES}\${EXTENSION}" ""
    ${Else}
      WriteRegStr HKCU "${CLASSES}\${EXTENSION}" "" $1
    ${EndIf}
  ${EndIf}
  DeleteRegValue HKCU "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${CLASSES}\${EXTENSION}\OpenWithProgids"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${CLASSES}\${EXTENSION}"
  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  System::Call '${NOTIFY_ASSOCIATIONS}'
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
