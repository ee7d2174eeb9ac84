; The Windows installer, velmora-setup-x64.exe, made by scripts/build-windows
; with Debian's makensis:
;
;   makensis -DVERSION=0.1.0 -DPACKAGE=<folder of the package> -DOUTFILE=<setup.exe> velmora.nsi
;            [-DSIGN_COMMAND=<command that signs the file named by %1>]
;
; A per-user install, without administrator rights, into
; %LOCALAPPDATA%\Programs\Velmora: the program and its resources as the zip
; package holds them, a Start-menu shortcut, an optional desktop shortcut
; (chosen on the components page, or with /DESKTOP on the command line), and
; an entry in "Apps and features" whose uninstaller removes the program and its
; shortcuts and asks before removing the settings folder and the program's
; other data. Silent with /S; a silent uninstall keeps the settings, unless
; /REMOVERDADOS asks it to remove them with the other data.
;
; A Velmora that runs is found before anything is copied (the instance mutex
; it holds), and closed through its own /encerrar once the user agrees (at
; once when silent); when it does not end, nothing is changed and a silent
; install ends with status 2. The new files are unpacked beside the old ones
; and put in their place one by one, and the old ones are put back when one
; cannot be: an update is whole or not at all.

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
; The named mutex that a running Velmora holds (src/platform/instance_lock_win32.cpp).
!define INSTANCE_MUTEX "Local\Brandvik.QuilletCreator.instancia"
!define SHUTDOWN_URL "http://127.0.0.1:5000/encerrar"
; Where the new files wait, and the old ones while they are replaced.
!define NEW_FILES ".velmora-novo"
!define OLD_FILES ".velmora-antigo"

!ifdef SIGN_COMMAND
  ; The uninstaller and the installer carry the signature of the program.
  !uninstfinalize '${SIGN_COMMAND}' = 0
  !finalize '${SIGN_COMMAND}' = 0
!endif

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

; Pushes 1 while a Velmora of this session runs (it holds the instance
; mutex), else 0.
!macro VelmoraRunningFunction PREFIX
Function ${PREFIX}VelmoraRunning
  Push $0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p.r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Exch $0
FunctionEnd

; Asks the running Velmora to end through its own /encerrar (which sweeps its
; work files and closes its window), and waits up to 30 s for it. Pushes 1
; once it has ended, else 0.
Function ${PREFIX}CloseVelmora
  Push $0
  Push $1
  InitPluginsDir
  ; A new address each time, so that no cached answer stands in for the request.
  System::Call 'kernel32::GetTickCount() i.r1'
  System::Call 'urlmon::URLDownloadToFileW(p 0, w "${SHUTDOWN_URL}?instalador=$1", w "$PLUGINSDIR\encerrar.html", i 0, p 0) i.r0'
  StrCpy $1 0
  ${Do}
    Call ${PREFIX}VelmoraRunning
    Pop $0
    ${If} $0 == 0
      ; Its exe is free once the process is gone.
      Sleep 500
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 120
  ${If} $0 == 0
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro VelmoraRunningFunction ""
!insertmacro VelmoraRunningFunction "un."

; Moves ITEM (a file or folder of the program) from FROM into TO when it is
; there; sets the error flag when it is there and cannot be moved.
!macro MoveItem ITEM FROM TO
  ${If} ${FileExists} "${FROM}\${ITEM}"
    Rename "${FROM}\${ITEM}" "${TO}\${ITEM}"
  ${EndIf}
!macroend

; Puts the old ITEM back where it was, after a failed update.
!macro PutBackItem ITEM
  ${If} ${FileExists} "$INSTDIR\${OLD_FILES}\${ITEM}"
    ${If} ${FileExists} "$INSTDIR\${ITEM}\*.*"
      RMDir /r "$INSTDIR\${ITEM}"
    ${Else}
      Delete "$INSTDIR\${ITEM}"
    ${EndIf}
    Rename "$INSTDIR\${OLD_FILES}\${ITEM}" "$INSTDIR\${ITEM}"
  ${EndIf}
!macroend

Function PutOldFilesBack
  !insertmacro PutBackItem "velmora.exe"
  !insertmacro PutBackItem "icon.ico"
  !insertmacro PutBackItem "icon.png"
  !insertmacro PutBackItem "templates"
  !insertmacro PutBackItem "static"
  RMDir /r "$INSTDIR\${OLD_FILES}"
  RMDir /r "$INSTDIR\${NEW_FILES}"
FunctionEnd

