// The in-context half of the live-region listener: the system calls it on the
// thread that raises the event, inside NotifyWinEvent, in the raising process
// (which loads this library for it). It reads the window's text there, so the
// text is the one in place when the event was raised, and holds that thread
// until the listener has taken the record (and read what else it reads).
#include "tests/support/LiveRegionHook.h"

namespace {
constexpr UINT kHoldMs = 10000;  // a listener that hangs does not hang the program for ever
}

extern "C" __declspec(dllexport) void CALLBACK
    LiveRegionEventInContext(HWINEVENTHOOK aHook, DWORD, HWND aWnd, LONG aObject, LONG aChild, DWORD, DWORD) {
  wchar_t title[17];
  LiveRegionListenerTitle(aHook, title);
  HWND listener = FindWindowExW(HWND_MESSAGE, nullptr, kLiveRegionListenerClass, title);
  if (!listener) return;
  const int length = GetWindowTextLengthW(aWnd);
  const SIZE_T size = sizeof(LiveRegionRecord) + (static_cast<SIZE_T>(length) + 1) * sizeof(wchar_t);
  auto* record = static_cast<LiveRegionRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!record) return;
  auto* text = reinterpret_cast<wchar_t*>(record + 1);
  record->pid = GetCurrentProcessId();
  record->textLength = static_cast<uint32_t>(GetWindowTextW(aWnd, text, length + 1));
  record->window = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(aWnd));
  record->object = aObject;
  record->child = aChild;
  COPYDATASTRUCT data{kLiveRegionRecordTag,
                      static_cast<DWORD>(sizeof(LiveRegionRecord) + record->textLength * sizeof(wchar_t)),
                      record};
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(listener, WM_COPYDATA, reinterpret_cast<WPARAM>(aWnd), reinterpret_cast<LPARAM>(&data),
                      SMTO_NORMAL | SMTO_ABORTIFHUNG, kHoldMs, &answer);
  HeapFree(GetProcessHeap(), 0, record);
}
