#pragma once
// An array of the largest length, for the checks at that limit.
#include <cstdint>

#include "Platform/Rtl/TArray.h"

// An item with nothing to initialise: a huge array of it takes address space
// but hardly any memory, since its pages are never written.
struct TUntouchedByte {
  TUntouchedByte() {}
  explicit TUntouchedByte(char aValue) : Value(aValue) {}
  char Value;
};

// INT32_MAX items, or none where a process has no room for them (32 bits).
inline TArray<TUntouchedByte> LargestArray() {
  try {
    return TArray<TUntouchedByte>::Create(INT32_MAX);
  } catch (const EOutOfMemory&) {
    return {};
  }
}
