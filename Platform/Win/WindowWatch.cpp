#include "Platform/Win/WindowWatch.h"

#include <algorithm>
#include <vector>

#include "Platform/Win/OSError.h"

namespace {

#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

// The windows of this thread that DestroyWindow has begun with. A handle
// leaves the list once it names no window any more, or when a new window
// takes it, so a later window with the same value is not taken for dying.
struct TThreadWatch {
  HHOOK creations = nullptr;
  HHOOK queue = nullptr;
  std::vector<HWND> dying;
  TThreadWatch() = default;
  TThreadWatch(const TThreadWatch&) = delete;
  TThreadWatch& operator=(const TThreadWatch&) = delete;
  ~TThreadWatch() {
    if (queue) UnhookWindowsHookEx(queue);
    if (creations) UnhookWindowsHookEx(creations);
  }
};
thread_local TThreadWatch tWatch;

void Forget(HWND aWnd) { std::erase(tWatch.dying, aWnd); }

// Called by DestroyWindow before anything is destroyed, on the window's own
// thread; no other process can bring it about without destroying the window.
LRESULT CALLBACK CbtHook(int aCode, WPARAM aWParam, LPARAM aLParam) {
  LRESULT refused = CallNextHookEx(nullptr, aCode, aWParam, aLParam);
  auto wnd = reinterpret_cast<HWND>(aWParam);
  if (aCode == HCBT_CREATEWND) {
    Forget(wnd);
  } else if (aCode == HCBT_DESTROYWND && !refused) {
    std::erase_if(tWatch.dying, [](HWND h) { return !IsWindow(h); });
    tWatch.dying.push_back(wnd);
  }
  return refused;
}

// Every message loop of the thread comes here, modal ones included (message
// boxes, menus, moving the window).
LRESULT CALLBACK QueueHook(int aCode, WPARAM aWParam, LPARAM aLParam) {
  if (aCode == HC_ACTION) {
    auto* m = reinterpret_cast<MSG*>(aLParam);
    if (m->message == WM_DESTROY || m->message == WM_NCDESTROY || m->message == WM_DPICHANGED) {
      m->message = WM_NULL;
      m->wParam = 0;
      m->lParam = 0;  // any number the sender chose
    }
  }
  return CallNextHookEx(nullptr, aCode, aWParam, aLParam);
}

HHOOK ThreadHook(int aKind, HOOKPROC aProc) {
  HHOOK h = SetWindowsHookExW(aKind, aProc, nullptr, GetCurrentThreadId());
  if (!h) RaiseLastOSError();
  return h;
}

}  // namespace

void WatchThreadWindows() {
  TThreadWatch& watch = tWatch;
  if (!watch.creations) watch.creations = ThreadHook(WH_CBT, CbtHook);
  if (!watch.queue) watch.queue = ThreadHook(WH_GETMESSAGE, QueueHook);
}

bool WindowBeingDestroyed(HWND aWnd) {
  const std::vector<HWND>& dying = tWatch.dying;
  if (dying.empty()) return false;
  // A child goes with its parent, an owned window with its owner. The depth
  // limit only ends a loop that a broken chain would make.
  HWND h = aWnd;
  for (int depth = 0; h && depth < 64; ++depth) {
    if (std::find(dying.begin(), dying.end(), h) != dying.end()) return true;
    h = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0 ? GetAncestor(h, GA_PARENT) : GetWindow(h, GW_OWNER);
  }
  return false;
}
