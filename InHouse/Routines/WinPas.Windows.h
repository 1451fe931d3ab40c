#pragma once
// Win32 failures as exceptions, and thin wrappers around the shell and
// window-message calls. Handles are void*; <windows.h> stays out of here.
#include <cstdint>

#include "InHouse/Routines/WinPas.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/SysUtils.h"

// NOLINTNEXTLINE(bugprone-reserved-identifier): the system's own name, so that <windows.h> stays out
struct _SHELLEXECUTEINFOW;

class EWinErr : public Exception {
 public:
  // Message: the system's text for the code (kept as written, line break
  // included), " (0x<code in hex>)", and ": " with aOptionalMessage if given.
  EWinErr(uint32_t pResult, const String& aOptionalMessage);
  int32_t Result() const { return fResult; }

 private:
  int32_t fResult;
};

// The system's text for the code, or "System error <signed code>".
String WinErrorText(int32_t aCode);

// Raises EWinErr for the thread's last error unless it is 0 or of a kind in
// aIgnore. Call it right after the failed call, before anything else.
void CheckLastError(const String& aMessage, TIgnoreLastErrors aIgnore);

// Opens through the shell, which shows no error box of its own; the four
// texts follow the NullStrMarker rule. The
// failure message ends in ": verb, file, parameters, directory" as given; a
// failure that leaves no last error is raised with the code standing for the
// shell's result.
void ShellExecuteChecked(void* aWnd, const String& aVerb, const String& aFile, const String& aParameters,
                         const String& aDirectory, int32_t aShowCmd);
// Zeroes the record and fills it. The record points into the four texts,
// which the caller keeps alive and unchanged until the record has been used.
void InitShellExecuteInfo(_SHELLEXECUTEINFOW& aInfo, uint32_t aMask, void* aWnd, TBorrowedText aVerb,
                          TBorrowedText aFile, TBorrowedText aParameters, TBorrowedText aDirectory);
// Runs a copy of the record with SEE_MASK_NOCLOSEPROCESS and
// SEE_MASK_FLAG_NO_UI alone as its mask: no error box of the shell's own.
// The caller owns the process handle it returns, which may be null when the
// shell served the request without a new process. A failure that leaves no
// last error is raised with the code standing for the shell's result.
void* ShellExecuteForProcess(const _SHELLEXECUTEINFOW& aInfo);
uint32_t GetProcessExitCode(void* aProcess);
uint32_t RegisterWindowMessageChecked(const String& aName);
