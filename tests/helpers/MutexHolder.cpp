// Holds a named mutex for a test.
//
//   MutexHolder.exe <mutex name> <ready event> <go event> release|die
//
// Creates (or opens) the mutex and waits until it owns it, then sets the
// manual-reset event <ready event> ("I own it now") and prints "ready", for a
// script, which cannot wait on an event. It then waits for the
// event <go event> and either releases the mutex and stays alive (release)
// until it is killed or a minute has passed, or ends at once without
// releasing it, which leaves the mutex abandoned (die). Both events are
// created if they do not exist yet, so the order of starting does not matter.
// Exit codes: 0 done, 2 bad arguments, 3 a system call failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Platform/Win/KernelHandle.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  std::wstring mode = argv[4];
  if (mode != L"release" && mode != L"die") return 2;
  TKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, argv[2]));
  TKernelHandle go(CreateEventW(nullptr, TRUE, FALSE, argv[3]));
  TKernelHandle mutex(CreateMutexW(nullptr, FALSE, argv[1]));
  if (!ready || !go || !mutex) return 3;
  DWORD w = WaitForSingleObject(mutex.Get(), INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) return 3;
  if (!SetEvent(ready.Get())) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  if (WaitForSingleObject(go.Get(), INFINITE) != WAIT_OBJECT_0) return 3;
  if (mode == L"die") ExitProcess(0);  // still owning the mutex
  if (!ReleaseMutex(mutex.Get())) return 3;
  Sleep(60000);
  return 0;
}
