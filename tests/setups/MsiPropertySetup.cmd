@echo off
rem Installs the package %1 into the folder %2, with a full log at %3.
rem msiexec reads a value with blanks as PROPERTY="value": a quote inside an
rem argument, which Tarvek cannot hand on, but a batch file can write.
msiexec /i "%~1" /qn /l*v "%~3" INSTALLDIR="%~2"
exit /b %errorlevel%
