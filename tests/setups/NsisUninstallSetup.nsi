; An NSIS installer whose only work is to write its uninstaller into the
; folder it is given, for the tests of the uninstaller. The uninstaller writes
; to the file that TARVEK_NSIS_LOG names (UTF-16LE) the folder it runs from
; and the one it removes, waits (up to a minute) until the file that
; TARVEK_NSIS_GATE names exists, writes "uninstalled" and exits with
; TARVEK_NSIS_EXIT, when set.
Unicode true
Name "Tarvek test uninstaller"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$TEMP\TarvekNsisUninstallDefault"
SilentInstall silent

Var log

Function un.Write
  Exch $1
  StrCmp $log "" +5
  FileOpen $0 $log a
  FileSeek $0 0 END
  FileWriteUTF16LE $0 "$1$\r$\n"
  FileClose $0
  Pop $1
FunctionEnd

Section
  SetOutPath $INSTDIR
  WriteUninstaller "$INSTDIR\Uninstall.exe"
SectionEnd

Function un.onInit
  ReadEnvStr $log TARVEK_NSIS_LOG
FunctionEnd

Section Uninstall
  Push "exedir=$EXEDIR"
  Call un.Write
  Push "instdir=$INSTDIR"
  Call un.Write
  ReadEnvStr $2 TARVEK_NSIS_GATE
  StrCmp $2 "" open
  StrCpy $3 0
  shut:
  IfFileExists $2 open
  Sleep 100
  IntOp $3 $3 + 1
  IntCmp $3 600 open shut open
  open:
  Push "uninstalled"
  Call un.Write
  ReadEnvStr $1 TARVEK_NSIS_EXIT
  StrCmp $1 "" +2
  SetErrorLevel $1
SectionEnd
