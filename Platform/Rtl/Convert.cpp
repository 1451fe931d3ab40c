/*
 * Parses integers in one pass from left to right: blanks and sign first, then a prefix that
 * selects the hexadecimal or the decimal branch. Both branches build the value in unsigned
 * arithmetic and write aValue only just before returning true.
 */
#include "Platform/Rtl/Convert.h"

#include "Platform/Rtl/SysUtils.h"

namespace {
int HexDigit(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

bool TryStrToInt(std::u16string_view aText, int32_t& aValue) noexcept {
  size_t i = 0, n = aText.size();
  while (i < n && aText[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (aText[i] == u'-' || aText[i] == u'+')) negative = aText[i++] == u'-';
  if (i >= n) return false;

  bool hex = false;
  if (aText[i] == u'$' || aText[i] == u'x' || aText[i] == u'X') {
    hex = true;
    ++i;
  } else if (aText[i] == u'0' && i + 1 < n && (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // A prefix needs at least one digit, so "$" and "0x" fail here.
  if (i >= n) return false;

  if (hex) {
    // Leading zeros count too: "$000000001" has nine digits and fails.
    if (n - i > 8) return false;
    uint32_t bits = 0;
    for (; i < n; ++i) {
      int d = HexDigit(aText[i]);
      if (d < 0) return false;
      bits = bits << 4 | static_cast<uint32_t>(d);
    }
    // The digits spell the 32 bits; a sign negates them modulo 2^32.
    aValue = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }

  // Magnitude up to 2^31 for a negative value, 2^31-1 otherwise; checked
  // after each digit, so 64 bits never overflow.
  const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    // A character below '0' wraps to a huge unsigned number, so one test rejects both sides.
    uint32_t d = static_cast<uint32_t>(aText[i]) - u'0';
    if (d > 9) return false;
    magnitude = magnitude * 10 + d;
    if (magnitude > limit) return false;
  }
  // For "-2147483648" the unsigned negation gives 0x80000000, with no signed overflow.
  aValue = static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(magnitude)
                                         : static_cast<uint32_t>(magnitude));
  return true;
}

void RaiseInvalidInteger(const String& aText) {
  throw EConvertError(u"'%s' is not a valid integer value", {aText});
}
