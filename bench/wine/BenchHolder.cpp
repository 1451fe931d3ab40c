// The updated program of the hand-over figure: it holds the named mutex until
// told to end, stamps the clock just before it exits and dies holding the
// mutex, which the system then hands on as abandoned.
//
// Usage: BenchHolder.exe MutexName StampFile ReadyEvent GoEvent [CloseMessageName]
// It ends when GoEvent is set or, with CloseMessageName, when that registered
// message reaches its (hidden, top-level) window, as a real updated program does.
#include <windows.h>

#include <string>

#include "Platform/Win/KernelHandle.h"
#include "bench/wine/BenchStamp.h"

namespace {

TFileHandle gStampFile;
UINT gCloseMessage = 0;

[[noreturn]] void EndNow() {
  // The file is open already, so only the write lies between stamp and exit.
  std::string text = StampText(QpcNow());
  DWORD written = 0;
  BOOL ok = WriteFile(gStampFile.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ExitProcess(ok && written == text.size() ? 0 : 5);
}

LRESULT CALLBACK WndProc(HWND aWnd, UINT aMsg, WPARAM aW, LPARAM aL) {
  if (gCloseMessage && aMsg == gCloseMessage) EndNow();
  return DefWindowProcW(aWnd, aMsg, aW, aL);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 && argc != 6) return 1;
  TKernelHandle mutex(CreateMutexW(nullptr, TRUE, argv[1]));
  if (!mutex) return 2;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 2;  // someone else may own it

  gStampFile.Reset(CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!gStampFile) return 3;
  TKernelHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]));
  TKernelHandle go(OpenEventW(SYNCHRONIZE, FALSE, argv[4]));
  if (!ready || !go) return 4;

  if (argc == 6) {
    gCloseMessage = RegisterWindowMessageW(argv[5]);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarvekBenchHolder";
    if (!gCloseMessage || !RegisterClassW(&wc)) return 4;
    if (!CreateWindowExW(0, wc.lpszClassName, L"Bench holder", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                         nullptr, wc.hInstance, nullptr))
      return 4;
  }
  SetEvent(ready.Get());

  for (;;) {
    HANDLE goHandle = go.Get();
    DWORD r = MsgWaitForMultipleObjects(1, &goHandle, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) EndNow();
    if (r != WAIT_OBJECT_0 + 1) return 6;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}
