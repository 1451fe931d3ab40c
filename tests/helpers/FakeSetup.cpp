// A stand-in for a setup program.
//
//   FakeSetup.exe [--log <file>] [--sleep <ms>] [--exit <code>] [--end-log <file>] [anything else ...]
//
// Appends one line to the log file: the QueryPerformanceCounter value, a tab,
// and its raw command line exactly as GetCommandLineW returns it, then CR LF,
// in UTF-8. Without --log the file named by the environment variable
// TARVEK_FAKESETUP_LOG is used; with neither, nothing is written.
// Then it sleeps <ms> milliseconds (default 0) and exits with <code>, an
// unsigned 32-bit number in decimal or 0x-hexadecimal (default 0), so
// 4294967295 or 0xFFFFFFFF gives the exit code 0xFFFFFFFF. With --end-log it
// appends "<QueryPerformanceCounter value>\tend\r\n" to that file just
// before it exits, so a test sees that it ran to its own end.
// The options are recognised anywhere among the arguments; all other
// arguments are only recorded. Bad option values exit with 0xBAD0BAD0.
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cerrno>
#include <cwchar>
#include <string>

#include "Platform/Rtl/String.h"

namespace {
constexpr UINT kBadArguments = 0xBAD0BAD0;

bool ParseUInt32(const wchar_t* s, DWORD& aValue) {
  if (!s || !*s) return false;
  wchar_t* end = nullptr;
  errno = 0;
  unsigned long long v = std::wcstoull(s, &end, 0);
  if (errno != 0 || *end != L'\0' || v > 0xFFFFFFFFull || *s == L'-') return false;
  aValue = static_cast<DWORD>(v);
  return true;
}

bool AppendLine(const std::wstring& aPath, const std::string& aLine) {
  // Several setups may log to one file: retry while another holds it.
  for (int attempt = 0; attempt < 200; ++attempt) {
    HANDLE f = CreateFileW(aPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      BOOL ok = WriteFile(f, aLine.data(), static_cast<DWORD>(aLine.size()), &written, nullptr);
      CloseHandle(f);
      return ok && written == aLine.size();
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    Sleep(5);
  }
  return false;
}
}  // namespace

int wmain() {
  const wchar_t* raw = GetCommandLineW();
  LARGE_INTEGER stamp;
  QueryPerformanceCounter(&stamp);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(raw, &argc);
  if (!argv) return static_cast<int>(kBadArguments);
  std::wstring log, endLog;
  DWORD sleepMs = 0;
  DWORD exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == L"--log" && value) {
      log = value;
      ++i;
    } else if (a == L"--sleep") {
      if (!ParseUInt32(value, sleepMs)) return static_cast<int>(kBadArguments);
      ++i;
    } else if (a == L"--end-log" && value) {
      endLog = value;
      ++i;
    } else if (a == L"--exit") {
      if (!ParseUInt32(value, exitCode)) return static_cast<int>(kBadArguments);
      ++i;
    }
  }
  LocalFree(argv);
  if (log.empty()) {
    wchar_t env[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", env, static_cast<DWORD>(std::size(env)));
    if (n > 0 && n < std::size(env)) log.assign(env, n);
  }
  if (!log.empty()) {
    std::string line = std::to_string(stamp.QuadPart) + "\t" +
                       StringToUtf8(std::u16string_view(reinterpret_cast<const Char*>(raw))) + "\r\n";
    if (!AppendLine(log, line)) return static_cast<int>(kBadArguments);
  }
  if (sleepMs) Sleep(sleepMs);
  if (!endLog.empty()) {
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    if (!AppendLine(endLog, std::to_string(end.QuadPart) + "\tend\r\n")) ExitProcess(kBadArguments);
  }
  ExitProcess(exitCode);
}
