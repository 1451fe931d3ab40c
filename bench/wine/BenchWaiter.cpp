// The hand-over baseline: waits for the named mutex with WaitForSingleObject
// and starts the setup with CreateProcessW at once; nothing can be quicker.
//
// Usage: BenchWaiter.exe MutexName ReadyEvent|- SetupExe [argument ...]
// ReadyEvent is set just before the wait. The exit code is the setup's.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 1;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, argv[1]);
  if (!mutex) return 2;

  // The same command line that Tarvek gives the setup: every argument quoted.
  std::wstring line = L"\"" + std::wstring(argv[3]) + L"\"";
  for (int i = 4; i < argc; ++i) line += L" \"" + std::wstring(argv[i]) + L"\"";

  if (std::wstring(argv[2]) != L"-") {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!ready) return 2;
    SetEvent(ready);
  }

  DWORD w = WaitForSingleObject(mutex, INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) return 3;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[3], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;

  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) code = 5;
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
