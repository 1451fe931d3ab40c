// The converter registry, the integer pair, lookup3 and the ready-made functions.
#include <gtest/gtest.h>

#include <cstring>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "Platform/Rtl/Convert.h"

namespace {

// Checks text conversion of int32_t both ways, the registry that finds converters by type handle,
// the type handles themselves, the lookup3 hash and the ready-made comparison functions.
// ParseInteger and IntegerText look the converter up on each call, so the integer tests cover the
// lookup as well as the conversion. The registry is shared by the whole process: these tests count
// on the int32_t pair being registered already, and the test that adds a pair takes it out again.
int32_t ParseInteger(const String& s) {
  int32_t v = 12345;
  GetFromStringConverter(TypeInfo<int32_t>())(&v, s);
  return v;
}

String IntegerText(int32_t v) { return GetToStringConverter(TypeInfo<int32_t>())(&v); }

struct AcceptedCase {
  const char16_t* text;
  int32_t value;
};

TEST(IntegerConverter, AcceptsTheDocumentedForms) {
  // Hexadecimal digits fill the 32 bits as they stand, so $FFFFFFFF gives -1 and $80000000 gives
  // INT32_MIN, although decimal 2147483648 is out of range. A sign before the prefix is applied to
  // the value: -$10 is -16. Blanks may lead the text but not follow it.
  const AcceptedCase cases[] = {
      {u"0", 0},
      {u"42", 42},
      {u" 42", 42},
      {u"   7", 7},
      {u"-7", -7},
      {u"+7", 7},
      {u"007", 7},
      {u"2147483647", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"$1F", 31},
      {u"0x1F", 31},
      {u"0X1f", 31},
      {u"x1F", 31},
      {u"X1F", 31},
      {u"$FFFFFFFF", -1},
      {u"$80000000", INT32_MIN},
      {u"$7fffffff", INT32_MAX},
      {u"$00000001", 1},
      {u"-$10", -16},
      {u" -0x10", -16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.value) << StringToUtf8(c.text);
    int32_t v = 0;
    // The converter reports failure by raising and TryStrToInt by its result; both must accept the
    // same forms with the same values.
    EXPECT_TRUE(TryStrToInt(c.text, v)) << StringToUtf8(c.text);
    EXPECT_EQ(v, c.value) << StringToUtf8(c.text);
  }
}

TEST(IntegerConverter, RejectsEverythingElseAndKeepsTheDestination) {
  const char16_t* const cases[] = {u"",     u" ",     u"-",          u"+",           u"12a",
                                   u"42 ",  u"4 2",   u"2147483648", u"-2147483649", u"99999999999",
                                   u"$",    u"0x",    u"x",          u"$123456789",  u"$G",
                                   u"0x1G", u"--1",   u"+-1",        u"\t42",        u"1.0",
                                   u"1e3",  u"0b101", u"$ 1",        u"- 1",         u"\uFF11"};
  for (const char16_t* text : cases) {
    // The starting value is one that no case spells, so a converter that wrote part of a number
    // before raising would show up below.
    int32_t v = 12345;
    try {
      GetFromStringConverter(TypeInfo<int32_t>())(&v, text);
      ADD_FAILURE() << "accepted " << StringToUtf8(text);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), u"'" + String(text) + u"' is not a valid integer value");
    }
    EXPECT_EQ(v, 12345) << StringToUtf8(text);
  }
  // An embedded U+0000 is a character of the text, not its end.
  int32_t v = 5;
  // The length 3 is passed explicitly, as a view made from the bare literal would end at the
  // U+0000 and read a valid 4. The literal is split because \02 would be taken as one octal
  // escape.
  EXPECT_FALSE(TryStrToInt(std::u16string_view(u"4\0"
                                               u"2",
                                               3),
                           v));
  EXPECT_EQ(v, 5);
}

TEST(IntegerConverter, WritesPlainDecimal) {
  EXPECT_EQ(IntegerText(0), u"0");
  EXPECT_EQ(IntegerText(-1), u"-1");
  EXPECT_EQ(IntegerText(1000000), u"1000000");
  // INT32_MIN has no positive counterpart in 32 bits, so a writer that negated first and then
  // wrote the digits would overflow here.
  EXPECT_EQ(IntegerText(INT32_MIN), u"-2147483648");
  EXPECT_EQ(IntegerText(INT32_MAX), u"2147483647");
}

