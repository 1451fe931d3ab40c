#pragma once
// Owners of the window system's handles: windows, GDI objects, screen DCs.
// Kernel handles have theirs in KernelHandle.h.
#include <windows.h>

#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/UniqueHandle.h"

struct TWindowHandleTraits {
  using Type = HWND;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DestroyWindow(h); }
};

template <class T>
struct TGdiHandleTraits {
  using Type = T;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteObject(h); }
};

struct TDCReleaseTraits {  // a screen or window DC from GetDC
  using Type = HDC;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::ReleaseDC(nullptr, h); }
};

using TWindowHandle = TUniqueHandle<TWindowHandleTraits>;
using TFontHandle = TUniqueHandle<TGdiHandleTraits<HFONT>>;
using TBrushHandle = TUniqueHandle<TGdiHandleTraits<HBRUSH>>;
using TGdiObjectHandle = TUniqueHandle<TGdiHandleTraits<HGDIOBJ>>;
using TScreenDC = TUniqueHandle<TDCReleaseTraits>;
