/*
 * A thread looks through the top-level windows about every 10 ms, answers this process's visible
 * dialog boxes with OK and a close, and counts them until the destructor stops it.
 */
#include "tests/support/Dialogs.h"

#include <windows.h>

namespace {
BOOL CALLBACK CloseOwnDialog(HWND aWnd, LPARAM aCount) {
  DWORD pid = 0;
  GetWindowThreadProcessId(aWnd, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(aWnd)) return TRUE;
  wchar_t cls[16];
  if (GetClassNameW(aWnd, cls, 16) && lstrcmpW(cls, L"#32770") == 0) {
    PostMessageW(aWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    PostMessageW(aWnd, WM_CLOSE, 0, 0);
    ++*reinterpret_cast<int*>(aCount);
  }
  return TRUE;
}
}  // namespace

// The thread starts here, so fStop and fDismissed must stay declared before fThread.
DialogDismisser::DialogDismisser() : fThread([this] { Run(); }) {}

DialogDismisser::~DialogDismisser() {
  fStop = true;
  fThread.join();
}

void DialogDismisser::Run() {
  while (!fStop) {
    int closed = 0;
    EnumWindows(CloseOwnDialog, reinterpret_cast<LPARAM>(&closed));
    if (closed) fDismissed += closed;
    Sleep(10);
  }
}
