// Velmora: the smallest program that Tarvek can update. It does what every
// program updated by Tarvek does, with the calls of client/TarvekClient.h
// (docs/integration.md explains each step):
//  1. it holds a named mutex for its whole life;
//  2. it has a top-level window and a message loop, and closes when the
//     registered close message arrives;
//  3. it lets that message through even when it runs elevated.
// Started with "/update <setup> [argument ...]", it also starts the update
// itself: Tarvek waits for it to close, then runs the setup with those
// arguments and reports the outcome.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>
#include <vector>

#include "TarvekClient.h"

namespace {

// The two names Tarvek is given; the same in every version of the program.
const wchar_t kMutexName[] = L"Velmora.SingleInstance";
const wchar_t kCloseMessageName[] = L"Velmora.Close";

UINT gCloseMessage = 0;

LRESULT CALLBACK WndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (TarvekIsCloseMessage(gCloseMessage, aMsg)) {
    // Tarvek asks: save what must be saved, then end as the user's close does.
    DestroyWindow(aWnd);
    return 0;
  }
  switch (aMsg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(aWnd, &ps);
      RECT r;
      GetClientRect(aWnd, &r);
      DrawTextW(dc, L"Velmora is running.", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(aWnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
}

// Tarvek.exe beside this program runs the setup once Velmora has closed.
// The handle of Tarvek's process is not needed: nothing here waits for it.
TarvekResult StartUpdate(const std::wstring& aSetup, const std::vector<std::wstring>& aArguments) {
  TarvekLaunch launch{};
  launch.mode = TARVEK_RUN_SETUP;
  launch.mutexName = kMutexName;
  launch.closeMessageName = kCloseMessageName;
  launch.target = aSetup.c_str();
  return tarvek::Start(launch, aArguments);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE aInstance, HINSTANCE, PWSTR, int aShow) {
  // 1. The mutex, owned from the start until the process ends: while it is
  //    held, Tarvek waits. Tarvek, relaunching Velmora after an update, lets
  //    go of it a moment after starting it; another Velmora that runs on does not.
  tarvek::SingleInstance instance(kMutexName);
  if (instance.Result() == TARVEK_E_ALREADY_RUNNING) return 0;
  if (!instance) return 1;

  // 2. The close message and a top-level window to receive it.
  gCloseMessage = TarvekRegisterCloseMessage(kCloseMessageName);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = aInstance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"Velmora";
  if (!RegisterClassExW(&wc)) return 1;
  HWND wnd = CreateWindowExW(0, L"Velmora", L"Velmora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             360, 160, nullptr, nullptr, aInstance, nullptr);
  if (!wnd || gCloseMessage == 0) return 1;

  // 3. Elevated, the window would not hear Tarvek, which runs as the user.
  if (TarvekAllowCloseMessage(wnd, gCloseMessage) != TARVEK_OK) return 1;
  ShowWindow(wnd, aShow);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc >= 3 && std::wstring(argv[1]) == L"/update") {
    TarvekResult r = StartUpdate(argv[2], std::vector<std::wstring>(argv + 3, argv + argc));
    if (r != TARVEK_OK)
      MessageBoxW(wnd, (std::wstring(L"Tarvek.exe could not be started: ") + TarvekResultText(r)).c_str(),
                  L"Velmora", MB_OK | MB_ICONERROR);
  }
  LocalFree(argv);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;  // the instance lets go of the mutex as it ends
}
