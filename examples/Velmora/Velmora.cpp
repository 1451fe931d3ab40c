// Velmora: the smallest program that Tarvek can update. It does what every
// program updated by Tarvek does (the README's "Using Tarvek from your
// application" explains each step):
//  1. it holds a named mutex for its whole life;
//  2. it has a top-level window and a message loop, and closes when the
//     registered close message arrives;
//  3. it lets that message through even when it runs elevated.
// Started with "/update <setup>", it also starts the update itself: Tarvek
// waits for it to close, then runs the setup and reports the outcome.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>
#include <string>

namespace {

// Every kernel handle is closed once, on every way out.
struct THandleCloser {
  void operator()(HANDLE aHandle) const { CloseHandle(aHandle); }
};
using THandle = std::unique_ptr<void, THandleCloser>;

// The two names Tarvek is given; the same in every version of the program.
const wchar_t kMutexName[] = L"Velmora.SingleInstance";
const wchar_t kCloseMessageName[] = L"Velmora.Close";

UINT gCloseMessage = 0;

LRESULT CALLBACK WndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (aMsg == gCloseMessage) {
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

// Tarvek.exe beside this program, in wait mode: "wait", the mutex name, the
// close-message name, the setup, and the setup's own arguments (none here).
// Quoted, since folders have blanks; no name may hold a double quote.
bool StartUpdate(const std::wstring& aSetup) {
  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
  if (n == 0 || n == std::size(self)) return false;
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\') + 1);
  std::wstring tarvek = folder + L"Tarvek.exe";
  std::wstring line =
      L"\"" + tarvek + L"\" wait " + kMutexName + L" " + kCloseMessageName + L" \"" + aSetup + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(tarvek.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  THandle process(pi.hProcess), thread(pi.hThread);  // Tarvek runs on; nothing here waits for it
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE aInstance, HINSTANCE, PWSTR, int aShow) {
  // 1. The mutex, owned from the start until the process ends: while it is
  //    held, Tarvek waits.
  THandle mutex(CreateMutexW(nullptr, TRUE, kMutexName));
  if (!mutex) return 1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Not ours yet. Tarvek, relaunching Velmora after an update, lets go of
    // it a moment after starting it; another Velmora that runs on does not.
    DWORD wait = WaitForSingleObject(mutex.get(), 10000);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return 0;
  }

  // 2. The close message and a top-level window to receive it.
  gCloseMessage = RegisterWindowMessageW(kCloseMessageName);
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
  ChangeWindowMessageFilterEx(wnd, gCloseMessage, MSGFLT_ALLOW, nullptr);
  ShowWindow(wnd, aShow);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc == 3 && std::wstring(argv[1]) == L"/update" && !StartUpdate(argv[2]))
    MessageBoxW(wnd, L"Tarvek.exe could not be started.", L"Velmora", MB_OK | MB_ICONERROR);
  LocalFree(argv);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Ending releases the mutex too; releasing it here says so.
  ReleaseMutex(mutex.get());
  return 0;
}
