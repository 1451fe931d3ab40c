#pragma once
// Status texts that screen readers announce: a window marked as a polite live
// region, and the event that tells assistive technology its text changed.
#include <windows.h>

struct IAccPropServices;

// aWnd marked as a polite live region through the system's accessible-property
// service, where the system offers it. The mark keeps COM on this thread and
// the service while it lives; let go on the same thread while the window is
// still there, it clears the window's property and leaves the thread's COM as
// it found it. Where the system offers no such service the mark is empty, and
// COM is left as it was at once.
class TLiveRegionMark {
 public:
  TLiveRegionMark() noexcept = default;
  explicit TLiveRegionMark(HWND aWnd);
  TLiveRegionMark(TLiveRegionMark&& a) noexcept;
  TLiveRegionMark& operator=(TLiveRegionMark&& a) noexcept;
  TLiveRegionMark(const TLiveRegionMark&) = delete;
  TLiveRegionMark& operator=(const TLiveRegionMark&) = delete;
  ~TLiveRegionMark() { Clear(); }
  explicit operator bool() const noexcept { return fServices != nullptr; }

 private:
  void Clear() noexcept;
  HWND fWnd = nullptr;
  IAccPropServices* fServices = nullptr;
  void(WINAPI* fLeaveCom)() = nullptr;  // CoUninitialize, once our CoInitializeEx succeeded
};

// Raises the live-region event for aWnd's client area, once: its text changed.
void AnnounceLiveRegionChange(HWND aWnd);
