// A program that Tarvek updates, built on client/TarvekClient.h as an
// integrator builds one: it lies in its own folder beside its Tarvek.exe,
// holds its mutex, starts Tarvek for an update and closes when Tarvek asks.
//
//   HeaderProgram.exe copy|in-place <mutex> <close message> <report> <setup> [argument ...]
//
// "copy" starts Tarvek as the header does by default, "in-place" with
// TARVEK_START_IN_PLACE. Writes "pid=<Tarvek's process id>" to the file
// <report> once Tarvek runs, or "result=<TarvekResult> error=<system error>".
// Exit codes: 0 closed on the close message, 2 bad arguments, 3 Tarvek not
// started, 4 no close message within a minute, 5 a system call failed.
#include <windows.h>

#include <string>
#include <vector>

#include "client/TarvekClient.h"
#include "tests/support/Paths.h"

namespace {

UINT gCloseMessage = 0;

LRESULT CALLBACK WndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (TarvekIsCloseMessage(gCloseMessage, aMsg)) {
    DestroyWindow(aWnd);
    return 0;
  }
  if (aMsg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
}

void Report(const wchar_t* aPath, const std::string& aText) {
  WriteFileBytes(reinterpret_cast<const Char*>(aPath), aText, IfExists::Replace);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 6) return 2;
  const std::wstring how = argv[1];
  if (how != L"copy" && how != L"in-place") return 2;
  tarvek::SingleInstance instance(argv[2], 0);
  if (!instance) return 5;
  gCloseMessage = TarvekRegisterCloseMessage(argv[3]);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.lpszClassName = L"HeaderProgram";
  if (!RegisterClassExW(&wc) || gCloseMessage == 0) return 5;
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"Header program", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
  if (!wnd || TarvekAllowCloseMessage(wnd, gCloseMessage) != TARVEK_OK) return 5;

  // Tarvek.exe beside this program, as the header finds it.
  TarvekLaunch launch{};
  launch.mode = TARVEK_RUN_SETUP;
  launch.mutexName = argv[2];
  launch.closeMessageName = argv[3];
  launch.target = argv[5];
  launch.flags = how == L"copy" ? 0 : TARVEK_START_IN_PLACE;
  const std::vector<std::wstring> arguments(argv + 6, argv + argc);
  HANDLE tarvek = nullptr;
  TarvekFault fault{};
  TarvekResult r = tarvek::Start(launch, arguments, &tarvek, &fault);
  if (r != TARVEK_OK) {
    Report(argv[4], "result=" + std::to_string(r) + " error=" + std::to_string(fault.systemError));
    return 3;
  }
  Report(argv[4], "pid=" + std::to_string(GetProcessId(tarvek)));
  CloseHandle(tarvek);

  SetTimer(wnd, 1, 60000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) return 4;
    DispatchMessageW(&msg);
  }
  return 0;  // the instance lets go of the mutex as it ends
}
