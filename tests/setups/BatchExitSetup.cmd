@echo off
rem A setup that is a batch file and ends with the exit code that
rem TARVEK_BATCH_EXIT gives: "exit /b" is what cmd.exe hands on.
exit /b %TARVEK_BATCH_EXIT%
