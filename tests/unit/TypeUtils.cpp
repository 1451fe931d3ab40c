// The array utilities: building, searching, the comma-separated form, names.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <random>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "tests/support/Raised.h"

namespace {

using TU = TypeUtils<int32_t>;
using TArr = TArray<int32_t>;

// Checks the static array helpers of TypeUtils, the comma-separated text form in both directions,
// and the names given to enumeration and set members. Items copies an array into a vector so that
// results can be compared whole, and MessageOf yields the message of the exception a call raises.
// The text tests rest on the process-wide converter registry: int32_t has a pair from the start,
// while String gets one from the TextConverters fixture. Tests that change the registry restore
// it, because later tests read the same entries.
std::vector<int32_t> Items(const TArr& a) { return std::vector<int32_t>(a.begin(), a.end()); }
using V = std::vector<int32_t>;

// Texts as their own string type, for the quoting rules.
String TextToString(const void* v) { return *static_cast<const String*>(v); }
void TextFromString(void* v, const String& s) { *static_cast<String*>(v) = s; }

// Tests that need String as an item type use this fixture. The pair is registered once for the
// suite and removed after it, so tests that expect String to have no converter still hold.
class TextConverters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A second registration of the same type raises, hence the look first.
    if (!StringConverters->ContainsKey(TypeInfo<String>()))
      RegisterStringConverter(TypeInfo<String>(), TextToString, TextFromString);
  }
  static void TearDownTestSuite() { StringConverters->Remove(TypeInfo<String>()); }
};

TEST(TypeUtils, EmptyInputCallsNoCallable) {
  const TArr empty;
  int calls = 0;
  // The comma operator counts the call and then answers true, so a helper that asked about an item
  // that is not there would change both the count and its own result.
  auto match = [&](const int32_t&) { return ++calls, true; };
  EXPECT_EQ(TU::CloneArray(empty).Length(), 0);
  EXPECT_EQ(TU::ReverseArray(empty).Length(), 0);
  EXPECT_EQ(TU::SortArray(empty).Length(), 0);
  EXPECT_EQ(TU::SortArray(empty, [&](const int32_t&, const int32_t&) { return ++calls; }).Length(), 0);
  EXPECT_EQ(TU::FilterArray(empty, match).Length(), 0);
  EXPECT_EQ(TU::TransformArray(empty, [&](const int32_t& v) { return ++calls, v; }).Length(), 0);
  EXPECT_EQ(TU::ArrayIndexOf(empty, match), -1);
  EXPECT_FALSE(TU::ArrayContains(empty, match));
  EXPECT_FALSE(TU::ArrayContains(empty, 0));
  EXPECT_EQ(TU::ArrayGetItemOrDefault(empty, match, 77), 77);
  // Of the searches, only this one has no way to say "nothing found" in its result, so it raises;
  // the others give -1, false or the default.
  EXPECT_EQ(MessageOf([&] { TU::ArrayGetItem(empty, match); }), u"Item not found");
  EXPECT_EQ(TU::LastOrDefault(empty), 0);
  EXPECT_TRUE(TU::ArraysAreEqual(empty, TArr()));
  EXPECT_TRUE(
      TU::ArraysAreEqual(empty, TArr(), [&](const int32_t&, const int32_t&) { return ++calls, true; }));
  TU::ForEach(empty, [&](int32_t) { ++calls; });
  TU::ForEach(std::initializer_list<int32_t>{}, [&](int32_t) { ++calls; });
  EXPECT_EQ(TU::ToString(empty), u"");
  EXPECT_EQ(TU::FromString(u"").Length(), 0);
  EXPECT_EQ(calls, 0);
}

