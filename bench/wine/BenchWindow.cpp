// The start-up and memory baseline: the least a Win32 program needs to show a
// status line, one window with one STATIC child, painted. It closes on WM_CLOSE.
#include <windows.h>

namespace {

LRESULT CALLBACK WndProc(HWND aWnd, UINT aMsg, WPARAM aW, LPARAM aL) {
  if (aMsg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(aWnd, aMsg, aW, aL);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE aInstance, HINSTANCE, PWSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = aInstance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"TarvekBenchWindow";
  if (!RegisterClassW(&wc)) return 1;

  const int w = 420, h = 120;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"Bench window", WS_POPUP | WS_BORDER, x, y, w, h, nullptr,
                             nullptr, aInstance, nullptr);
  if (!wnd) return 1;
  if (!CreateWindowExW(0, L"STATIC", L"Waiting...", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, 0, 0,
                       w, h, wnd, nullptr, aInstance, nullptr))
    return 1;
  ShowWindow(wnd, SW_SHOWNORMAL);
  UpdateWindow(wnd);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
