// Lets a shell script start Windows programs and watch Tarvek's window the way
// the end-to-end tests do (by process id, WM_GETTEXT on the status label).
//
//   TarvekWatch.exe start <exe> "<raw command-line tail>"   prints "pid <n>"
//   TarvekWatch.exe wait <pid> "<text>" <timeout ms>        prints each status text seen
//                                                           until it is <text>; exit 1 on timeout
//   TarvekWatch.exe rect <pid>                              prints "rect <x> <y> <width> <height>"
//   TarvekWatch.exe close <pid>                             WM_CLOSE to its window, then ends
//                                                           it if it is still there after 5 s
//   TarvekWatch.exe ended <pid> <timeout ms>                exit 0 once the process has ended; prints
//                                                           "watching" once it holds the process and
//                                                           "exit <code>" when it saw it end
//   TarvekWatch.exe find <window class> <timeout ms>        prints "pid <n>" of the process whose
//                                                           visible top-level window has that class
//   TarvekWatch.exe windows <pid>                           prints "window <handle> <class>" for each
//                                                           top-level window of it, hidden ones too, as
//                                                           the end of a session finds them (EnumWindows)
// Output is UTF-8 on stdout, one line per item.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Rtl/String.h"
#include "Platform/Win/WideText.h"
#include "tests/support/Process.h"
#include "tests/support/TarvekWindow.h"

namespace {

std::string HandleText(HWND aWindow) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(aWindow)));
  return text;
}

void PrintLine(const String& aText) {
  std::printf("%s\n", StringToUtf8(aText).c_str());
  std::fflush(stdout);
}

// The program is left running when this helper ends: it is the script's to close.
int Start(const wchar_t* aExe, const wchar_t* aTail) {
  ChildProcess p = ChildProcess::Start(FromWStr(aExe), FromWStr(aTail), ChildLifetime::Independent);
  if (!p) {
    std::fprintf(stderr, "%s\n", StringToUtf8(p.StartFailure()).c_str());
    return 1;
  }
  std::printf("pid %lu\n", static_cast<unsigned long>(p.Pid()));
  return 0;
}

int Wait(DWORD aPid, const String& aWant, DWORD aTimeoutMs) {
  ULONGLONG start = GetTickCount64();
  HWND w = FindTopLevelWindow(aPid, nullptr, aTimeoutMs);
  if (!w) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  ULONGLONG spent = GetTickCount64() - start;
  uint32_t left = spent < aTimeoutMs ? static_cast<uint32_t>(aTimeoutMs - spent) : 0;
  String last;
  bool first = true;
  bool seen = WaitUntil(
      [&] {
        String text = StaticText(w);
        if (first || text != last) PrintLine(u"status: \"" + text + u"\"");
        first = false;
        last = text;
        return text == aWant;
      },
      left, 20);
  return seen ? 0 : 1;
}

int Rect(DWORD aPid) {
  HWND w = FindTopLevelWindow(aPid, nullptr, 5000);
  RECT r{};
  if (!w || !GetWindowRect(w, &r)) return 1;
  std::printf("rect %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return 0;
}

int Close(DWORD aPid) {
  ChildProcess p = ChildProcess::Open(aPid);
  if (!p) return 0;  // already gone
  return p.CloseWindow(5000) ? 0 : 1;
}

int Ended(DWORD aPid, DWORD aTimeoutMs) {
  ChildProcess p = ChildProcess::Open(aPid);
  if (!p) return 0;
  std::printf("watching\n");
  std::fflush(stdout);
  if (!p.WaitExit(aTimeoutMs)) return 1;
  std::printf("exit %lu\n", static_cast<unsigned long>(p.ExitCode()));
  return 0;
}

int Find(const wchar_t* aClassName, DWORD aTimeoutMs) {
  DWORD pid = 0;
  WaitUntil(
      [&] {
        HWND w = FindWindowW(aClassName, nullptr);
        if (w && IsWindowVisible(w)) GetWindowThreadProcessId(w, &pid);
        return pid != 0;
      },
      aTimeoutMs, 20);
  if (pid == 0) return 1;
  std::printf("pid %lu\n", static_cast<unsigned long>(pid));
  return 0;
}

// Handles as wineboot's trace writes them, so that a script can name the
// windows of its answers.
BOOL CALLBACK PrintWindowOf(HWND aWindow, LPARAM aPid) {
  DWORD pid = 0;
  GetWindowThreadProcessId(aWindow, &pid);
  if (pid == static_cast<DWORD>(aPid))
    PrintLine(u"window " + Utf8ToString(HandleText(aWindow)) + u" " + WindowClassName(aWindow));
  return TRUE;
}

int Windows(DWORD aPid) { return EnumWindows(PrintWindowOf, static_cast<LPARAM>(aPid)) ? 0 : 1; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::wstring cmd = argv[1];
  if (cmd == L"start" && argc == 4) return Start(argv[2], argv[3]);
  if (cmd == L"find" && argc == 4)
    return Find(argv[2], static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  DWORD pid = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  if (cmd == L"wait" && argc == 5)
    return Wait(pid, FromWStr(argv[3]), static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
  if (cmd == L"rect") return Rect(pid);
  if (cmd == L"windows") return Windows(pid);
  if (cmd == L"close") return Close(pid);
  if (cmd == L"ended" && argc == 4) return Ended(pid, static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  return 2;
}
