// Record comparers over the records' own type descriptions.
#include <gtest/gtest.h>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"

namespace {

// Small record shapes, which mostly describe their members through TypeFields, are run through the
// record comparers for equality, hash and order. TryCreate decides from the shape whether a
// comparer can be made, and Create raises where TryCreate refuses. The tests first settle which
// shapes are taken, then check the results, reached by fields or by the record's own operator. The
// last ones enter the field walk directly through derived types and check which comparer TypeUtils
// picks by default.
struct TIntText {
  int32_t a;
  String s;
  static constexpr auto TypeFields() { return TFields<&TIntText::a, &TIntText::s>{}; }
};

// With a short string in place of the UTF-16 text the record can be ordered as well as compared
// for equality. The fields are walked in the listed order, so a outranks s.
struct TIntShort {
  int32_t a;
  ShortString s;
  static constexpr auto TypeFields() { return TFields<&TIntShort::a, &TIntShort::s>{}; }
};

struct TAllTexts {
  uint8_t small;
  ShortString shortText;
  AnsiString ansi;
  WideString wide;
  String text;
  static constexpr auto TypeFields() {
    return TFields<&TAllTexts::small, &TAllTexts::shortText, &TAllTexts::ansi, &TAllTexts::wide,
                   &TAllTexts::text>{};
  }
};

// The integer stands before the double, so that a walk over two values with different a ends
// before it meets the field it cannot handle.
struct TWithFloat {
  int32_t a;
  double d;
  static constexpr auto TypeFields() { return TFields<&TWithFloat::a, &TWithFloat::d>{}; }
};

// Equal when the whole days agree; the hash follows the operator.
struct TFloatWithOperator {
  int32_t a;
  double d;
  static constexpr auto TypeFields() { return TFields<&TFloatWithOperator::a, &TFloatWithOperator::d>{}; }
  friend bool operator==(const TFloatWithOperator& l, const TFloatWithOperator& r) {
    return l.a == r.a && static_cast<int64_t>(l.d) == static_cast<int64_t>(r.d);
  }
  // Cuts d to its whole part as the operator does, so equal values hash alike: {1, 2.1} and {1,
  // 2.9} both give 1 * 31 + 2 = 33.
  int32_t GetHashCode() const { return a * 31 + static_cast<int32_t>(d); }
};

struct TOperatorOnly {
  int32_t a;
  int32_t b;
  friend bool operator==(const TOperatorOnly& l, const TOperatorOnly& r) { return l.a == r.a; }
};

struct TThrowingOperator {
  int32_t a;
  friend bool operator==(const TThrowingOperator&, const TThrowingOperator&) {
    throw Exception(u"operator failed");
  }
  int32_t GetHashCode() const { throw Exception(u"hash failed"); }
};

// An empty field list is still a description: this record is taken for equality and order, while
// TUndescribed, which has no TypeFields, is refused for both.
struct TNoFields {
  static constexpr auto TypeFields() { return TFields<>{}; }
};

struct TUndescribed {
  int32_t a;
};

struct TWithInt64 {
  int64_t a;
  static constexpr auto TypeFields() { return TFields<&TWithInt64::a>{}; }
};

struct TWithChar {
  char16_t c;
  static constexpr auto TypeFields() { return TFields<&TWithChar::c>{}; }
};

// As wide as the uint8_t in TAllTexts, yet refused as a field: the kind of the field decides, not
// its size.
enum TColour : uint8_t { cRed, cBlue };
struct TWithEnum {
  TColour c;
  static constexpr auto TypeFields() { return TFields<&TWithEnum::c>{}; }
};

// TIntShort is taken by itself but not as a field of another record.
struct TNested {
  TIntShort inner;
  static constexpr auto TypeFields() { return TFields<&TNested::inner>{}; }
};

struct TUnsignedFields {
  uint32_t u;
  int16_t s;
  static constexpr auto TypeFields() { return TFields<&TUnsignedFields::u, &TUnsignedFields::s>{}; }
};

template <class T>
bool EqualityMade() {
  IEqualityComparerRef<T> c;
  return TRecordEqualityComparer<T>::TryCreate(c) && c != nullptr;
}
template <class T>
bool OrderMade() {
  IComparerRef<T> c;
  return TRecordComparer<T>::TryCreate(c) && c != nullptr;
}

// Whether the record comparers take T, for equality and for order.
template <class T>
void ExpectShape(const char* aShape, bool aEquality, bool aOrder) {
  EXPECT_EQ(EqualityMade<T>(), aEquality) << aShape;
  EXPECT_EQ(OrderMade<T>(), aOrder) << aShape;
}

// An operator== opens the way for equality only: TFloatWithOperator can be compared but not
// ordered, because order still goes by the fields and meets the double.
TEST(RecordComparers, SupportedAndRefusedShapes) {
  ExpectShape<int32_t>("Integer", false, false);
  ExpectShape<String>("String", false, false);
  ExpectShape<TIntText>("integer + UTF-16 text", true, false);
  ExpectShape<TIntShort>("integer + short string", true, true);
  ExpectShape<TAllTexts>("all text kinds", true, false);
  ExpectShape<TWithFloat>("float field", false, false);
  ExpectShape<TFloatWithOperator>("float field + operator", true, false);
  ExpectShape<TOperatorOnly>("operator, no fields described", true, false);
  ExpectShape<TNoFields>("no fields", true, true);
  ExpectShape<TUndescribed>("fields not described", false, false);
  ExpectShape<TWithInt64>("Int64 field", false, false);
  ExpectShape<TWithChar>("Char field", false, false);
  ExpectShape<TWithEnum>("enumeration field", false, false);
  ExpectShape<TNested>("nested record", false, false);
  ExpectShape<TUnsignedFields>("unsigned and 16-bit integers", true, true);
}

TEST(RecordComparers, RefusalLeavesTheReferenceAndCreateRaises) {
  // Begins with a working comparer rather than null, so that a refusal which cleared or replaced
  // the reference would show.
  IEqualityComparerRef<int32_t> eq = TEqualityComparer<int32_t>::Default();
  auto before = eq.get();
  EXPECT_FALSE(TRecordEqualityComparer<int32_t>::TryCreate(eq));
  EXPECT_EQ(eq.get(), before);
  IComparerRef<TIntText> order;
  EXPECT_FALSE(TRecordComparer<TIntText>::TryCreate(order));
  EXPECT_EQ(order, nullptr);

  // Hands back the message of the exception raised, or a fixed text if there was none, so that a
  // missing exception fails the comparison with a readable result.
  auto message = [](auto f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return String(u"(nothing raised)");
  };
  EXPECT_EQ(message([] { TRecordEqualityComparer<int32_t>::Create(); }),
            u"The record type used is not supported by TRecordEqualityComparer<T>");
  EXPECT_EQ(message([] { TRecordComparer<int32_t>::Create(); }),
            u"The record type used is not supported by TRecordComparer<T>");
  EXPECT_EQ(message([] { TRecordEqualityComparer<TWithFloat>::Create(); }),
            u"The record type used is not supported by TRecordEqualityComparer<T>");
  EXPECT_EQ(message([] { TRecordComparer<TFloatWithOperator>::Create(); }),
            u"The record type used is not supported by TRecordComparer<T>");
}

TEST(RecordComparers, FieldByFieldEqualityComparesTextsNotReferences) {
  auto c = TRecordEqualityComparer<TIntText>::Create();
  String x1(u"x"), x2(u"x");
  struct Case {
    TIntText l, r;
    bool equal;
  };
  // A shared beginning is not enough, as ab and abc differ. The last row differs only behind an
  // embedded NUL, so the comparison must go by the length, 3, and not stop at the NUL.
  const Case cases[] = {
      {{1, x1}, {1, x2}, true},         {{1, u"x"}, {1, u"X"}, false},
      {{1, u"x"}, {2, u"x"}, false},    {{1, u""}, {1, u""}, true},
      {{1, u"ab"}, {1, u"abc"}, false}, {{1, String(u"a\0b", 3)}, {1, String(u"a\0c", 3)}, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c->Equals(k.l, k.r), k.equal) << StringToUtf8(k.l.s) << " " << StringToUtf8(k.r.s);
    if (k.equal) {
      EXPECT_EQ(c->GetHashCode(k.l), c->GetHashCode(k.r));
    }
  }
  // Separate buffers of the same long text hash alike.
  TIntText a{7, String(100, u'q')}, b{7, String(100, u'q')};
  // The hash check below would prove little if both texts shared one buffer, so that is ruled out
  // first.
  ASSERT_NE(a.s.data(), b.s.data());
  EXPECT_EQ(c->GetHashCode(a), c->GetHashCode(b));
  EXPECT_NE(c->GetHashCode(a), c->GetHashCode(TIntText{8, String(100, u'q')}));
}

TEST(RecordComparers, EveryTextKindComparesByItsText) {
  auto c = TRecordEqualityComparer<TAllTexts>::Create();
  TAllTexts base{3, "short", AnsiString("ansi"), WideString(u"wide"), u"text"};
  EXPECT_TRUE(c->Equals(base, TAllTexts{3, "short", AnsiString("ansi"), WideString(u"wide"), u"text"}));
  EXPECT_EQ(c->GetHashCode(base),
            c->GetHashCode(TAllTexts{3, "short", AnsiString("ansi"), WideString(u"wide"), u"text"}));
  // Five copies of base, each changed in one field, so a field left out of the walk would show as
  // a wrong match. Letter case, length and a trailing space count as differences.
  TAllTexts changed[] = {base, base, base, base, base};
  changed[0].small = 4;
  changed[1].shortText = "Short";
  changed[2].ansi = AnsiString("ANSI");
  changed[3].wide = WideString(u"wid");
  changed[4].text = u"text ";
  for (const auto& v : changed) EXPECT_FALSE(c->Equals(base, v));
}

TEST(RecordComparers, ShortStringBytesBehindTheLengthAreNotTheValue) {
  // Same text, different leftovers in the unused part of the buffer.
  ShortString longer("abcdef"), shorter("abc");
  ShortString cut = longer;
  std::memcpy(static_cast<void*>(&cut), &shorter, 1);  // length 3 over "abcdef": bytes 4 to 6 remain
  ASSERT_EQ(cut.View(), "abc");
  // l still has def behind its three characters and r was built from abc alone, so equality, hash
  // and order must read no further than the length.
  TIntShort l{1, cut}, r{1, shorter};
  EXPECT_TRUE(TRecordEqualityComparer<TIntShort>::Create()->Equals(l, r));
  EXPECT_EQ(TRecordEqualityComparer<TIntShort>::Create()->GetHashCode(l),
            TRecordEqualityComparer<TIntShort>::Create()->GetHashCode(r));
  EXPECT_EQ(TRecordComparer<TIntShort>::Create()->Compare(l, r), 0);
}

TEST(RecordComparers, OrderByFieldsFirstDifferenceDecides) {
  auto c = TRecordComparer<TIntShort>::Create();
  struct Case {
    TIntShort l, r;
    int32_t expected;  // the sign only, except where the rule fixes the value
    bool exact;
  };
  // Integers give only the sign, but texts give the difference at the first differing unit, a
  // against c being 97 - 99 = -2, or else that of the lengths, 2 - 4 = -2. With signed units the
  // E4 row would give -28 - 97 = -125 instead of 228 - 97 = 131.
  const Case cases[] = {
      {{1, "b"}, {2, "a"}, -1, true},
      {{2, "a"}, {1, "z"}, 1, true},
      {{2, "a"}, {2, "c"}, 'a' - 'c', true},
      {{2, "a"}, {2, "a"}, 0, true},
      {{2, "ab"}, {2, "abcd"}, -2, true},
      {{2, "\xE4"}, {2, "a"}, 0xE4 - 'a', true},  // units are unsigned
      {{INT32_MIN, ""}, {INT32_MAX, ""}, -1, true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(c->Compare(k.l, k.r), k.expected) << k.l.s.View() << " " << k.r.s.View();

  auto u = TRecordComparer<TUnsignedFields>::Create();
  // Read as signed, 0x80000000 would be the smallest value and the result -1.
  EXPECT_EQ(u->Compare({0x80000000u, 0}, {1u, 0}), 1);
  // u is equal, so s decides, by sign and not by the difference of -8.
  EXPECT_EQ(u->Compare({1u, -5}, {1u, 3}), -1);
}

TEST(RecordComparers, OperatorDecidesWhenDeclared) {
  auto c = TRecordEqualityComparer<TFloatWithOperator>::Create();
  EXPECT_TRUE(c->Equals({1, 2.1}, {1, 2.9}));
  EXPECT_FALSE(c->Equals({1, 2.9}, {1, 3.0}));
  EXPECT_EQ(c->GetHashCode({2, 5.5}), 2 * 31 + 5);

  // Without GetHashCode the hash is lookup3 over the value's bytes.
  auto o = TRecordEqualityComparer<TOperatorOnly>::Create();
  EXPECT_TRUE(o->Equals({1, 2}, {1, 3}));
  TOperatorOnly v{5, 6};
  EXPECT_EQ(o->GetHashCode(v), static_cast<int32_t>(hashlittle(&v, sizeof v, 0)));

  auto t = TRecordEqualityComparer<TThrowingOperator>::Create();
  // An exception from the record's own operator or hash passes through the comparer to the caller.
  EXPECT_THROW(t->Equals({1}, {1}), Exception);
  EXPECT_THROW(t->GetHashCode({1}), Exception);
}

TEST(RecordComparers, RecordWithoutFieldsIsAllEqual) {
  auto e = TRecordEqualityComparer<TNoFields>::Create();
  auto o = TRecordComparer<TNoFields>::Create();
  EXPECT_TRUE(e->Equals({}, {}));
  EXPECT_EQ(o->Compare({}, {}), 0);
  EXPECT_EQ(e->GetHashCode({}), e->GetHashCode({}));
}

// The walk's own guard against kinds it does not handle; TryCreate never
// admits such a record, so only a derived class can reach it.
struct TExamineFloat : TRecordEqualityComparer<TWithFloat> {
  static bool Examine(const TWithFloat& a, const TWithFloat& b) { return EqualsByFields(a, b); }
};
struct TExamineText : TRecordComparer<TIntText> {
  static int32_t Examine(const TIntText& a, const TIntText& b) { return CompareByFields(a, b); }
};

TEST(RecordComparers, UnsupportedFieldMetDuringAWalkRaises) {
  try {
    // The integers agree, so the walk goes on to d and must raise, although the two doubles are
    // equal.
    TExamineFloat::Examine({1, 1.0}, {1, 1.0});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"This field type is not supported by TRecordEqualityComparer<T>.EqualsExamine: tkFloat");
  }
  // The walk stops at the first difference, before the unsupported field.
  EXPECT_FALSE(TExamineFloat::Examine({1, 1.0}, {2, 1.0}));
  try {
    TExamineText::Examine({1, u"a"}, {1, u"a"});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"This field type is not supported by TRecordComparer<T>.CompareExamine: tkUString");
  }
  EXPECT_EQ(TExamineText::Examine({1, u"a"}, {2, u"a"}), -1);
}

// A cast that yields non-null proves which comparer was picked. In the last check both references
// live until the end of the expression, so two separate comparers cannot show the same address
// through reuse.
TEST(RecordComparers, DefaultComparersPreferTheRecordComparers) {
  EXPECT_NE(
      dynamic_cast<TRecordEqualityComparer<TIntText>*>(TypeUtils<TIntText>::DefaultEqualityComparer().get()),
      nullptr);
  EXPECT_NE(dynamic_cast<TRecordComparer<TIntShort>*>(TypeUtils<TIntShort>::DefaultComparer().get()),
            nullptr);
  // Integers are no records: the platform's numeric order and equality.
  auto eq = TypeUtils<int32_t>::DefaultEqualityComparer();
  auto order = TypeUtils<int32_t>::DefaultComparer();
  EXPECT_EQ(dynamic_cast<TRecordEqualityComparer<int32_t>*>(eq.get()), nullptr);
  EXPECT_TRUE(eq->Equals(5, 5));
  EXPECT_FALSE(eq->Equals(5, 6));
  EXPECT_EQ(order->Compare(-3, 2), -1);
  EXPECT_EQ(order->Compare(INT32_MAX, INT32_MIN), 1);
  // A record the record comparers refuse, whose bytes are its value.
  auto undescribed = TypeUtils<TUndescribed>::DefaultEqualityComparer();
  EXPECT_TRUE(undescribed->Equals({4}, {4}));
  EXPECT_FALSE(undescribed->Equals({4}, {5}));
  // Each call decides anew and hands out a comparer of its own.
  EXPECT_NE(TypeUtils<TIntText>::DefaultEqualityComparer(), TypeUtils<TIntText>::DefaultEqualityComparer());
}

}  // namespace
