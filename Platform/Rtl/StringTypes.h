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

  int32_t Length() const noexcept { return fLength; }
  const char* Data() const noexcept { return fData; }
  std::string_view View() const noexcept { return {fData, fLength}; }
  String ToUnicode() const;

  // Only the units in use take part; the bytes behind them are not the value.
  friend bool operator==(const ShortString& a, const ShortString& b) noexcept { return a.View() == b.View(); }

 private:
  uint8_t fLength = 0;
  char fData[MaxLength] = {};
};

class AnsiString {
 public:
  AnsiString() = default;
  AnsiString(const char* s) : fText(s) {}
  AnsiString(std::string s) : fText(std::move(s)) {}

  int32_t Length() const noexcept { return static_cast<int32_t>(fText.size()); }
  const char* Data() const noexcept { return fText.data(); }
  std::string_view View() const noexcept { return fText; }
  String ToUnicode() const;

  friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept { return a.fText == b.fText; }

 private:
  std::string fText;
};

// The COM string: UTF-16 like String, but a type of its own.
class WideString {
 public:
  WideString() = default;
  WideString(const char16_t* s) : fText(s) {}
  WideString(String s) : fText(std::move(s)) {}

  int32_t Length() const noexcept { return static_cast<int32_t>(fText.size()); }
  const char16_t* Data() const noexcept { return fText.data(); }
  std::u16string_view View() const noexcept { return fText; }
  const String& ToUnicode() const noexcept { return fText; }

  friend bool operator==(const WideString& a, const WideString& b) noexcept { return a.fText == b.fText; }

 private:
  String fText;
};

// Latin-1 widening of 8-bit text.
String AnsiToUnicode(std::string_view s);
