#pragma once
// The shared dynamic array: a reference-counted buffer. Copies share it and a
// write through any holder is seen by all; a resize of a shared buffer gives
// the resizing holder a copy of its own. Length is the item count; a buffer
// that one holder owns may keep spare room so that growing one item at a time
// is not quadratic.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Platform/Rtl/SysUtils.h"

// The length of an array of aLength items grown by aBy; a length past the
// largest raises ERangeError instead of wrapping round.
inline int32_t GrownLength(int32_t aLength, int32_t aBy) {
  if (aBy > INT32_MAX - aLength) throw ERangeError();
  return aLength + aBy;
}

template <class T>
class TArray {
 public:
  TArray() noexcept = default;
  TArray(std::initializer_list<T> aItems) {
    if (aItems.size() == 0) return;
    fBlock = Allocate(static_cast<int32_t>(aItems.size()));
    int32_t i = 0;
    try {
      for (const T& v : aItems) {
        new (Items(fBlock) + i) T(v);
        ++i;
      }
    } catch (...) {
      Destroy(Items(fBlock), i);
      ::operator delete(fBlock);
      fBlock = nullptr;
      throw;
    }
    fBlock->length = i;
  }
  TArray(const TArray& a) noexcept : fBlock(a.fBlock) {
    if (fBlock) fBlock->refs.fetch_add(1, std::memory_order_relaxed);
  }
  TArray(TArray&& a) noexcept : fBlock(std::exchange(a.fBlock, nullptr)) {}
  TArray& operator=(const TArray& a) noexcept {
    TArray(a).Swap(*this);
    return *this;
  }
  TArray& operator=(TArray&& a) noexcept {
    TArray(std::move(a)).Swap(*this);
    return *this;
  }
  ~TArray() { Release(); }

  // A new array of aLength value-initialised items.
  static TArray Create(int32_t aLength) {
    TArray a;
    a.SetLength(aLength);
    return a;
  }

  int32_t Length() const noexcept { return fBlock ? fBlock->length : 0; }
  int32_t High() const noexcept { return Length() - 1; }
  bool IsEmpty() const noexcept { return Length() == 0; }

  // Unchecked, as the platform's arrays are; callers check what they must.
  T& operator[](int32_t i) const noexcept { return Items(fBlock)[i]; }
  T* Data() const noexcept { return fBlock ? Items(fBlock) : nullptr; }
  T* begin() const noexcept { return Data(); }
  T* end() const noexcept { return Data() + Length(); }

  // The number of holders of the buffer; 0 for an empty array.
  int32_t RefCount() const noexcept { return fBlock ? fBlock->refs.load(std::memory_order_acquire) : 0; }
  // Identity of the buffer, for telling whether two arrays share one.
  const void* Buffer() const noexcept { return fBlock; }

  void SetLength(int32_t aLength) {
    if (aLength < 0) throw ERangeError();
    if (aLength == 0) {
      Release();
      return;
    }
    int32_t old = Length();
    if (fBlock && fBlock->refs.load(std::memory_order_acquire) == 1) {
      if (aLength <= fBlock->capacity) {
        if (aLength > old) {
          ValueInit(Items(fBlock) + old, aLength - old);
        } else {
          Destroy(Items(fBlock) + aLength, old - aLength);
        }
        fBlock->length = aLength;
        return;
      }
      // Grow geometrically only when growing a little; a big resize is exact.
      int64_t grown = static_cast<int64_t>(fBlock->capacity) + fBlock->capacity / 2 + 4;
      // The spare room stops at the largest block, so a length that fits is
      // not refused; a length past it is left to Allocate to refuse.
      int32_t capacity =
          static_cast<int32_t>(std::max<int64_t>(aLength, std::min<int64_t>(grown, kMaxCapacity)));
      Block* b = Allocate(capacity);
      MoveItems(Items(fBlock), Items(b), old);
      ValueInitOrFree(b, old, aLength - old);
      b->length = aLength;
      Destroy(Items(fBlock), old);
      ::operator delete(fBlock);
      fBlock = b;
      return;
    }
    // Absent or shared: a buffer of our own, exactly as long as asked.
    Block* b = Allocate(aLength);
    int32_t keep = std::min(old, aLength);
    int32_t i = 0;
    try {
      for (; i < keep; ++i) new (Items(b) + i) T(Items(fBlock)[i]);
    } catch (...) {
      Destroy(Items(b), i);
      ::operator delete(b);
      throw;
    }
    ValueInitOrFree(b, keep, aLength - keep);
    b->length = aLength;
    Release();
    fBlock = b;
  }

