@echo off
rem A setup that is a batch file, run by cmd.exe. It writes its arguments,
rem from the third on, to the file that the first names, as many as the
rem second says: each as "set ARG_" writes it once ARG_ holds a dot and the
rem argument without its quotes (so that an empty one is written too). One
rem more than it is given shows an argument split in two. Nothing else reads
rem or runs what the arguments hold.
setlocal DisableDelayedExpansion
set "LOG=%~1"
set /a LEFT=%~2
shift
shift
:next
if %LEFT% LEQ 0 goto done
set "ARG_=.%~1"
>>"%LOG%" set ARG_
set /a LEFT-=1
shift
goto next
:done
exit /b 0