; Ends the install before anything changed: a message on the pages, status 2
; when silent.
!macro FailUnchanged TEXT
  SetErrorLevel 2
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  Abort "${TEXT}"
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current

  ; A running Velmora holds its exe: it is closed first, with the user's
  ; consent, or nothing is changed.
  Call VelmoraRunning
  Pop $0
  ${If} $0 == 1
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION \
      "O ${PRODUCT} está aberto. Para atualizá-lo, o instalador precisa fechá-lo.$\r$\n$\r$\nClique em OK para fechar o ${PRODUCT} e continuar (os arquivos que ele estiver processando serão descartados)." \
      /SD IDOK IDOK close_running
    !insertmacro FailUnchanged "Instalação cancelada: o ${PRODUCT} continua aberto e nada foi alterado."
    close_running:
    Call CloseVelmora
    Pop $0
    ${If} $0 != 1
      !insertmacro FailUnchanged "O ${PRODUCT} não pôde ser fechado. Feche-o e execute o instalador de novo; nada foi alterado."
    ${EndIf}
  ${EndIf}

  ; The new files first, beside the old ones.
  RMDir /r "$INSTDIR\${NEW_FILES}"
  RMDir /r "$INSTDIR\${OLD_FILES}"
  ClearErrors
  SetOutPath "$INSTDIR\${NEW_FILES}"
  File "${PACKAGE}\velmora.exe"
  File "${PACKAGE}\icon.ico"
  File "${PACKAGE}\icon.png"
  File /r "${PACKAGE}\templates"
  File /r "${PACKAGE}\static"
  ${If} ${Errors}
    SetOutPath "$INSTDIR"
    RMDir /r "$INSTDIR\${NEW_FILES}"
    !insertmacro FailUnchanged "Não foi possível copiar os arquivos novos do ${PRODUCT}; nada foi alterado."
  ${EndIf}
  ; Then the old ones aside and the new ones in their place; the first that
  ; cannot be moved puts everything back as it was.
  SetOutPath "$INSTDIR"
  CreateDirectory "$INSTDIR\${OLD_FILES}"
  ClearErrors
  !insertmacro MoveItem "velmora.exe" "$INSTDIR" "$INSTDIR\${OLD_FILES}"
  !insertmacro MoveItem "icon.ico" "$INSTDIR" "$INSTDIR\${OLD_FILES}"
  !insertmacro MoveItem "icon.png" "$INSTDIR" "$INSTDIR\${OLD_FILES}"
  !insertmacro MoveItem "templates" "$INSTDIR" "$INSTDIR\${OLD_FILES}"
  !insertmacro MoveItem "static" "$INSTDIR" "$INSTDIR\${OLD_FILES}"
  !insertmacro MoveItem "velmora.exe" "$INSTDIR\${NEW_FILES}" "$INSTDIR"
  !insertmacro MoveItem "icon.ico" "$INSTDIR\${NEW_FILES}" "$INSTDIR"
  !insertmacro MoveItem "icon.png" "$INSTDIR\${NEW_FILES}" "$INSTDIR"
  !insertmacro MoveItem "templates" "$INSTDIR\${NEW_FILES}" "$INSTDIR"
  !insertmacro MoveItem "static" "$INSTDIR\${NEW_FILES}" "$INSTDIR"
  ${If} ${Errors}
    Call PutOldFilesBack
    !insertmacro FailUnchanged "Não foi possível substituir os arquivos do ${PRODUCT} (algum deles está em uso); a versão anterior foi mantida."
  ${EndIf}
  RMDir /r "$INSTDIR\${OLD_FILES}"
  RMDir /r "$INSTDIR\${NEW_FILES}"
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

Var RemoveData

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVERDADOS" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ; A running program is closed the way the installer closes it, when the
  ; user agrees (a silent uninstall leaves it open, and refuses below).
  Call un.VelmoraRunning
  Pop $0
  ${If} $0 == 1
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION \
      "O ${PRODUCT} está aberto. Clique em OK para fechá-lo e continuar a desinstalação." \
      /SD IDCANCEL IDCANCEL retry
    Call un.CloseVelmora
    Pop $0
  ${EndIf}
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
  RMDir /r "$INSTDIR\${NEW_FILES}"
  RMDir /r "$INSTDIR\${OLD_FILES}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The settings (the output folder chosen) are the user's: kept unless the
  ; user says otherwise, and always in a silent uninstall. With them go the
  ; program's other data: the window's browser profiles and the log under
  ; the local app-data folder, and the work folder.
  ${If} ${FileExists} "$APPDATA\${SETTINGS_FOLDER}\*.*"
  ${OrIf} ${FileExists} "$LOCALAPPDATA\${SETTINGS_FOLDER}\*.*"
    StrCmp $RemoveData 1 remove_settings
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Remover também as configurações e os dados do ${PRODUCT} (a pasta de saída escolhida, os perfis da janela e os arquivos temporários)?$\r$\n$\r$\n$APPDATA\${SETTINGS_FOLDER}$\r$\n$LOCALAPPDATA\${SETTINGS_FOLDER}" \
      /SD IDNO IDNO keep_settings
    remove_settings:
    RMDir /r "$APPDATA\${SETTINGS_FOLDER}"
    RMDir /r "$LOCALAPPDATA\${SETTINGS_FOLDER}"
    RMDir /r "$TEMP\quillet_temp"
    keep_settings:
  ${EndIf}
SectionEnd