  // The same as SetLength(Length() + 1) followed by a store of aValue, with a
  // short path for a buffer that one holder owns and that has room left.
  void Append(const T& aValue) {
    if (fBlock && fBlock->length < fBlock->capacity && fBlock->refs.load(std::memory_order_acquire) == 1) {
      new (Items(fBlock) + fBlock->length) T(aValue);
      ++fBlock->length;
      return;
    }
    T copy(aValue);  // aValue may be an item of this buffer, which the resize frees
    int32_t n = Length();
    SetLength(GrownLength(n, 1));
    Items(fBlock)[n] = std::move(copy);
  }

  void Swap(TArray& a) noexcept { std::swap(fBlock, a.fBlock); }

 private:
  struct Block {
    std::atomic<int32_t> refs;
    int32_t length;
    int32_t capacity;
  };
  static constexpr size_t kAlign = alignof(T) > alignof(Block) ? alignof(T) : alignof(Block);
  static constexpr size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
  static_assert(kAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  static T* Items(Block* b) noexcept { return reinterpret_cast<T*>(reinterpret_cast<char*>(b) + kHeader); }

  // Items in the largest block, of 2 GiB, which a 32-bit size still holds.
  static constexpr int32_t kMaxCapacity =
      static_cast<int32_t>(std::min<uint64_t>(INT32_MAX, (uint64_t{1} << 31) / sizeof(T)));

  // A block that cannot be had is an Exception, as every failure here is, not
  // a std::bad_alloc that no handler of ours would see.
  static Block* Allocate(int32_t capacity) {
    if (capacity > kMaxCapacity) throw EOutOfMemory();
    void* p;
    try {
      p = ::operator new(kHeader + static_cast<size_t>(capacity) * sizeof(T));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    Block* b = new (p) Block;
    b->refs.store(1, std::memory_order_relaxed);
    b->length = 0;
    b->capacity = capacity;
    return b;
  }
  static void Destroy(T* p, int32_t n) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int32_t i = 0; i < n; ++i) p[i].~T();
    }
  }
  static void ValueInit(T* p, int32_t n) {
    if constexpr (std::is_trivially_default_constructible_v<T>) {
      std::memset(static_cast<void*>(p), 0, static_cast<size_t>(n) * sizeof(T));
    } else {
      int32_t i = 0;
      try {
        for (; i < n; ++i) new (p + i) T();
      } catch (...) {
        Destroy(p, i);
        throw;
      }
    }
  }
  // Value-initialises the tail of a new block; frees the block if that fails.
  static void ValueInitOrFree(Block* b, int32_t from, int32_t n) {
    try {
      ValueInit(Items(b) + from, n);
    } catch (...) {
      Destroy(Items(b), from);
      ::operator delete(b);
      throw;
    }
  }
  static void MoveItems(T* from, T* to, int32_t n) noexcept {
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n > 0)
        std::memcpy(static_cast<void*>(to), static_cast<const void*>(from),
                    static_cast<size_t>(n) * sizeof(T));
    } else {
      static_assert(std::is_nothrow_move_constructible_v<T>);
      for (int32_t i = 0; i < n; ++i) new (to + i) T(std::move(from[i]));
    }
  }
  void Release() noexcept {
    Block* b = std::exchange(fBlock, nullptr);
    if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Destroy(Items(b), b->length);
      b->~Block();
      ::operator delete(b);
    }
  }

  Block* fBlock = nullptr;
};
