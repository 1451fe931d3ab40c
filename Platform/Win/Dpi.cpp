/*
 * Finds the dpi that sizes are scaled by and the frame that goes around a client area. Newer
 * user32 functions are looked up once, on first use, and kept in static locals; where one is
 * absent, an older call answers instead.
 */
#include "Platform/Win/Dpi.h"

#include "Platform/Win/Handles.h"
#include "Platform/Win/SystemFunction.h"

namespace {

constexpr UINT kLeastDpi = 96, kMostDpi = 480;
// 72 gives 96, 144 stays, 600 gives 480.
UINT Supported(UINT aDpi) { return aDpi < kLeastDpi ? kLeastDpi : aDpi > kMostDpi ? kMostDpi : aDpi; }

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

}  // namespace

UINT SystemDpi() {
  static const GetDpiForSystemFn getDpiForSystem = User32Function<GetDpiForSystemFn>("GetDpiForSystem");
  if (getDpiForSystem) return Supported(getDpiForSystem());
  TScreenDC dc(GetDC(nullptr));
  int dpi = dc ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
  // Without a screen DC the design dpi applies, so callers never scale by zero.
  return dpi > 0 ? Supported(static_cast<UINT>(dpi)) : kDesignDpi;
}

UINT WindowDpi(HWND aWnd) {
  static const GetDpiForWindowFn getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  UINT dpi = getDpiForWindow ? getDpiForWindow(aWnd) : 0;
  // GetDpiForWindow returns 0 for an invalid window.
  return dpi ? Supported(dpi) : SystemDpi();
}

void AdjustRectForWindowDpi(RECT& aRect, HWND aWnd, UINT aDpi) {
  static const AdjustWindowRectExForDpiFn adjust =
      User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
  // Styles are read from the live window, so a changed border must be stored there before
  // measuring.
  auto style = static_cast<DWORD>(GetWindowLongW(aWnd, GWL_STYLE));
  auto exStyle = static_cast<DWORD>(GetWindowLongW(aWnd, GWL_EXSTYLE));
  if (adjust)
    adjust(&aRect, style, FALSE, exStyle, aDpi);
  else
    AdjustWindowRectEx(&aRect, style, FALSE, exStyle);
}
