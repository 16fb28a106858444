; The Windows installer of fragtally's companion, for the current user: no
; administrator rights, installed into %LOCALAPPDATA%\Programs\fragtally,
; Start-menu entries (the player's routine, fragtally-cli open, and a
; console), and an uninstaller registered under HKCU. /S installs
; (and uninstalls) silently. Built by scripts/windows.sh:
;   makensis -DVERSION=0.1.0 -DSTAGE=<portable folder> -DOUTFILE=<setup.exe> installer.nsi

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\fragtally"

Name "fragtally ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\fragtally"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "fragtally"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\fragtally-cli.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The companion is a console program. The Start-menu entry "fragtally" runs
  ; the player's routine (fragtally-cli open: parse the game's log unless the
  ; game runs, update the report, open it in the browser) in a console that
  ; stays open when the routine fails, so that its message can be read; a
  ; second entry opens a console in the data folder, %LOCALAPPDATA%\fragtally,
  ; with the program's help.
  CreateDirectory "$LOCALAPPDATA\fragtally"
  SetOutPath "$LOCALAPPDATA\fragtally"
  CreateDirectory "$SMPROGRAMS\fragtally"
  CreateShortcut "$SMPROGRAMS\fragtally\fragtally.lnk" "$SYSDIR\cmd.exe" \
    '/c ""$INSTDIR\fragtally-cli.exe" open || pause"' "$INSTDIR\fragtally-cli.exe" 0 \
    SW_SHOWNORMAL "" "Parse the game's log, update the report and open it"
  CreateShortcut "$SMPROGRAMS\fragtally\fragtally-cli.lnk" "$SYSDIR\cmd.exe" \
    '/k ""$INSTDIR\fragtally-cli.exe" --help"' "$INSTDIR\fragtally-cli.exe"
  CreateShortcut "$SMPROGRAMS\fragtally\Read me.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\fragtally\Uninstall fragtally.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "fragtally ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The fragtally developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The data folder (%LOCALAPPDATA%\fragtally) is the player's and stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\fragtally-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\licences\*.txt"
  RMDir "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\fragtally\fragtally.lnk"
  Delete "$SMPROGRAMS\fragtally\fragtally-cli.lnk"
  Delete "$SMPROGRAMS\fragtally\Read me.lnk"
  Delete "$SMPROGRAMS\fragtally\Uninstall fragtally.lnk"
  RMDir "$SMPROGRAMS\fragtally"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
