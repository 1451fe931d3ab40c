#pragma once
// The 8-bit and COM string types beside String. Their 8-bit code units map to
// UTF-16 one to one (Latin-1), so that a text reads the same on every machine
// and ordinal order of the bytes is ordinal order of the text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Platform/Rtl/String.h"

// Length-prefixed 8-bit string of at most 255 units, held in place. Longer
// input is cut at 255, as an assignment to such a string does.
class ShortString {
 public:
  static constexpr int32_t MaxLength = 255;

  ShortString() noexcept = default;
  ShortString(const char* s) : ShortString(std::string_view(s)) {}
  ShortString(std::string_view s) noexcept {
    fLength = static_cast<uint8_t>(std::min<size_t>(s.size(), MaxLength));
    if (fLength) std::memcpy(fData, s.data(), fLength);
  }

  // Only the units in use are the value; the bytes behind them are not.
  std::string_view View() const noexcept { return {fData, fLength}; }

 private:
  uint8_t fLength = 0;
  char fData[MaxLength] = {};
};

class AnsiString {
 public:
  AnsiString() = default;
  AnsiString(const char* s) : fText(s) {}

  std::string_view View() const noexcept { return fText; }

 private:
  std::string fText;
};

// The COM string: UTF-16 like String, but a type of its own.
class WideString {
 public:
  WideString() = default;
  WideString(const char16_t* s) : fText(s) {}

  std::u16string_view View() const noexcept { return fText; }

 private:
  String fText;
};