TEST(StringConverterRegistry, UnknownTypeIsNamedInTheMessage) {
  struct Case {
    PTypeInfo type;
    const char16_t* message;
  };
  // The String row holds only while no pair for String is registered, so a test that registers one
  // has to remove it afterwards.
  const Case cases[] = {
      {TypeInfo<double>(), u"No string converter for type \"Double\""},
      {TypeInfo<int64_t>(), u"No string converter for type \"Int64\""},
      {TypeInfo<String>(), u"No string converter for type \"String\""},
  };
  for (const auto& c : cases) {
    try {
      // The lookup itself raises; no converter is returned, let alone called.
      GetToStringConverter(c.type);
      ADD_FAILURE() << StringToUtf8(c.message);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    try {
      GetFromStringConverter(c.type);
      ADD_FAILURE() << StringToUtf8(c.message);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// A type used by this registration test alone, so its pair cannot collide with one already
// present. TypeName is the text its handle reports as Name.
struct TRegisteredOnce {
  int32_t v;
  static constexpr const char* TypeName = "TRegisteredOnce";
};
// The two writers ignore the value and answer differently, which shows which registration is in
// force.
String FirstToString(const void*) { return u"first"; }
String SecondToString(const void*) { return u"second"; }
void NoFromString(void*, const String&) {}

TEST(StringConverterRegistry, SecondRegistrationIsRefusedAndTheFirstStays) {
  PTypeInfo t = TypeInfo<TRegisteredOnce>();
  RegisterStringConverter(t, FirstToString, NoFromString);
  try {
    RegisterStringConverter(t, SecondToString, NoFromString);
    ADD_FAILURE() << "second registration accepted";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Duplicates not allowed");
  }
  TRegisteredOnce r{1};
  EXPECT_EQ(GetToStringConverter(t)(&r), u"first");
  // Without the removal a repeated run in the same process would already fail at the first
  // registration.
  StringConverters->Remove(t);
}

TEST(TypeIdentity, OneHandlePerTypeWithThePlatformNames) {
  // Const and reference are stripped before the handle is chosen, so both spellings of the type
  // share one registry key.
  EXPECT_EQ(TypeInfo<int32_t>(), TypeInfo<const int32_t&>());
  EXPECT_NE(TypeInfo<int32_t>(), TypeInfo<uint32_t>());
  EXPECT_EQ(TypeInfo<int32_t>()->Name, u"Integer");
  EXPECT_EQ(TypeInfo<bool>()->Name, u"Boolean");
  EXPECT_EQ(TypeInfo<char16_t>()->Name, u"Char");
  EXPECT_EQ(TypeInfo<ShortString>()->Name, u"ShortString");
  EXPECT_EQ(TypeInfo<TRegisteredOnce>()->Name, u"TRegisteredOnce");
  EXPECT_EQ(TypeInfo<int32_t>()->Kind, tkInteger);
  EXPECT_EQ(TypeInfo<double>()->Kind, tkFloat);
  EXPECT_EQ(TypeInfo<TRegisteredOnce>()->Kind, tkRecord);
}

// Published values of lookup3's own self-test.
TEST(Lookup3, PublishedValues) {
  EXPECT_EQ(hashlittle("", 0, 0), 0xDEADBEEFu);
  // An empty key skips the mixing, so the result is 0xDEADBEEF plus the seed: twice 0xDEADBEEF,
  // cut to 32 bits, is 0xBD5B7DDE.
  EXPECT_EQ(hashlittle("", 0, 0xDEADBEEFu), 0xBD5B7DDEu);
  const char* text = "Four score and seven years ago";
  ASSERT_EQ(std::strlen(text), 30u);
  EXPECT_EQ(hashlittle(text, 30, 0), 0x17770551u);
  EXPECT_EQ(hashlittle(text, 30, 1), 0xCD628161u);
}

// Lengths at the edges of the 12-byte blocks: every byte counts, none past
// the end is read (ASan watches the exact-size copies), and the alignment of
// the key does not matter.
TEST(Lookup3, EveryByteCountsAtBlockEdges) {
  const char source[] = "abcdefghijklmnopqrstuvwxyz";
  for (size_t length : {1u, 4u, 11u, 12u, 13u, 24u, 25u}) {
    std::vector<uint8_t> key(source, source + length);
    uint32_t base = hashlittle(key.data(), length, 0);
    for (size_t i = 0; i < length; ++i) {
      key[i] ^= 0x01;
      EXPECT_NE(hashlittle(key.data(), length, 0), base) << "length " << length << " byte " << i;
      // Flips the bit back, so each round differs from the base in a single byte.
      key[i] ^= 0x01;
    }
    // One spare byte in front moves the key to an odd address while its content stays the same.
    std::vector<uint8_t> shifted(length + 1);
    std::memcpy(shifted.data() + 1, key.data(), length);
    EXPECT_EQ(hashlittle(shifted.data() + 1, length, 0), base) << length;
    EXPECT_NE(hashlittle(key.data(), length, 1), base) << length;
    if (length > 1) {
      EXPECT_NE(hashlittle(key.data(), length - 1, 0), base) << length;
    }
  }
}

TEST(ReadyMadeFunctions, IntegerHashIsLookup3OfTheFourBytes) {
  for (int32_t v : {0, 1, -1, 0x12345678, INT32_MIN}) {
    // The bytes are laid out low byte first, whatever the host's order: 0x12345678 becomes 78 56
    // 34 12.
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    EXPECT_EQ(IntegerHash(v), static_cast<int32_t>(hashlittle(bytes, 4, 0))) << v;
  }
  EXPECT_NE(IntegerHash(1), IntegerHash(2));
}

TEST(ReadyMadeFunctions, CaseInsensitiveComparisonFoldsOnlyAToZ) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t expected;
  };
  // The result is the difference of the first two folded characters that differ, or else of the
  // lengths: "abcd" against "AB" gives 4 - 2 = 2. The bracket and at-sign rows differ only by
  // 0x20, so folding that dropped this bit without a range check would call them equal.
  const Case cases[] = {
      {u"abc", u"ABD", 'C' - 'D'},
      {u"Abc", u"aBC", 0},
      {u"", u"", 0},
      {u"ab", u"ABC", -1},
      {u"abcd", u"AB", 2},
      {u"\u00E4", u"\u00C4", 0xE4 - 0xC4},  // a with diaeresis is not folded
      {u"[", u"{", '[' - '{'},              // nor the characters beside the letters
      {u"z", u"Z", 0},
      {u"@", u"`", '@' - '`'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringCompareIgnoreCase(c.a, c.b), c.expected) << StringToUtf8(c.a) << " " << StringToUtf8(c.b);
    EXPECT_EQ(StringEqualsIgnoreCase(c.a, c.b), c.expected == 0) << StringToUtf8(c.a);
  }
  EXPECT_TRUE(StringEquals(u"abc", u"abc"));
  EXPECT_FALSE(StringEquals(u"abc", u"ABC"));
  EXPECT_FALSE(StringEquals(u"abc", u"abcd"));
}

TEST(ReadyMadeFunctions, IntegerAndDateComparisons) {
  EXPECT_EQ(IntegerCompare(1, 2), -1);
  EXPECT_EQ(IntegerCompare(2, 1), 1);
  // Comparing by subtraction would wrap here: INT32_MIN - INT32_MAX comes to 1 in 32 bits, the
  // wrong sign.
  EXPECT_EQ(IntegerCompare(INT32_MIN, INT32_MAX), -1);
  EXPECT_EQ(IntegerCompareDescending(1, 2), 1);
  EXPECT_EQ(IntegerCompareDescending(INT32_MAX, INT32_MIN), -1);
  EXPECT_EQ(IntegerCompare(5, 5), 0);
  EXPECT_EQ(IntegerCompareDescending(5, 5), 0);

  struct Case {
    TDateTime a, b;
    int32_t expected;
  };
  // Only the whole day counts, cut toward zero: -1.5 and -1.2 are both day -1 and equal, while
  // -2.5 is day -2 and therefore earlier.
  const Case cases[] = {
      {2.1, 2.9, 0},   {2.9, 2.1, 0},   {2.9, 3.0, -1},
      {3.0, 2.9, 1},   {-0.5, 0.5, 0},  // both truncate to day 0
      {-1.5, -1.2, 0}, {-1.5, -2.5, 1}, {45000.25, 45001.0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateCompare(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(DateCompareDescending(c.a, c.b), -c.expected) << c.a << " " << c.b;
  }
}

}  // namespace
