#pragma once
// What the in-context half of the live-region listener (LiveRegionHook.dll)
// and the listener share: the record it sends for each event, from inside
// the event, and where it sends it.
#include <windows.h>

#include <cstdint>

// The listener is a message-only window of this class whose title is its
// hook's handle in hexadecimal: each hook's events go to its own listener.
inline constexpr wchar_t kLiveRegionListenerClass[] = L"TarvekTestLiveRegionListener";
inline constexpr char kLiveRegionHookProc[] = "LiveRegionEventInContext";
// WM_COPYDATA's dwData for a record.
inline constexpr ULONG_PTR kLiveRegionRecordTag = 0x4C495645;

// Followed by textLength UTF-16 code units: the window's text, read on the
// raising thread inside the event.
struct LiveRegionRecord {
  uint32_t pid;
  uint32_t textLength;
  uint64_t window;
  int32_t object;
  int32_t child;
};

// The listener's title for aHook: 16 hexadecimal digits and the closing NUL.
inline void LiveRegionListenerTitle(HWINEVENTHOOK aHook, wchar_t (&aTitle)[17]) {
  auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(aHook));
  for (int i = 15; i >= 0; --i, v >>= 4) aTitle[i] = L"0123456789ABCDEF"[v & 0xF];
  aTitle[16] = L'\0';
}