TEST(TypeUtils, BuildingLeavesTheInputAlone) {
  const TArr a{3, 1, 2};
  EXPECT_EQ(Items(TU::SortArray(a)), (V{1, 2, 3}));
  EXPECT_EQ(Items(a), (V{3, 1, 2}));
  EXPECT_EQ(Items(TU::SortArray(a, IntegerCompareDescending)), (V{3, 2, 1}));
  // The order may be given as a plain function or as a comparer object, with the same result.
  EXPECT_EQ(Items(TU::SortArray(a, TComparer<int32_t>::Construct(IntegerCompareDescending))), (V{3, 2, 1}));
  EXPECT_EQ(Items(TU::ReverseArray(a)), (V{2, 1, 3}));
  EXPECT_EQ(Items(TU::TransformArray(a, [](const int32_t& v) { return v * 10; })), (V{30, 10, 20}));
  EXPECT_EQ(Items(TU::FilterArray(a, [](const int32_t& v) { return v != 1; })), (V{3, 2}));
  EXPECT_EQ(Items(a), (V{3, 1, 2}));

  TArr clone = TU::CloneArray(a);
  // A separate buffer matters because holders of one buffer see each other's writes; a clone that
  // merely shared it would not protect the input.
  EXPECT_NE(clone.Buffer(), a.Buffer());
  EXPECT_EQ(Items(clone), Items(a));
  EXPECT_EQ(Items(TU::ToArray({4, 5})), (V{4, 5}));
  EXPECT_EQ(Items(TU::CloneArray({6})), (V{6}));
}

TEST(TypeUtils, SearchingStopsAtTheFirstMatch) {
  const TArr a{5, 8, 8, 9};
  std::vector<int32_t> seen;
  // Records each item it is asked about. For {5, 8, 8, 9} the list must end at the first 8, which
  // proves that the second 8 and the 9 were not looked at.
  auto isEight = [&](const int32_t& v) {
    seen.push_back(v);
    return v == 8;
  };
  EXPECT_EQ(TU::ArrayIndexOf(a, isEight), 1);
  EXPECT_EQ(seen, (V{5, 8}));
  seen.clear();
  EXPECT_EQ(TU::ArrayGetItem(a, isEight), 8);
  EXPECT_EQ(seen, (V{5, 8}));
  EXPECT_EQ(TU::ArrayGetItemOrDefault(
                a, [](const int32_t& v) { return v > 100; }, -1),
            -1);
  EXPECT_TRUE(TU::ArrayContains(a, 9));
  EXPECT_FALSE(TU::ArrayContains(a, 7));
}

TEST(TypeUtils, ArraysAreEqualComparesPairsInOrder) {
  int calls = 0;
  auto counting = [&](const int32_t& x, const int32_t& y) { return ++calls, x == y; };
  // Different lengths settle the answer before any pair is compared, so the count stays 0.
  EXPECT_FALSE(TU::ArraysAreEqual(TArr{1, 2}, TArr{1, 2, 3}, counting));
  EXPECT_FALSE(TU::ArraysAreEqual(TArr{1, 2}, TArr{1, 2, 3}, TEqualityComparer<int32_t>::Default()));
  EXPECT_EQ(calls, 0);

  std::vector<std::pair<int32_t, int32_t>> pairs;
  auto recording = [&](const int32_t& x, const int32_t& y) {
    pairs.emplace_back(x, y);
    return x == y;
  };
  EXPECT_FALSE(TU::ArraysAreEqual(TArr{1, 2, 3}, TArr{1, 9, 3}, recording));
  // The pair (3, 3) is missing because the comparison ends at the first unequal pair.
  EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 9}}));
  EXPECT_TRUE(TU::ArraysAreEqual(TArr{1, 2, 3}, TArr{1, 2, 3}));
  EXPECT_FALSE(TU::ArraysAreEqual(TArr{1, 2, 3}, TArr{1, 2, 4}));
}

