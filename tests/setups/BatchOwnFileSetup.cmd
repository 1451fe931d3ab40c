@echo off
rem A setup that is a batch file and reads a file of its own by a relative
rem name, as setups do: it finds it only when it runs in its own folder. It
rem writes what it read to the file that TARVEK_BATCH_LOG names, in brackets,
rem and succeeds only when it read the file.
set line=
set /p line=<BatchSetupData.txt
echo [%line%]> "%TARVEK_BATCH_LOG%"
if not "%line%"=="Beside the batch-file setup." exit /b 3
exit /b 0
