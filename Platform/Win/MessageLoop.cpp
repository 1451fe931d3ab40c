// Thread timers and the message pump of a Windows thread.
#include "Platform/Rtl/MessageLoop.h"

#include <windows.h>

#include <map>

#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/Timer.h"
#include "Platform/Win/MessageBox.h"
#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"

namespace {

// Thread timers carry no user data, so each thread maps its timer ids back.
thread_local std::map<UINT_PTR, TTimer*> tTimers;

void CALLBACK TimerProc(HWND, UINT, UINT_PTR aId, DWORD) {
  auto it = tTimers.find(aId);
  if (it != tTimers.end()) it->second->Tick();  // Tick catches everything
}

}  // namespace

uintptr_t TimerBackendStart(TTimer* aTimer, uint32_t aInterval) {
  UINT_PTR id = SetTimer(nullptr, 0, aInterval, TimerProc);
  if (id == 0) RaiseLastOSError();
  tTimers[id] = aTimer;
  return id;
}

void TimerBackendStop(uintptr_t aHandle) {
  KillTimer(nullptr, aHandle);
  tTimers.erase(aHandle);
}

void ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the real loop
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool PumpMessagesUntil(const std::function<bool()>& aDone, uint32_t aTimeoutMs) {
  ULONGLONG deadline = GetTickCount64() + aTimeoutMs;
  for (;;) {
    ProcessMessages();
    if (aDone()) return true;
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    DWORD wait = static_cast<DWORD>(deadline - now);
    if (wait > 5) wait = 5;  // aDone may depend on other threads, not only on messages
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void DefaultCallbackExceptionHandler(std::exception_ptr aError) {
  String text = u"An unexpected error occurred.";
  try {
    std::rethrow_exception(std::move(aError));
  } catch (const Exception& x) {
    text = x.Message();
  } catch (...) {
  }
  // No application object has said its name yet: the system's own caption.
  StyledMessageBox(nullptr, WStr(text), nullptr, MB_OK | MB_ICONSTOP);
}
