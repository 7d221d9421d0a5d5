@echo off
rem Drop sound files on this file, or send them to it with Explorer's "Send to" menu: each .wav
rem file is compressed and every other file decompressed by the ksm.exe in this folder, the
rem output beside its input. A failed file never stops the others; the failures are listed at
rem the end, and the window waits once for a key so that everything can be read.
setlocal EnableExtensions DisableDelayedExpansion
set "ksm=%~dp0ksm.exe"
set /a converted=0, failed=0
set "failures=%TEMP%\ksm-drop-%RANDOM%%RANDOM%.txt"

if not "%~1"=="" goto next_file
echo Drop sound files on %~nx0, or send them to it from Explorer's "Send to" menu:
echo .wav files are compressed, all others decompressed, each beside its original.
goto wait

:next_file
if "%~1"=="" goto summary
set "mode=-d"
if /i "%~x1"==".wav" set "mode=-c"
rem From the file's own folder, so that the name ksm sees is short and its messages are too.
pushd "%~dp1"
rem <nul: after an error ksm waits for Enter, which would stop the whole batch.
"%ksm%" %mode% "%~nx1" <nul
if errorlevel 1 goto file_failed
set /a converted+=1
goto file_done
:file_failed
set /a failed+=1
>>"%failures%" echo   "%~f1"
:file_done
popd
echo.
shift
goto next_file

:summary
echo ksm-drop: %converted% converted, %failed% failed.
if not exist "%failures%" goto wait
echo Failed:
type "%failures%"
del "%failures%"

:wait
pause
if %failed% gtr 0 exit /b 1
exit /b 0
