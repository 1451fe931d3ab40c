#include "InHouse/Classes/QuorUtil.ComplexTypes.Converters.h"

#include <cmath>
#include <memory>

#include "InHouse/Routines/MClock.h"
#include "Platform/Rtl/Convert.h"

TStringConverterMap* StringConverters = nullptr;

// Empty outside the span between initialisation and finalisation, so they cannot be called before
// or after it.
TEqualityComparison<String> StringEquals;
TEqualityComparison<String> StringEqualsIgnoreCase;
TFunc<int32_t, int32_t> IntegerHash;
TComparison<String> StringCompareIgnoreCase;
TComparison<int32_t> IntegerCompare;
TComparison<int32_t> IntegerCompareDescending;
TComparison<TDateTime> DateCompare;
TComparison<TDateTime> DateCompareDescending;

void RegisterStringConverter(PTypeInfo aType, TToStringConverter aToString,
                             TFromStringConverter aFromString) {
  if (!StringConverters) throw Exception(u"The string converter registry does not exist");
  // The map's Add refuses a present key, so a type can be registered only once.
  StringConverters->Add(aType, TStringConverterInfo{aToString, aFromString});
}

namespace {
TStringConverterInfo FindConverters(PTypeInfo aType) {
  // A missing registry and an unregistered type end in the same exception. aType must not be null,
  // since the message reads its name.
  TStringConverterInfo info{};
  if (StringConverters && StringConverters->TryGetValue(aType, info)) return info;
  throw Exception(u"No string converter for type \"" + aType->Name + u"\"");
}
}  // namespace

TToStringConverter GetToStringConverter(PTypeInfo aType) { return FindConverters(aType).ToString; }
TFromStringConverter GetFromStringConverter(PTypeInfo aType) { return FindConverters(aType).FromString; }

namespace {
// k must stay within 1 to 31: a shift by 32 would be undefined.
inline uint32_t Rot(uint32_t x, int k) noexcept { return (x << k) | (x >> (32 - k)); }

// lookup3's mix: six steps of x -= z, x ^= rot(z, k), z += y, where (x, y, z)
// is (a, b, c), then (b, c, a), then (c, a, b), and so on.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) noexcept {
  uint32_t* const v[3] = {&a, &b, &c};
  int i = 0;
  for (int k : {4, 6, 8, 16, 19, 4}) {
    uint32_t &x = *v[i], &y = *v[(i + 1) % 3], &z = *v[(i + 2) % 3];
    x -= z;
    x ^= Rot(z, k);
    z += y;
    i = (i + 1) % 3;
  }
}

// lookup3's final: seven steps of x ^= y, x -= rot(y, k), where (x, y) is
// (c, b), then (a, c), then (b, a), and so on.
inline void Final(uint32_t& a, uint32_t& b, uint32_t& c) noexcept {
  uint32_t* const v[3] = {&a, &b, &c};
  int i = 2;
  for (int k : {14, 11, 25, 16, 4, 14, 24}) {
    uint32_t &x = *v[i], &y = *v[(i + 2) % 3];
    x ^= y;
    x -= Rot(y, k);
    i = (i + 1) % 3;
  }
}

// Little-endian word from four bytes, whatever the alignment.
inline uint32_t Word(const uint8_t* p) noexcept {
  // Each byte is widened before its shift, so a high bit in p[3] never lands in a signed int.
  // Bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
}  // namespace

uint32_t hashlittle(const void* aKey, size_t aLength, uint32_t aInitval) noexcept {
  const uint8_t* k = static_cast<const uint8_t*>(aKey);
  uint32_t a, b, c;
  a = b = c = 0xDEADBEEFu + static_cast<uint32_t>(aLength) + aInitval;
  // Strictly greater, so a full last block is left for Final: 12 bytes skip the loop, 24 bytes go
  // through it once.
  while (aLength > 12) {
    a += Word(k);
    b += Word(k + 4);
    c += Word(k + 8);
    Mix(a, b, c);
    aLength -= 12;
    k += 12;
  }
  // The last 1 to 12 bytes; only an empty key skips the final mixing.
  if (aLength == 0) return c;
  uint32_t tail[3] = {0, 0, 0};
  // Unfilled bytes stay zero; the length mixed into the start value tells a short key from one
  // padded with zeros. With 5 bytes left, the fifth becomes the low byte of tail[1].
  for (size_t i = 0; i < aLength; ++i) tail[i / 4] |= uint32_t{k[i]} << (8 * (i % 4));
  a += tail[0];
  b += tail[1];
  c += tail[2];
  Final(a, b, c);
  return c;
}

// Folds only a to z, to upper case, so other letters stay case-sensitive. "ab" against "AC" gives
// 66 - 67 = -1.
int32_t CompareTextAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int32_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x -= 32;
    if (y >= u'a' && y <= u'z') y -= 32;
    if (x != y) return x - y;
  }
  // With an equal common part the shorter text comes first: "ab" against "ABC" gives 2 - 3 = -1.
  return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

String IntegerToString(const void* aValue) { return IntToStr(*static_cast<const int32_t*>(aValue)); }

void IntegerFromString(void* aValue, const String& aText) {
  int32_t v;
  // Parsed into a local first, so text that is not a number leaves the caller's value untouched.
  if (!TryStrToInt(aText, v)) RaiseInvalidInteger(aText);
  *static_cast<int32_t*>(aValue) = v;
}

namespace {
// The one object that the eight functions share; it lives as long as any of them.
struct TReadyMadeFunctions {};

template <class... F>
void Release(F&... aFunctions) {
  ((aFunctions = nullptr), ...);
}

int32_t CompareDates(TDateTime a, TDateTime b) {
  // Only the whole day counts: 45000.25 and 45000.75 compare equal.
  if (std::trunc(a) == std::trunc(b)) return 0;
  return a < b ? -1 : 1;
}
}  // namespace

void InitializeQuorUtilComplexTypes() {
  auto holder = std::make_shared<TReadyMadeFunctions>();
  StringConverters = new TStringConverterMap();
  RegisterStringConverter(TypeInfo<int32_t>(), IntegerToString, IntegerFromString);

  StringEquals = [holder](const String& a, const String& b) { return a == b; };
  StringEqualsIgnoreCase = [holder](const String& a, const String& b) {
    return CompareTextAsciiCase(a, b) == 0;
  };
  IntegerHash = [holder](const int32_t& v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Bytes are laid out low to high by shifts, so the hash does not depend on the machine's byte
    // order.
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                              static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    return static_cast<int32_t>(hashlittle(bytes, 4, 0));
  };
  StringCompareIgnoreCase = [holder](const String& a, const String& b) { return CompareTextAsciiCase(a, b); };
  IntegerCompare = [holder](const int32_t& a, const int32_t& b) { return CompareInteger(a, b); };
  IntegerCompareDescending = [holder](const int32_t& a, const int32_t& b) { return -CompareInteger(a, b); };
  DateCompare = [holder](const TDateTime& a, const TDateTime& b) { return CompareDates(a, b); };
  DateCompareDescending = [holder](const TDateTime& a, const TDateTime& b) { return -CompareDates(a, b); };
}

void FinalizeQuorUtilComplexTypes() {
  delete StringConverters;
  StringConverters = nullptr;
  // The holder goes with the last of them.
  Release(StringEquals, StringEqualsIgnoreCase, IntegerHash, StringCompareIgnoreCase, IntegerCompare,
          IntegerCompareDescending, DateCompare, DateCompareDescending);
}
