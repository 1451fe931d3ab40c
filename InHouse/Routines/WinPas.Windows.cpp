#include "WinPas.h"

#include "Win/WideText.h"

// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace {

// A setup whose exit code could not be read has not been seen to succeed.
constexpr uint32_t kExitCodeUnknown = 0xFFFFFFFF;
}  // namespace

String WinErrorText(int32_t aCode) {
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(aCode), 0, buffer, 512, nullptr);
  if (n == 0) return Format(u"System error %d", {aCode});
  return String(reinterpret_cast<const Char*>(buffer));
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

void ShellExecuteChecked(void* aWnd, const String& aVerb, const String& aFile, const String& aParameters,
                         const String& aDirectory, int32_t aShowCmd) {
  HINSTANCE result =
      ShellExecuteW(static_cast<HWND>(aWnd), WStr(NullStrToPChar(aVerb)), WStr(NullStrToPChar(aFile)),
                    WStr(NullStrToPChar(aParameters)), WStr(NullStrToPChar(aDirectory)), aShowCmd);
  uintptr_t code = reinterpret_cast<uintptr_t>(result);
  if (code > 32) return;
  DWORD lastError = GetLastError();
  String message = Format(u"%s, %s, %s, %s", {aVerb, aFile, aParameters, aDirectory});
  SetLastError(lastError);
  CheckLastError(message, {});
  // The shell failed without saying why in the last error; returning now would
  // pass for success, so report the shell's own result instead.
  throw EWinErr(ShellExecuteResultToError(code), message);
}

void InitShellExecuteInfo(SHELLEXECUTEINFOW& aInfo, uint32_t aMask, void* aWnd, const String& aVerb,
                          const String& aFile, const String& aParameters, const String& aDirectory) {
  aInfo = SHELLEXECUTEINFOW{};
  aInfo.cbSize = sizeof(SHELLEXECUTEINFOW);
  aInfo.fMask = aMask;
  aInfo.hwnd = static_cast<HWND>(aWnd);
  aInfo.lpVerb = WStr(NullStrToPChar(aVerb));
  aInfo.lpFile = WStr(NullStrToPChar(aFile));
  aInfo.lpParameters = WStr(NullStrToPChar(aParameters));
  aInfo.lpDirectory = WStr(NullStrToPChar(aDirectory));
  aInfo.nShow = SW_SHOWNORMAL;
}

void* ShellExecuteForProcess(const SHELLEXECUTEINFOW& aInfo) {
  SHELLEXECUTEINFOW info = aInfo;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  if (!ShellExecuteExW(&info)) {
    CheckLastError(String(), {});
    // The shell failed but left no last error (it does so after showing its
    // own message box); a null handle would only fail later, and misleadingly.
    throw EWinErr(ShellExecuteResultToError(reinterpret_cast<uintptr_t>(info.hInstApp)), String());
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
  UINT id = RegisterWindowMessageW(WStr(aName.c_str()));
  if (id < 0xC000) CheckLastError(String(), {});
  return id;
}