TEST(TypeUtils, AppendHeadTailAndSelection) {
  TArr a{1, 2};
  // A second holder, so the append below has to move to a buffer of its own instead of growing the
  // shared one.
  TArr shared = a;
  TU::Append(a, 3);
  EXPECT_EQ(Items(a), (V{1, 2, 3}));
  EXPECT_EQ(Items(shared), (V{1, 2}));  // the other holder keeps its buffer

  TU::Append(a, TArr{4, 5});
  EXPECT_EQ(Items(a), (V{1, 2, 3, 4, 5}));
  // Appending nothing must not reallocate: the same address is expected afterwards.
  const void* before = a.Buffer();
  TU::Append(a, TArr());
  EXPECT_EQ(Items(a), (V{1, 2, 3, 4, 5}));
  EXPECT_EQ(a.Buffer(), before);
  // The number of items to copy has to be settled before the target grows, as the source grows
  // with it: 5 items become 10.
  TU::Append(a, a);  // the source is the target itself
  EXPECT_EQ(Items(a), (V{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  TArr one{7};
  // The argument is a reference into the old buffer, which growing may free, so the value has to
  // be kept until it is stored.
  TU::Append(one, one[0]);  // the value lives in the buffer that grows
  EXPECT_EQ(Items(one), (V{7, 7}));

  EXPECT_EQ(TU::Head(a), 1);
  EXPECT_EQ(Items(TU::Tail(TArr{1, 2, 3})), (V{2, 3}));
  // One item leaves an empty tail; only an array with no first item to drop is a range error.
  EXPECT_EQ(TU::Tail(TArr{1}).Length(), 0);
  EXPECT_EQ(MessageOf([] { TU::Tail(TArr()); }), u"Range check error");
  EXPECT_EQ(MessageOf([] { TU::Head(TArr()); }), u"Range check error");

  // The selector counts from 0, so 1 picks 20, and 3 is already outside three items.
  EXPECT_EQ(TU::icase(1, TArr{10, 20, 30}), 20);
  EXPECT_EQ(MessageOf([] { TU::icase(3, TArr{10, 20, 30}); }), u"Range check error");
  EXPECT_EQ(MessageOf([] { TU::icase(-1, TArr{10, 20, 30}); }), u"Range check error");
  EXPECT_EQ(TU::iif(false, 1, 2), 2);
  EXPECT_EQ(TU::iif(true, 1, 2), 1);
  EXPECT_EQ(TU::LastOrDefault(TArr{4, 6}), 6);
}

TEST(TypeUtils, ForEachHoldsItsOwnReference) {
  TArr a{1, 2, 3};
  std::vector<int32_t> seen;
  TU::ForEach(a, [&](int32_t v) {
    seen.push_back(v);
    // Drops the caller's reference in the first round. Without a reference of its own the loop
    // would go on reading a freed buffer.
    a = TArr{9};  // the loop goes on over the array it was given
  });
  EXPECT_EQ(seen, (V{1, 2, 3}));
  seen.clear();
  TU::ForEach({4, 5}, [&](int32_t v) { seen.push_back(v); });
  EXPECT_EQ(seen, (V{4, 5}));
}

// A callable may assign a new array to the caller's variable, the one the
// operation was given: the operation goes on over the array it was given.
TEST(TypeUtils, CallablesThatReplaceTheArray) {
  TArr a;
  // Wraps a predicate so that each call first replaces the caller's array and only then looks at
  // v. As v refers to an item of the old buffer, the answer is right only if the operation keeps
  // that buffer alive during the call.
  auto replacing = [&a](bool (*aMatch)(int32_t)) {
    return TIsMatch<int32_t>([&a, aMatch](const int32_t& v) {
      a = TArr{9};
      return aMatch(v);
    });
  };
  auto three = [](int32_t v) { return v == 3; };
  struct Case {
    const char* name;
    std::function<V()> run;
    V want;
  };
  // Results are packed into vectors so that one table fits them all: a found index as itself, true
  // as 1. In the default row a[0] is a reference into the buffer that gets replaced, yet its value
  // 1 must still come back.
  const std::vector<Case> cases = {
      {"FilterArray",
       [&] { return Items(TU::FilterArray(a, replacing([](int32_t v) { return v > 1; }))); },
       {2, 3}},
      {"TransformArray",
       [&] {
         return Items(TU::TransformArray(a, [&](const int32_t& v) {
           a = TArr{9};
           return v * 10;
         }));
       },
       {10, 20, 30}},
      {"ArrayIndexOf", [&] { return V{TU::ArrayIndexOf(a, replacing(three))}; }, {2}},
      {"ArrayContains", [&] { return V{TU::ArrayContains(a, replacing(three))}; }, {1}},
      {"ArrayGetItem", [&] { return V{TU::ArrayGetItem(a, replacing(three))}; }, {3}},
      {"ArrayGetItemOrDefault, an item as the default",
       [&] { return V{TU::ArrayGetItemOrDefault(a, replacing([](int32_t) { return false; }), a[0])}; },
       {1}},
      {"ArraysAreEqual",
       [&] {
         return V{
             TU::ArraysAreEqual(a, a, TEqualityComparison<int32_t>([&](const int32_t& x, const int32_t& y) {
                                  // Both sides were given as the same variable, so this one
                                  // assignment takes the caller's reference away from both at
                                  // once.
                                  a = TArr{9};
                                  return x == y;
                                }))};
       },
       {1}},
  };
  for (const Case& c : cases) {
    // Each case leaves {9} behind, so the array is set anew before the next one.
    a = TArr{1, 2, 3};
    EXPECT_EQ(c.run(), c.want) << c.name;
  }
}

TEST(TypeUtils, CallableErrorsReachTheCaller) {
  const TArr a{1, 2, 3};
  // Raises at the second item, when the operation is already under way.
  auto failing = [](const int32_t& v) -> bool {
    if (v == 2) throw Exception(u"stop");
    return false;
  };
  EXPECT_EQ(MessageOf([&] { TU::FilterArray(a, failing); }), u"stop");
  EXPECT_EQ(MessageOf([&] {
              TU::SortArray(a,
                            [](const int32_t&, const int32_t&) -> int32_t { throw Exception(u"no order"); });
            }),
            u"no order");
  // Neither failure may leave a half-done change in the input.
  EXPECT_EQ(Items(a), (V{1, 2, 3}));
}

TEST(TypeUtils, SortOrdersLargeAndAwkwardInputs) {
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<std::vector<int32_t>> inputs = {{}, {1}, {2, 1}, {5, 5, 5, 5}, {INT32_MAX, INT32_MIN, 0, -1}};
  // Shapes that are hard on a simple quicksort: already ordered, reversed, and a sawtooth of only
  // 17 different values in 4000 items, so that equal items abound.
  std::vector<int32_t> random(5000), sorted(3000), descending(3000), sawtooth(4000);
  for (auto& v : random) v = static_cast<int32_t>(rng());
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<int32_t>(i);
  for (size_t i = 0; i < descending.size(); ++i) descending[i] = -static_cast<int32_t>(i);
  for (size_t i = 0; i < sawtooth.size(); ++i) sawtooth[i] = static_cast<int32_t>(i % 17);
  inputs.insert(inputs.end(), {random, sorted, descending, sawtooth});
  for (const auto& input : inputs) {
    TArr a = TArr::Create(static_cast<int32_t>(input.size()));
    std::copy(input.begin(), input.end(), a.begin());
    std::vector<int32_t> expected = input;
    std::sort(expected.begin(), expected.end());
    // The default order and an explicit comparer must agree with std::sort, and the input must
    // stay as it was.
    EXPECT_EQ(Items(TU::SortArray(a)), expected) << input.size();
    EXPECT_EQ(Items(TU::SortArray(a, IntegerCompare)), expected) << input.size();
    EXPECT_EQ(Items(a), input);
  }
}

TEST(TypeUtils, SortSurvivesAComparerThatIsNoOrder) {
  std::mt19937 rng(3);
  TArr a = TArr::Create(1000);
  for (auto& v : a) v = static_cast<int32_t>(rng() % 100);
  // A constant answer claims that each item comes before, or after, each other one, itself
  // included. No order satisfies that, and std::sort would have undefined behaviour with such a
  // comparer.
  for (int32_t answer : {-1, 1}) {
    TArr r = TU::SortArray(a, [answer](const int32_t&, const int32_t&) { return answer; });
    std::vector<int32_t> got = Items(r), want = Items(a);
    // The order of the result means nothing here, so both sides are sorted to compare only which
    // items they hold.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);  // a permutation, never a read outside the buffer
  }
  TArr r = TU::SortArray(
      a, [&rng](const int32_t&, const int32_t&) { return static_cast<int32_t>(rng() % 3) - 1; });
  EXPECT_EQ(r.Length(), 1000);
}

TEST(TypeUtils, IntegerTextForm) {
  EXPECT_EQ(TU::ToString(TArr{1, -2, 30}), u"1,-2,30");
  EXPECT_EQ(TU::ToString(TArr{INT32_MIN}), u"-2147483648");
  struct Case {
    const char16_t* text;
    V expected;
  };
  // Blanks and control characters separate fields just as commas do, and blanks around a comma add
  // no field. Quotes keep what they enclose, so " 5" reaches the converter with its blank, which
  // it accepts in front. A quote that is not closed runs to the end of the text. "1, " gives one
  // field, whereas "1," has an empty second one and fails below.
  const Case cases[] = {
      {u" 1,2 ,3", {1, 2, 3}},
      {u" 1, 2 ,3", {1, 2, 3}},
      {u"1 2", {1, 2}},
      {u"\t1\r\n2\x01", {1, 2}},
      {u"\"4\",\"$10\"", {4, 16}},
      {u"1, ", {1}},
      {u"   ", {}},
      {u"-2147483648,2147483647", {INT32_MIN, INT32_MAX}},
      {u"\" 5\",\"0x1F\" \"-7\"", {5, 31, -7}},
      {u"\"12", {12}},
  };
  for (const auto& c : cases) EXPECT_EQ(Items(TU::FromString(c.text)), c.expected) << StringToUtf8(c.text);

  struct Failure {
    const char16_t* text;
    const char16_t* message;
  };
  // The message shows the field as the converter receives it, with the outer quotes gone and
  // doubled ones made single: "1""2" is reported as 1"2. A semicolon does not separate, so 1;2 is
  // one field. In the row with "6"x the closing quote ends a field, and x is the next one.
  const Failure failures[] = {
      {u"1,", u"'' is not a valid integer value"},
      {u"1,,2", u"'' is not a valid integer value"},
      {u"1,x", u"'x' is not a valid integer value"},
      {u"1;2", u"'1;2' is not a valid integer value"},
      {u"\"1 \"", u"'1 ' is not a valid integer value"},
      {u"2147483648", u"'2147483648' is not a valid integer value"},
      {u"3,\"1\"\"2\"", u"'1\"2' is not a valid integer value"},
      {u"5,\"6\"x", u"'x' is not a valid integer value"},
      {u"\"\"", u"'' is not a valid integer value"},
  };
  for (const auto& f : failures)
    EXPECT_EQ(MessageOf([&] { TU::FromString(f.text); }), f.message) << StringToUtf8(f.text);
}

// The integer fields are read where they lie only while the pair of start-up
// is the one registered; a pair registered in its place is called as any
// other converter is.
class ReplacedIntegerConverter : public ::testing::Test {
 protected:
  // Stores the length of the field instead of its number, so the result shows which text the
  // converter was handed and that it was called at all.
  static void FieldLength(void* v, const String& s) {
    *static_cast<int32_t*>(v) = static_cast<int32_t>(s.size());
  }
  void SetUp() override { Register(FieldLength); }
  // Puts the start-up reader back, on which the other integer tests depend.
  void TearDown() override { Register(IntegerFromString); }
  static void Register(TFromStringConverter aFromString) {
    // The old entry has to go first, since registering a type twice raises.
    StringConverters->Remove(TypeInfo<int32_t>());
    RegisterStringConverter(TypeInfo<int32_t>(), IntegerToString, aFromString);
  }
};

TEST_F(ReplacedIntegerConverter, IsCalledForEveryField) {
  // The fields arrive as 7, a"b, wxyz and, after the last comma, an empty one, so their lengths
  // are 1, 3, 4 and 0.
  EXPECT_EQ(Items(TU::FromString(u"7,\"a\"\"b\" wxyz,")), (V{1, 3, 4, 0}));
}

TEST(TypeUtils, IntegerArraysRoundTrip) {
  std::mt19937 rng(11);
  for (int round = 0; round < 50; ++round) {
    // Lengths run from 0 to 39, so an empty array, written as empty text, may be among the rounds.
    TArr a = TArr::Create(static_cast<int32_t>(rng() % 40));
    for (auto& v : a) v = static_cast<int32_t>(rng());
    EXPECT_EQ(Items(TU::FromString(TU::ToString(a))), Items(a));
  }
}

TEST(TypeUtils, TypesWithoutConvertersFailFirst) {
  EXPECT_EQ(MessageOf([] { TypeUtils<double>::ToString(TArray<double>{1.5}); }),
            u"No string converter for type \"Double\"");
  EXPECT_EQ(MessageOf([] { TypeUtils<double>::FromString(u"1"); }),
            u"No string converter for type \"Double\"");
  // An empty array needs no converter for its items, yet it fails too: the lookup comes before the
  // loop, so a missing converter does not stay hidden until data arrives.
  EXPECT_EQ(MessageOf([] { TypeUtils<double>::ToString(TArray<double>()); }),
            u"No string converter for type \"Double\"");
}

TEST_F(TextConverters, WriterQuotesWhereItMust) {
  using TS = TypeUtils<String>;
  struct Case {
    TArray<String> items;
    String text;
  };
  // A single empty item is written as two quotes because empty text reads back as no items; with
  // two empty items the comma alone tells them apart from nothing. Blanks, commas, quotes and
  // control characters force quoting, and inner quotes are doubled. The exclamation mark, U+0021,
  // is the first character above the blank and stays bare.
  const Case cases[] = {
      {{u"a", u"b"}, u"a,b"},
      {{u""}, u"\"\""},
      {{u"", u""}, u","},
      {{u"a", u""}, u"a,"},
      {{u"", u"a"}, u",a"},
      {{u"a b"}, u"\"a b\""},
      {{u"a,b"}, u"\"a,b\""},
      {{u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
      {{u"\""}, u"\"\"\"\""},
      {{u"tab\there"}, u"\"tab\there\""},
      {{u"\x01"}, u"\"\x01\""},
      {{u"\x21!"}, u"!!"},
      {{u"caf\u00E9"}, u"caf\u00E9"},
      {{String(u"a\0b", 3)}, String(u"\"a\0b\"", 5)},
  };
  for (const auto& c : cases) {
    String written = TS::ToString(c.items);
    EXPECT_EQ(written, c.text);
    // Reading the text back must give the same items, so the writer's quoting and the reader's
    // rules have to be changed together.
    TArray<String> back = TS::FromString(written);
    // Ends the test on a difference in length, as the loop below would otherwise index past the
    // shorter array.
    ASSERT_EQ(back.Length(), c.items.Length()) << StringToUtf8(written);
    for (int32_t i = 0; i < back.Length(); ++i) EXPECT_EQ(back[i], c.items[i]) << StringToUtf8(written);
  }
}

TEST_F(TextConverters, WriterSizesTheTextFromEveryField) {
  // Reserving for every field as much as for the first would ask for
  // terabytes here, for a text of 3 million characters.
  constexpr int32_t kFields = 1000000;
  TArray<String> items = TArray<String>::Create(kFields);
  // One item of a million characters followed by 999999 items of one character: the first says
  // nothing about the size of the rest.
  items[0] = String(kFields, u'x');
  const String shortText(1, u'a');
  for (int32_t i = 1; i < kFields; ++i) items[i] = shortText;
  const String written = TypeUtils<String>::ToString(items);
  // The first item takes 1000000 characters and each later one two, a comma and its letter:
  // 1000000 + 2 * 999999 = 2999998.
  ASSERT_EQ(written.size(), size_t{kFields} + size_t{2} * (kFields - 1));
  EXPECT_EQ(written.compare(0, kFields + 3, String(kFields, u'x') + u",a,"), 0);
  EXPECT_EQ(written.compare(written.size() - 2, 2, u",a"), 0);
  EXPECT_LE(written.capacity(), 2 * written.size());  // no great reserve kept
}

namespace {
// A type whose text cannot be made for want of memory.
struct TNoRoom {
  static constexpr const char* TypeName = "TNoRoom";
};
// Raises the standard library's exception from inside the writer; ToString is expected to turn it
// into one carrying the platform's message.
String NoRoomToString(const void*) { throw std::bad_alloc(); }
void NoRoomFromString(void*, const String&) {}
}  // namespace

TEST(TypeUtils, ToStringOutOfMemoryIsAnException) {
  RegisterStringConverter(TypeInfo<TNoRoom>(), NoRoomToString, NoRoomFromString);
  EXPECT_EQ(MessageOf([] { TypeUtils<TNoRoom>::ToString(TArray<TNoRoom>{TNoRoom{}}); }), u"Out of memory");
  // Leaves the registry as it was, so that the test can run again in the same process.
  StringConverters->Remove(TypeInfo<TNoRoom>());
}

TEST_F(TextConverters, ReaderFields) {
  using TS = TypeUtils<String>;
  struct Case {
    const char16_t* text;
    std::vector<String> fields;
  };
  // A comma has a field on both sides, so "," gives two empty ones and "a," gives a and an empty
  // one. If only blanks follow the last comma, no field is added: "a, " gives just a. A quote
  // opens a quoted field only at its start, so x"y keeps its quote, while "a"b splits into a and b
  // because the closing quote ends the field.
  const Case cases[] = {
      {u"", {}},
      {u" \t ", {}},
      {u"a", {u"a"}},
      {u",", {u"", u""}},
      {u",,", {u"", u"", u""}},
      {u"a,", {u"a", u""}},
      {u"a, ", {u"a"}},
      {u"a ,", {u"a", u""}},
      {u"a b  c", {u"a", u"b", u"c"}},
      {u"a , b", {u"a", u"b"}},
      {u"\"a \"\"q\"\" b\"", {u"a \"q\" b"}},
      {u"\"a\"b", {u"a", u"b"}},
      {u"\"open", {u"open"}},
      {u"\"\"", {u""}},
      {u"\"\",\"\"", {u"", u""}},
      {u"x\"y", {u"x\"y"}},
      {u"\"x\"\"y\",z,\"\"\"\"", {u"x\"y", u"z", u"\""}},
      {u"\"ab\"\"c", {u"ab\"c"}},
  };
  for (const auto& c : cases) {
    TArray<String> got = TS::FromString(c.text);
    EXPECT_EQ(std::vector<String>(got.begin(), got.end()), c.fields) << StringToUtf8(c.text);
  }
  // An unquoted U+0000 separates like a blank.
  TArray<String> got = TS::FromString(String(u"a\0b", 3));
  EXPECT_EQ(std::vector<String>(got.begin(), got.end()), (std::vector<String>{u"a", u"b"}));
}

enum TFruit : uint8_t { frApple, frPear, frPlum };
}  // namespace

// Names are looked up by the enumerator's value, so the list must keep the order of TFruit: frPear
// is 1 and finds the second entry. The unnamed namespace is closed around this, as a
// specialization has to stand in a scope that encloses the template, and it must come before the
// first use.
template <>
struct TEnumNames<TFruit> {
  static constexpr const char* Names[] = {"frApple", "frPear", "frPlum"};
};

namespace {
// Has no TEnumNames of its own, so its members can only be shown as numbers.
enum class TUnnamed : uint8_t { One, Two };

TEST(TypeUtils, EnumerationNames) {
  // For a type without names only the low byte is shown, unsigned: 300 is 0x12C, whose low byte
  // 0x2C is 44, and -1 gives 255.
  EXPECT_EQ(TU::GetEnumName(300), u"44");
  EXPECT_EQ(TU::GetEnumName(-1), u"255");
  EXPECT_EQ(TU::GetEnumName(7), u"7");
  EXPECT_EQ(TypeUtils<bool>::GetEnumName(false), u"False");
  EXPECT_EQ(TypeUtils<bool>::GetEnumName(true), u"True");
  EXPECT_EQ(TypeUtils<TFruit>::GetEnumName(frPear), u"frPear");
  // A value past the end of the name list falls back to its number instead of reading beyond the
  // list.
  EXPECT_EQ(TypeUtils<TFruit>::GetEnumName(static_cast<TFruit>(9)), u"9");
  EXPECT_EQ(TypeUtils<TUnnamed>::GetEnumName(TUnnamed::Two), u"1");
}

TEST(TypeUtils, SetMembers) {
  using TFruits = TSet<TFruit, 3>;
  EXPECT_EQ(TypeUtils<TFruits>::SetToString(TFruits{}), u"");
  // Members come out in the order of their values, not in the order they were given.
  EXPECT_EQ(TypeUtils<TFruits>::SetToString(TFruits{frPlum, frApple}), u"frApple,frPlum");
  using TBools = TSet<bool, 2>;
  EXPECT_EQ(TypeUtils<TBools>::SetToString(TBools{true, false}), u"False,True");
  // Only the first byte counts: members 0 to 7.
  using TBytes = TSet<uint8_t, 16>;
  EXPECT_EQ(TypeUtils<TBytes>::SetToString(TBytes{1, 7, 8, 15}), u"1,7");
  // A type that is not a set is refused when the call runs, not when it is compiled, and the
  // message names the type.
  EXPECT_EQ(MessageOf([] { TU::SetToString(5); }), u"SetToString needs a set type, not \"Integer\"");
}

TEST(TypeUtils, MakeArrayReadsTheValueFields) {
  EXPECT_EQ(Items(TU::MakeArray({1, -2, 300})), (V{1, -2, 300}));
  // The value is taken whatever kind the argument was: the character gives its code 65 and true
  // gives 1.
  EXPECT_EQ(Items(TU::MakeArray({'A', true})), (V{65, 1}));
  EXPECT_EQ(TU::MakeArray({}).Length(), 0);
  auto chars = TypeUtils<char16_t>::MakeArray({u'x', u'y'});
  EXPECT_EQ(String(chars.begin(), chars.end()), u"xy");
  int dummy = 0;
  // The address itself becomes the item; what it points to is not read.
  auto pointers = TypeUtils<void*>::MakeArray({static_cast<void*>(&dummy)});
  EXPECT_EQ(pointers[0], &dummy);
}

}  // namespace
