; A setup made by a real installer tool (NSIS), for the tests: it installs
; nothing, but writes what it was given to the file that TARVEK_NSIS_LOG names
; (UTF-16LE): its command line, whether it runs silently, and the folder it
; would install into. TARVEK_NSIS_EXIT, when set, becomes its exit code.
; The options /MODE= and /LOG= are read with GetOptions and written there too;
; a file is made at the path that /LOG= gives.
; Run without /S it shows its pages, as any NSIS installer does.
Unicode true
!include FileFunc.nsh
Name "Tarvek test setup"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$TEMP\TarvekNsisDefault"
Page directory
Page instfiles

Var log

Function Write
  Exch $1
  StrCmp $log "" +5
  FileOpen $0 $log a
  FileSeek $0 0 END
  FileWriteUTF16LE $0 "$1$\r$\n"
  FileClose $0
  Pop $1
FunctionEnd

Function .onInit
  ReadEnvStr $log TARVEK_NSIS_LOG
  Push "cmdline=$CMDLINE"
  Call Write
  IfSilent 0 +4
  Push "silent=1"
  Call Write
  Goto +3
  Push "silent=0"
  Call Write
  Push "instdir=$INSTDIR"
  Call Write
  ${GetParameters} $R0
  ${GetOptions} $R0 "/MODE=" $R1
  Push "mode=$R1"
  Call Write
  ${GetOptions} $R0 "/LOG=" $R1
  Push "logoption=$R1"
  Call Write
FunctionEnd

Section
  Push "installed"
  Call Write
  ${GetParameters} $R0
  ${GetOptions} $R0 "/LOG=" $R1
  StrCmp $R1 "" +4
  FileOpen $0 $R1 w
  FileWrite $0 "logged$\r$\n"
  FileClose $0
  ReadEnvStr $1 TARVEK_NSIS_EXIT
  StrCmp $1 "" +2
  SetErrorLevel $1
SectionEnd
