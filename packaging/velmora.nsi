; The Windows installer, velmora-setup-x64.exe, made by scripts/build-windows
; with Debian's makensis:
;
;   makensis -DVERSION=0.1.0 -DPACKAGE=<folder of the package> -DOUTFILE=<setup.exe> velmora.nsi
;
; A per-user install, without administrator rights, into
; %LOCALAPPDATA%\Programs\Velmora: the program and its resources as the zip
; package holds them, a Start-menu shortcut, an optional desktop shortcut
; (chosen on the components page, or with /DESKTOP on the command line), and
; an entry in "Apps and features" whose uninstaller removes the program and its
; shortcuts and asks before removing the settings folder. Silent with /S; a
; silent uninstall keeps the settings.

Unicode true
; The 64-bit stubs: the program is 64-bit, and so the installer is one too.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Win\COM.nsh"
!include "Win\Propkey.nsh"

!define PRODUCT "Velmora"
!define PUBLISHER "Brandvik"
; The taskbar identity the program gives itself, so that its windows and the
; shortcuts that start it are one button on the taskbar.
!define APP_USER_MODEL_ID "Brandvik.QuilletCreator"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
!define SETTINGS_FOLDER "QuilletCreator"
!define UNINSTALLER "desinstalar.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"

!define MUI_ICON "${PACKAGE}\icon.ico"
!define MUI_UNICON "${PACKAGE}\icon.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\velmora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT} agora"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; A shortcut to the program at LINK, with its icon and the program's taskbar
; identity (PKEY_AppUserModel_ID), written through the shell's own link
; object; where that object cannot be had, a plain shortcut.
!macro VelmoraShortcut LINK
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IShellLink::SetPath} $0 '("$INSTDIR\velmora.exe")'
    ${IShellLink::SetWorkingDirectory} $0 '("$INSTDIR")'
    ${IShellLink::SetIconLocation} $0 '("$INSTDIR\velmora.exe",0)'
    ${IShellLink::SetDescription} $0 '("Proteger, separar e juntar PDFs e transformar imagens em PDF")'
    ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r1)'
    ${If} $1 P<> 0
      System::Call '*(&w64 "${APP_USER_MODEL_ID}")p.r4'
      System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r2'
      System::Call '*${SYSSTRUCT_PROPVARIANT}(${VT_LPWSTR},,&i8 $4)p.r3'
      ${IPropertyStore::SetValue} $1 '($2,$3)'
      ${IPropertyStore::Commit} $1 ""
      System::Free $2
      System::Free $3
      System::Free $4
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Save} $1 '("${LINK}",1)'
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
  ${IfNot} ${FileExists} "${LINK}"
    CreateShortcut "${LINK}" "$INSTDIR\velmora.exe" "" "$INSTDIR\velmora.exe" 0
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${PACKAGE}\velmora.exe"
  File "${PACKAGE}\icon.ico"
  File "${PACKAGE}\icon.png"
  ; A new version replaces the pages of the old one whole.
  RMDir /r "$INSTDIR\templates"
  RMDir /r "$INSTDIR\static"
  File /r "${PACKAGE}\templates"
  File /r "${PACKAGE}\static"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  !insertmacro VelmoraShortcut "$SMPROGRAMS\${PRODUCT}.lnk"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "Atalho na área de trabalho" SecDesktop
  SetShellVarContext current
  !insertmacro VelmoraShortcut "$DESKTOP\${PRODUCT}.lnk"
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDesktop} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ; A running program holds its own file.
  retry:
  ClearErrors
  Delete "$INSTDIR\velmora.exe"
  ${If} ${Errors}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "O ${PRODUCT} está aberto. Feche o programa e tente de novo." /SD IDCANCEL IDRETRY retry
    Abort "O ${PRODUCT} está aberto."
  ${EndIf}
  Delete "$INSTDIR\icon.ico"
  Delete "$INSTDIR\icon.png"
  RMDir /r "$INSTDIR\templates"
  RMDir /r "$INSTDIR\static"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The settings (the output folder chosen) are the user's: kept unless the
  ; user says otherwise, and always in a silent uninstall.
  ${If} ${FileExists} "$APPDATA\${SETTINGS_FOLDER}\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Remover também as configurações do ${PRODUCT} (a pasta de saída escolhida)?$\r$\n$\r$\n$APPDATA\${SETTINGS_FOLDER}" \
      /SD IDNO IDNO keep_settings
    RMDir /r "$APPDATA\${SETTINGS_FOLDER}"
    keep_settings:
  ${EndIf}
SectionEnd
