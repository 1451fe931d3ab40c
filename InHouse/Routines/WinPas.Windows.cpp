#include "InHouse/Routines/WinPas.Windows.h"

#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"

// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <optional>
#include <utility>

namespace {

// A setup whose exit code could not be read has not been seen to succeed.
constexpr uint32_t kExitCodeUnknown = 0xFFFFFFFF;

// What the shell takes whole. Longer texts overflow buffers inside it (under
// Wine it crashes or stops without a word), so they never reach it.
constexpr size_t kMaxShellPath = MAX_PATH;  // a file path must be shorter
constexpr size_t kMaxShellUrl = 2083;       // the shell's URL limit
constexpr size_t kMaxCommandLine = 32767;   // a started program's, its closing NUL included

// "scheme://...": a scheme of two or more letters, digits, "+", "-" or ".",
// beginning with a letter (one letter would be a drive).
bool IsUrl(const String& aText) {
  size_t colon = aText.find(u"://");
  if (colon == String::npos || colon < 2) return false;
  auto letter = [](Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!letter(aText[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    Char c = aText[i];
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
  }
  return true;
}

// The text a shell call was given, with the marker for a null one.
String GivenText(const wchar_t* aText) { return aText ? FromWStr(aText) : NullStrMarker; }

// Refuses, with ERROR_FILENAME_EXCED_RANGE, a request the shell cannot take
// whole: a file path of MAX_PATH characters or more, a URL past the shell's
// limit, or a program's command line (the quoted path, a blank and the
// parameters) past the system's, which Windows would cut without a word. The message names the four texts as
// a shell failure does, the long one shortened.
void CheckShellRequestFits(const String& aVerb, const String& aFile, const String& aParameters,
                           const String& aDirectory) {
  String file = aFile, parameters = aParameters;
  if (IsUrl(aFile) ? aFile.size() > kMaxShellUrl : aFile.size() >= kMaxShellPath) {
    file = ShortenedForMessage(aFile);
  } else if (aFile.size() + 3 + aParameters.size() + 1 > kMaxCommandLine) {  // quotes, blank, NUL
    parameters = ShortenedForMessage(aParameters);
  } else {
    return;
  }
  throw EWinErr(ERROR_FILENAME_EXCED_RANGE, Format(u"%s, %s, %s, %s", {aVerb, file, parameters, aDirectory}));
}

// Shell results that name a reason only the shell knows; for these the
// thread's last error is whatever an earlier call left there.
bool IsShellOnlyReason(uintptr_t aResult) {
  switch (aResult) {
    case SE_ERR_SHARE:
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
    case SE_ERR_NOASSOC:
    case SE_ERR_DLLNOTFOUND:
      return true;
    default:
      return false;
  }
}

// After a failed shell call: the shell's own reason where only it knows one,
// else the thread's last error (aLastError, read right after the call), else,
// when the shell left none, the code standing for its result. Never returns.
[[noreturn]] void RaiseShellFailure(uintptr_t aResult, DWORD aLastError, const String& aMessage) {
  if (!IsShellOnlyReason(aResult)) {
    SetLastError(aLastError);
    CheckLastError(aMessage, {});
  }
  // Returning would pass for success, so the shell's result is reported.
  throw EWinErr(ShellExecuteResultToError(aResult), aMessage);
}
}  // namespace

// The text kept as the system wrote it, line break included; one that does not
// fit 512 units gives the fallback.
String WinErrorText(int32_t aCode) {
  wchar_t buffer[512];
  if (std::optional<String> text = SystemErrorText(static_cast<uint32_t>(aCode), buffer))
    return std::move(*text);
  return Format(u"System error %d", {aCode});
}

EWinErr::EWinErr(uint32_t pResult, const String& aOptionalMessage)
    : Exception(WinErrorText(static_cast<int32_t>(pResult)) + Format(u" (0x%x)", {pResult}) +
                (aOptionalMessage.empty() ? String() : u": " + aOptionalMessage)),
      fResult(static_cast<int32_t>(pResult)) {}

void CheckLastError(const String& aMessage, TIgnoreLastErrors aIgnore) {
  DWORD code = GetLastError();
  TIgnoreLastError kind = LastErrorKind(static_cast<int32_t>(code));
  if (kind == ileSuccess || aIgnore.Contains(kind)) return;
  throw EWinErr(code, aMessage);
}

// The shell's own error box would stand over the caller's window until
// someone answers it (under a deployment tool, never); the failure is raised
// instead, for the caller to show.
void ShellExecuteChecked(void* aWnd, const String& aVerb, const String& aFile, const String& aParameters,
                         const String& aDirectory, int32_t aShowCmd) {
  CheckShellRequestFits(aVerb, aFile, aParameters, aDirectory);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = static_cast<HWND>(aWnd);
  info.lpVerb = WStr(NullStrToPChar(aVerb));
  info.lpFile = WStr(NullStrToPChar(aFile));
  info.lpParameters = WStr(NullStrToPChar(aParameters));
  info.lpDirectory = WStr(NullStrToPChar(aDirectory));
  info.nShow = aShowCmd;
  if (ShellExecuteExW(&info)) return;
  DWORD lastError = GetLastError();
  RaiseShellFailure(reinterpret_cast<uintptr_t>(info.hInstApp), lastError,
                    Format(u"%s, %s, %s, %s", {aVerb, aFile, aParameters, aDirectory}));
}

void InitShellExecuteInfo(SHELLEXECUTEINFOW& aInfo, uint32_t aMask, void* aWnd, TBorrowedText aVerb,
                          TBorrowedText aFile, TBorrowedText aParameters, TBorrowedText aDirectory) {
  aInfo = SHELLEXECUTEINFOW{};
  aInfo.cbSize = sizeof(SHELLEXECUTEINFOW);
  aInfo.fMask = aMask;
  aInfo.hwnd = static_cast<HWND>(aWnd);
  aInfo.lpVerb = WStr(NullStrToPChar(aVerb.Text()));
  aInfo.lpFile = WStr(NullStrToPChar(aFile.Text()));
  aInfo.lpParameters = WStr(NullStrToPChar(aParameters.Text()));
  aInfo.lpDirectory = WStr(NullStrToPChar(aDirectory.Text()));
  aInfo.nShow = SW_SHOWNORMAL;
}

void* ShellExecuteForProcess(const SHELLEXECUTEINFOW& aInfo) {
  SHELLEXECUTEINFOW info = aInfo;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  CheckShellRequestFits(GivenText(info.lpVerb), GivenText(info.lpFile), GivenText(info.lpParameters),
                        GivenText(info.lpDirectory));
  if (!ShellExecuteExW(&info)) {
    // A null handle would only fail later, and misleadingly.
    RaiseShellFailure(reinterpret_cast<uintptr_t>(info.hInstApp), GetLastError(), String());
  }
  return info.hProcess;
}

uint32_t GetProcessExitCode(void* aProcess) {
  DWORD code = 0;
  if (!GetExitCodeProcess(static_cast<HANDLE>(aProcess), &code)) {
    CheckLastError(String(), {});
    return kExitCodeUnknown;
  }
  return code;
}

uint32_t RegisterWindowMessageChecked(const String& aName) {
  // A name read as a number below 0xC000 comes back with no error of its own:
  // the check must not find an earlier call's.
  SetLastError(ERROR_SUCCESS);
  UINT id = RegisterWindowMessageW(WStr(aName.c_str()));
  if (id < 0xC000) {
    DWORD lastError = GetLastError();
    String message = u"registering the window message \"" + ShortenedForMessage(aName) + u"\"";
    SetLastError(lastError);
    CheckLastError(message, {});
  }
  return id;
}
