// A stand-in for the program being updated: it holds the named mutex while it
// runs, has a top-level window, and answers the registered close message.
//
//   UpdatedProgram.exe MutexName CloseMessageName LogPath Title [Mode]
//
// Mode says what a close message does (default "close"):
//   close      release the mutex and exit with code 0
//   ignore     nothing; the program runs until closed otherwise or killed
//   ignore:N   nothing before N ms since start, then as "close"
//   skip:N     nothing for the first N close messages, then as "close"
//   exit       ExitProcess(3) still holding the mutex (it is left abandoned)
//   kill       TerminateProcess on itself (code 4) still holding the mutex
// WM_CLOSE always releases the mutex and exits with code 0. CloseMessageName
// is registered as given, "*" included, so a sender that wrongly registers
// "*" is seen too.
//
// Log lines (UTF-8, one write per line, so a reader never sees half a line):
//   start <GetTickCount at start>
//   pid <process id>              so that a script can find a relaunched copy
//   abandoned                     the mutex came to it abandoned: its last owner
//                                 ended without letting it go
//   ready <ms>                    the mutex is owned and the window exists
//   close <ms> <wParam> <lParam>  every close message received
//   release <qpc>                 QueryPerformanceCounter just before the mutex is
//                                 released, or before ending while still holding it
//   exit <ms>                     ending normally, after releasing the mutex
// <ms> counts from start. Exit codes: 0 normal, 2 bad usage, 5 mutex not won.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"

namespace {

TFileHandle gLog;
TKernelHandle gMutex;
DWORD gStart = 0;
UINT gCloseMessage = 0;
enum class Mode { Close, Ignore, IgnoreFor, Skip, Exit, Kill } gMode = Mode::Close;
DWORD gIgnoreMs = 0;
DWORD gSkip = 0;  // close messages still to ignore

DWORD Elapsed() { return GetTickCount() - gStart; }

void Log(const char* aLine) {
  std::string line(aLine);
  line.push_back('\n');
  DWORD written = 0;
  WriteFile(gLog.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Stamped before the mutex goes, so whoever wins it afterwards has a later stamp.
void LogRelease() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  char line[64];
  std::snprintf(line, sizeof line, "release %lld", static_cast<long long>(now.QuadPart));
  Log(line);
}

void ReleaseAndQuit(HWND aWnd) {
  if (gMutex) {
    LogRelease();
    ReleaseMutex(gMutex.Get());
    gMutex.Reset();
  }
  char line[64];
  std::snprintf(line, sizeof line, "exit %lu", static_cast<unsigned long>(Elapsed()));
  Log(line);
  DestroyWindow(aWnd);
}

LRESULT CALLBACK WndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (aMsg == gCloseMessage && gCloseMessage != 0) {
    char line[96];
    std::snprintf(line, sizeof line, "close %lu %llu %lld", static_cast<unsigned long>(Elapsed()),
                  static_cast<unsigned long long>(aWParam), static_cast<long long>(aLParam));
    Log(line);
    switch (gMode) {
      case Mode::Close:
        ReleaseAndQuit(aWnd);
        break;
      case Mode::IgnoreFor:
        if (Elapsed() >= gIgnoreMs) ReleaseAndQuit(aWnd);
        break;
      case Mode::Skip:
        if (gSkip == 0)
          ReleaseAndQuit(aWnd);
        else
          --gSkip;
        break;
      case Mode::Ignore:
        break;
      case Mode::Exit:
        LogRelease();
        ExitProcess(3);
      case Mode::Kill:
        LogRelease();
        TerminateProcess(GetCurrentProcess(), 4);
        break;
    }
    return 0;
  }
  switch (aMsg) {
    case WM_CLOSE:
      ReleaseAndQuit(aWnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
}

bool ParseMode(const String& aText) {
  if (aText == u"close") {
    gMode = Mode::Close;
  } else if (aText == u"ignore") {
    gMode = Mode::Ignore;
  } else if (aText.rfind(u"ignore:", 0) == 0 && aText.size() > 7) {
    gMode = Mode::IgnoreFor;
    gIgnoreMs = static_cast<DWORD>(std::wcstoul(WStr(aText) + 7, nullptr, 10));
  } else if (aText.rfind(u"skip:", 0) == 0 && aText.size() > 5) {
    gMode = Mode::Skip;
    gSkip = static_cast<DWORD>(std::wcstoul(WStr(aText) + 5, nullptr, 10));
  } else if (aText == u"exit") {
    gMode = Mode::Exit;
  } else if (aText == u"kill") {
    gMode = Mode::Kill;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE aInstance, HINSTANCE, PWSTR, int) {
  gStart = GetTickCount();
  std::vector<String> argv = SplitLikeTheSystem(FromWStr(GetCommandLineW()));
  if (argv.size() < 5 || (argv.size() > 5 && !ParseMode(argv[5]))) return 2;

  gLog.Reset(CreateFileW(WStr(argv[3]), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!gLog) return 2;
  char line[64];
  std::snprintf(line, sizeof line, "start %lu", static_cast<unsigned long>(gStart));
  Log(line);
  std::snprintf(line, sizeof line, "pid %lu", static_cast<unsigned long>(GetCurrentProcessId()));
  Log(line);

  gMutex.Reset(CreateMutexW(nullptr, TRUE, WStr(argv[1])));
  if (!gMutex) return 5;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {  // not owned yet: wait for it like anyone else
    DWORD r = WaitForSingleObject(gMutex.Get(), 10000);
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return 5;
    if (r == WAIT_ABANDONED) Log("abandoned");
  }
  gCloseMessage = RegisterWindowMessageW(WStr(argv[2]));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = aInstance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"UpdatedProgram";
  RegisterClassExW(&wc);
  HWND wnd = CreateWindowExW(0, L"UpdatedProgram", WStr(argv[4]), WS_OVERLAPPEDWINDOW, 20, 20, 240, 120,
                             nullptr, nullptr, aInstance, nullptr);
  if (!wnd) return 2;
  ShowWindow(wnd, SW_SHOWNOACTIVATE);

  std::snprintf(line, sizeof line, "ready %lu", static_cast<unsigned long>(Elapsed()));
  Log(line);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
