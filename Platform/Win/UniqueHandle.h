#pragma once
// One move-only owner per kind of system handle. Each kind names its invalid
// value and how it is closed, so a handle is closed exactly once and never a
// value that was not a handle. Free of <windows.h>: a kind whose close is
// defined out of line keeps the headers that hold it free of it too.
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
  // For a call that writes a new handle into a pointer it is given: the old
  // one is closed first.
  Type* Put() noexcept {
    Reset();
    return &fHandle;
  }

 private:
  Type fHandle = Traits::Invalid();
};
