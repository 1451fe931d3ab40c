#pragma once
// Status texts that screen readers announce: a window marked as a polite live
// region, and the event that tells assistive technology its text changed.
#include <windows.h>

struct IAccPropServices;

// The system's published identities of the accessible-property service and
// of the live-region setting, here so that nothing is linked for them (the
// 64-bit uuid library would bring IID_IAccessible a second time).
inline constexpr GUID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
inline constexpr GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
inline constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};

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
