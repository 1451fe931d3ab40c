#include "Platform/Win/WindowWatch.h"

#include <algorithm>
#include <vector>

#include "Platform/Win/OSError.h"

namespace {

// The windows of this thread that DestroyWindow has begun with. A handle
// leaves the list once it names no window any more, or when a new window
// takes it, so a later window with the same value is not taken for dying.
struct TThreadWatch {
  HHOOK hook = nullptr;
  std::vector<HWND> dying;
  TThreadWatch() = default;
  TThreadWatch(const TThreadWatch&) = delete;
  TThreadWatch& operator=(const TThreadWatch&) = delete;
  ~TThreadWatch() {
    if (hook) UnhookWindowsHookEx(hook);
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

}  // namespace

void WatchThreadWindows() {
  if (tWatch.hook) return;
  tWatch.hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  if (!tWatch.hook) RaiseLastOSError();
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
