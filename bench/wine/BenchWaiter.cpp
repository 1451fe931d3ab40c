// The hand-over baseline: waits for the named mutex with WaitForSingleObject
// and starts the setup with CreateProcessW at once; nothing can be quicker.
//
// Usage: BenchWaiter.exe MutexName ReadyEvent|- SetupExe [argument ...]
// ReadyEvent is set just before the wait. The exit code is the setup's.
#include <windows.h>

#include <vector>

#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 1;
  TKernelHandle mutex(CreateMutexW(nullptr, FALSE, argv[1]));
  if (!mutex) return 2;

  // The same command line that Tarvek gives the setup: every argument quoted.
  std::vector<String> arguments;
  for (int i = 4; i < argc; ++i) arguments.push_back(FromWStr(argv[i]));
  String line = CommandLineOf(FromWStr(argv[3]), QuotedArguments(arguments));

  if (FromWStr(argv[2]) != u"-") {
    TKernelHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]));
    if (!ready) return 2;
    SetEvent(ready.Get());
  }

  DWORD w = WaitForSingleObject(mutex.Get(), INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) return 3;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[3], reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    return 4;

  TKernelHandle thread(pi.hThread), process(pi.hProcess);
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.Get(), &code)) code = 5;
  return static_cast<int>(code);
}
