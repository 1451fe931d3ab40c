// A stand-in for a setup program.
//
//   FakeSetup.exe [--log <file>] [--sleep <ms>] [--wait-for <event>] [--exit <code>] [--end-log <file>]
//                 [anything else ...]
//
// Appends two lines to the log file, in UTF-8, each ending in CR LF: the
// QueryPerformanceCounter value, a tab, and its raw command line exactly as
// GetCommandLineW returns it; then "argv" and, each after a tab, the arguments
// as its C run-time split them (the Microsoft rules), with backslash, tab, CR,
// LF and other control characters written as \\, \t, \r, \n and \xHH. Without --log the file named by the
// environment variable TARVEK_FAKESETUP_LOG is used; with neither, nothing is written. Then it sleeps <ms>
// milliseconds (default 0); with --wait-for it then waits up to a minute for the named manual-reset event
// <event> to be set (it creates the event when it does not exist yet), so that a test chooses the moment of
// its end, and exits with 0xBAD0BAD0 when it was not set in time. It exits with <code>, an unsigned 32-bit
// number in decimal or 0x-hexadecimal (default 0), so 4294967295 or 0xFFFFFFFF gives the exit code
// 0xFFFFFFFF. With --end-log it appends
// "<QueryPerformanceCounter value>\tend\r\n" to that file just before it exits, so a test sees that it ran to
// its own end. The options are recognised anywhere among the arguments; all other arguments are only
// recorded. Bad option values exit with 0xBAD0BAD0.
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "Platform/Rtl/String.h"
#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"

namespace {
constexpr UINT kBadArguments = 0xBAD0BAD0;

bool ParseUInt32(const String* s, DWORD& aValue) {
  if (!s || s->empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  unsigned long long v = std::wcstoull(WStr(*s), &end, 0);
  if (errno != 0 || *end != L'\0' || v > 0xFFFFFFFFull || (*s)[0] == u'-') return false;
  aValue = static_cast<DWORD>(v);
  return true;
}

bool AppendLine(const String& aPath, const std::string& aLine) {
  // Several setups may log to one file: retry while another holds it.
  for (int attempt = 0; attempt < 200; ++attempt) {
    TFileHandle f(CreateFileW(WStr(aPath), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (f) {
      DWORD written = 0;
      return WriteFile(f.Get(), aLine.data(), static_cast<DWORD>(aLine.size()), &written, nullptr) &&
             written == aLine.size();
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    Sleep(5);
  }
  return false;
}

// One argument of the argv line: nothing in it reads as a separator.
std::string Escaped(const String& aArgument) {
  std::string out;
  for (char c : StringToUtf8(aArgument)) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20) {
      const char* hex = "0123456789ABCDEF";
      out += std::string("\\x") + hex[u >> 4] + hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

int wmain(int argc, wchar_t** cArgv) {
  const wchar_t* raw = GetCommandLineW();
  LARGE_INTEGER stamp;
  QueryPerformanceCounter(&stamp);

  std::vector<String> argv = SplitLikeTheSystem(FromWStr(raw));
  if (argv.empty()) return static_cast<int>(kBadArguments);
  String log, endLog, waitFor;
  DWORD sleepMs = 0;
  DWORD exitCode = 0;
  for (size_t i = 1; i < argv.size(); ++i) {
    const String& a = argv[i];
    const String* value = i + 1 < argv.size() ? &argv[i + 1] : nullptr;
    if (a == u"--log" && value) {
      log = *value;
      ++i;
    } else if (a == u"--sleep") {
      if (!ParseUInt32(value, sleepMs)) return static_cast<int>(kBadArguments);
      ++i;
    } else if (a == u"--wait-for" && value) {
      waitFor = *value;
      ++i;
    } else if (a == u"--end-log" && value) {
      endLog = *value;
      ++i;
    } else if (a == u"--exit") {
      if (!ParseUInt32(value, exitCode)) return static_cast<int>(kBadArguments);
      ++i;
    }
  }
  if (log.empty()) log = EnvironmentVariable(u"TARVEK_FAKESETUP_LOG").value_or(String());
  if (!log.empty()) {
    std::string line = std::to_string(stamp.QuadPart) + "\t" + StringToUtf8(FromWStr(raw)) + "\r\nargv";
    for (int i = 0; i < argc; ++i) line += "\t" + Escaped(FromWStr(cArgv[i]));
    line += "\r\n";
    if (!AppendLine(log, line)) return static_cast<int>(kBadArguments);
  }
  if (sleepMs) Sleep(sleepMs);
  if (!waitFor.empty()) {
    TKernelHandle go(CreateEventW(nullptr, TRUE, FALSE, WStr(waitFor)));
    if (!go || WaitForSingleObject(go.Get(), 60000) != WAIT_OBJECT_0) ExitProcess(kBadArguments);
  }
  if (!endLog.empty()) {
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    if (!AppendLine(endLog, std::to_string(end.QuadPart) + "\tend\r\n")) ExitProcess(kBadArguments);
  }
  ExitProcess(exitCode);
}
