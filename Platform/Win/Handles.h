#pragma once
// One move-only owner per kind of system handle. Each kind names its invalid
// value and how it is closed, so a handle is closed exactly once and never a
// value that was not a handle.
#include <windows.h>

#include <utility>

template <class Traits>
class TUniqueHandle {
 public:
  using Type = typename Traits::Type;

  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(Type aHandle) noexcept : fHandle(aHandle) {}
  TUniqueHandle(TUniqueHandle&& a) noexcept : fHandle(a.Release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& a) noexcept {
    if (this != &a) Reset(a.Release());
    return *this;
  }
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  ~TUniqueHandle() { Reset(); }

  Type Get() const noexcept { return fHandle; }
  bool Valid() const noexcept { return fHandle != Traits::Invalid(); }
  explicit operator bool() const noexcept { return Valid(); }

  // Gives up ownership without closing.
  Type Release() noexcept { return std::exchange(fHandle, Traits::Invalid()); }
  void Reset(Type aHandle = Traits::Invalid()) noexcept {
    Type old = std::exchange(fHandle, aHandle);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

 private:
  Type fHandle = Traits::Invalid();
};

struct TKernelHandleTraits {  // processes, threads, mutexes, events
  using Type = HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct TFileHandleTraits {  // CreateFile reports failure as INVALID_HANDLE_VALUE, not null
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};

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

using TKernelHandle = TUniqueHandle<TKernelHandleTraits>;
using TFileHandle = TUniqueHandle<TFileHandleTraits>;
using TWindowHandle = TUniqueHandle<TWindowHandleTraits>;
using TFontHandle = TUniqueHandle<TGdiHandleTraits<HFONT>>;
using TBrushHandle = TUniqueHandle<TGdiHandleTraits<HBRUSH>>;
using TGdiObjectHandle = TUniqueHandle<TGdiHandleTraits<HGDIOBJ>>;
using TScreenDC = TUniqueHandle<TDCReleaseTraits>;
