@echo off
rem A setup that is a batch file, run by cmd.exe: it writes what it was given
rem to the file that TARVEK_BATCH_LOG names.
echo %* > "%TARVEK_BATCH_LOG%"
exit /b 0
