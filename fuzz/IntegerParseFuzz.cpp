// The integer parsing against a plain model of its rules, and the round trip
// of every accepted value through its decimal text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "InHouse/Units.h"
#include "Platform/Rtl/Convert.h"

namespace {
// The rules, written out the long way with 64-bit arithmetic.
bool Model(const String& s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  String rest = s.substr(i);
  if (rest.empty()) return false;
  int base = 10;
  if (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X') {
    base = 16;
    rest = rest.substr(1);
  } else if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
    base = 16;
    rest = rest.substr(2);
  }
  if (rest.empty() || (base == 16 && rest.size() > 8)) return false;
  int64_t v = 0;
  for (char16_t c : rest) {
    int d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    v = v * base + d;
    if (base == 10 && v > 2147483648LL) return false;
  }
  if (base == 16) {
    uint32_t bits = static_cast<uint32_t>(v);
    out = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

void Check(const String& text) {
  int32_t expected = 0;
  bool modelAccepts = Model(text, expected);
  int32_t got = 0x5A5A5A5A;
  bool accepted = TryStrToInt(text, got);
  if (accepted != modelAccepts) std::abort();
  if (!accepted) {
    if (got != 0x5A5A5A5A) std::abort();  // the destination stays as it was
    return;
  }
  if (got != expected) std::abort();
  int32_t back = 0;
  if (!TryStrToInt(IntToStr(got), back) || back != got) std::abort();
  // The registered converter agrees, and reports failures as EConvertError.
  int32_t viaConverter = 0;
  GetFromStringConverter(TypeInfo<int32_t>())(&viaConverter, text);
  if (viaConverter != got) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeUnits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes as code units one to one, and pairs of bytes as UTF-16 code units.
  String narrow(data, data + size);
  Check(narrow);
  String wide(size / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  Check(wide);
  return 0;
}
