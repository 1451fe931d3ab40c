#pragma once
// Sizes of the window classes are designed at 96 dots per inch and scaled to
// the dpi of the window they appear in.
#include <windows.h>

constexpr int kDesignDpi = 96;
inline int ScaleToDpi(int aValue, UINT aDpi) { return MulDiv(aValue, static_cast<int>(aDpi), kDesignDpi); }

// The dpi of the screen, and of a window, as the system reports them, within
// what Windows offers (96 to 480, 100 % to 500 %). The dpi functions of
// Windows 10 are looked up at run time, so the program still starts on the
// older systems it declares; there the system dpi applies.
UINT SystemDpi();
UINT WindowDpi(HWND aWnd);
// The window's frame around aRect, at aDpi, for the window's own styles.
void AdjustRectForWindowDpi(RECT& aRect, HWND aWnd, UINT aDpi);
