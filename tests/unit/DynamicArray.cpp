// The copy-on-write dynamic array record.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "tests/support/LargestArray.h"
#include "tests/support/Raised.h"

namespace {

using Ints = std::vector<int32_t>;
using TIntArray = TDynamicArray<int32_t>;

// The items are copied out, so a later write into the array's buffer cannot alter a result already
// taken.
Ints V(const TArray<int32_t>& a) { return Ints(a.begin(), a.end()); }
Ints V(const TIntArray& d) { return V(d.Elements); }

// Thrown by a test's own predicate; being a type of its own, it cannot be mistaken for an error
// the record raises.
struct Boom {};

}  // namespace

TEST(DynamicArray, CopiesKeepTheirValue) {
  struct Case {
    const char* name;
    // Applied to the copy, never to the record it was copied from.
    std::function<void(TIntArray&)> change;
    Ints want;
  };
  // Each row changes the copy by another route, and each route has to leave the shared buffer
  // before it writes.
  std::vector<Case> cases = {
      {"SetItem", [](TIntArray& b) { b.SetItem(0, 9); }, {9, 2, 3}},
      {"Add", [](TIntArray& b) { b.Add(4); }, {1, 2, 3, 4}},
      {"Add list",
       [](TIntArray& b) {
         b.Add({4, 5});
       },
       {1, 2, 3, 4, 5}},
      {"Add self", [](TIntArray& b) { b.Add(b); }, {1, 2, 3, 1, 2, 3}},
      {"Add enumerable", [](TIntArray& b) { b.Add(TEnumerableEx<int32_t>{4}); }, {1, 2, 3, 4}},
      {"Insert", [](TIntArray& b) { b.Insert(0, 7); }, {7, 1, 2, 3}},
      {"Delete", [](TIntArray& b) { b.Delete(0); }, {2, 3}},
      {"Move", [](TIntArray& b) { b.Move(0, 1); }, {2, 1, 3}},
      {"Sort",
       [](TIntArray& b) { b.Sort([](const int32_t& x, const int32_t& y) { return CompareInteger(y, x); }); },
       {3, 2, 1}},
      {"Remove value", [](TIntArray& b) { b.Remove(2); }, {1, 3}},
      {"Remove matching",
       [](TIntArray& b) { b.Remove(TIsMatch<int32_t>([](const int32_t& x) { return x > 1; })); },
       {1}},
      {"DeleteItems", [](TIntArray& b) { b.DeleteItems([](const int32_t& x) { return x == 1; }); }, {2, 3}},
      {"Clear", [](TIntArray& b) { b.Clear(); }, {}},
      {"SetAsString", [](TIntArray& b) { b.SetAsString(u"5,6"); }, {5, 6}},
      {"GetAlter", [](TIntArray& b) { *b.GetAlter(2) = 0; }, {1, 2, 0}},
      {"EnsureUnique then write",
       [](TIntArray& b) {
         // A write through Elements goes straight into the buffer. Without this call the 8 would
         // show up in the original as well.
         b.EnsureUnique();
         b.Elements[0] = 8;
       },
       {8, 2, 3}},
  };
  for (const Case& c : cases) {
    TIntArray a{1, 2, 3};
    // Equal values alone would not show whether the original was moved to a new buffer, so its
    // address is kept too: the record that changes must be the one that leaves.
    const void* buffer = a.Elements.Buffer();
    TIntArray b = a;
    c.change(b);
    EXPECT_EQ(V(b), c.want) << c.name;
    EXPECT_EQ(V(a), (Ints{1, 2, 3})) << c.name;
    EXPECT_EQ(a.Elements.Buffer(), buffer) << c.name;
  }
}

TEST(DynamicArray, EnsureUniqueCopiesOnlyWhenShared) {
  TIntArray a{1, 2};
  const void* own = a.Elements.Buffer();
  a.EnsureUnique();
  EXPECT_EQ(a.Elements.Buffer(), own);
  // A plain array counts as a holder of the buffer just as a second record does, so the count is
  // now 2.
  TArray<int32_t> other = a.Elements;
  EXPECT_EQ(DynArrayRefCount(a.Elements), 2);
  a.EnsureUnique();
  // The record took the new buffer and the other holder kept the old one, which leaves the record
  // as sole owner with a count of 1.
  EXPECT_NE(a.Elements.Buffer(), own);
  EXPECT_EQ(other.Buffer(), own);
  EXPECT_EQ(DynArrayRefCount(a.Elements), 1);
  TIntArray empty;
  empty.EnsureUnique();
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(DynamicArray, ConversionsShareOrCopy) {
  TIntArray d{1, 2, 3};
  // Going out to a plain array shares the buffer, and a write through a plain array makes no copy,
  // so the 9 is seen in the record.
  TArray<int32_t> out = d.ToArray();
  out[0] = 9;
  EXPECT_EQ(d.GetItem(0), 9);
  TArray<int32_t> implicitOut = d;
  implicitOut[1] = 8;
  EXPECT_EQ(d.GetItem(1), 8);

  TArray<int32_t> plain{1, 2, 3};
  // Coming in from a plain array copies the items, by conversion and by Create alike. The write to
  // plain follows both, so that sharing in either would show as a 5.
  TIntArray fromPlain = plain;
  TIntArray created = TIntArray::Create(plain);
  plain[0] = 5;
  EXPECT_EQ(fromPlain.GetItem(0), 1);
  EXPECT_EQ(created.GetItem(0), 1);
}

TEST(DynamicArray, EnumSharesTheBufferAtThatMoment) {
  TIntArray d{1, 2, 3};
  TEnumerableEx<int32_t> e = d.Enum();
  d.Elements[0] = 7;  // a direct write into the shared buffer
  EXPECT_EQ(e.GetItem(0), 7);
  d.SetItem(1, 9);  // the record takes a copy first
  // The enumerable still holds the old buffer, where index 1 is 2, while the record reads 9 from
  // its own copy.
  EXPECT_EQ(e.GetItem(1), 2);
  EXPECT_EQ(d.GetItem(1), 9);

  TIntArray d2{4, 5};
  TEnumerableEx<int32_t> implicitEnum = d2;
  d2.Elements[1] = 6;
  EXPECT_EQ(implicitEnum.GetItem(1), 6);
}

TEST(DynamicArray, EnumeratorHoldsTheBufferAsItWas) {
  TIntArray d{1, 2};
  // The enumerator keeps a hold on the buffer of two items. Both changes below therefore go to a
  // new one, and the walk ends after 1 and 2.
  auto e = d.GetEnumerator();
  d.Add(3);
  d.SetItem(0, 0);
  Ints seen;
  while (e->MoveNext()) seen.push_back(e->Current());
  EXPECT_EQ(seen, (Ints{1, 2}));
  seen.clear();
  // A range-for takes a new enumerator and so sees the record as it is now.
  for (int32_t x : d) seen.push_back(x);
  EXPECT_EQ(seen, (Ints{0, 2, 3}));
}

TEST(DynamicArray, Insert) {
  TIntArray d{1, 2};
  // An index equal to the count is allowed and appends.
  d.Insert(d.GetCount(), 3);
  EXPECT_EQ(V(d), (Ints{1, 2, 3}));
  d.Insert(1, 9);
  EXPECT_EQ(V(d), (Ints{1, 9, 2, 3}));
  // One past the count fails an assertion, whereas a negative index is a range error. The line
  // number is part of the expected text, so it has to match exactly.
  EXPECT_EQ(MessageOf([&] { d.Insert(d.GetCount() + 1, 4); }),
            u"Assertion failure (InHouse\\Classes\\QuorUtil.ComplexTypes, line 1809)");
  EXPECT_THROW(d.Insert(d.GetCount() + 1, 4), EAssertionFailed);
  EXPECT_THROW(d.Insert(-1, 4), ERangeError);
  // None of the failed calls changed the record.
  EXPECT_EQ(V(d), (Ints{1, 9, 2, 3}));
  TIntArray empty;
  empty.Insert(0, 5);
  EXPECT_EQ(V(empty), (Ints{5}));
}

TEST(DynamicArray, DeleteAndMoveOnSmallArrays) {
  struct Case {
    const char* name;
    Ints start;
    std::function<void(TIntArray&)> op;
    Ints want;
  };
  // The second index of Move is where the item ends up once the others have closed the gap:
  // Move(0, 2) takes 1 out of {1, 2, 3}, leaving {2, 3}, and puts it at index 2, giving {2, 3, 1}.
  std::vector<Case> cases = {
      {"Delete(0)", {1, 2, 3}, [](TIntArray& d) { d.Delete(0); }, {2, 3}},
      {"Delete(1)", {1, 2, 3}, [](TIntArray& d) { d.Delete(1); }, {1, 3}},
      {"Delete(2)", {1, 2, 3}, [](TIntArray& d) { d.Delete(2); }, {1, 2}},
      {"Delete only", {1}, [](TIntArray& d) { d.Delete(0); }, {}},
      {"Move(0, 2)", {1, 2, 3}, [](TIntArray& d) { d.Move(0, 2); }, {2, 3, 1}},
      {"Move(2, 0)", {1, 2, 3}, [](TIntArray& d) { d.Move(2, 0); }, {3, 1, 2}},
      {"Move(1, 1)", {1, 2, 3}, [](TIntArray& d) { d.Move(1, 1); }, {1, 2, 3}},
      {"Move(1, 2)", {1, 2, 3}, [](TIntArray& d) { d.Move(1, 2); }, {1, 3, 2}},
  };
  for (const Case& c : cases) {
    TIntArray d;
    for (int32_t x : c.start) d.Add(x);
    c.op(d);
    EXPECT_EQ(V(d), c.want) << c.name;
  }
  // Moving an item onto itself leaves a shared buffer shared.
  TIntArray a{1, 2, 3};
  TIntArray b = a;
  b.Move(1, 1);
  EXPECT_EQ(a.Elements.Buffer(), b.Elements.Buffer());
}

TEST(DynamicArray, RemoveAndThePredicateOrder) {
  TIntArray d{1, 2, 1};
  // Removing by value takes out the first match only, so the 1 at the end stays. The predicate
  // form below removes every match.
  d.Remove(1);
  EXPECT_EQ(V(d), (Ints{2, 1}));
  d.Remove(5);
  EXPECT_EQ(V(d), (Ints{2, 1}));

  TIntArray e{1, 2, 1};
  Ints seen;
  e.Remove(TIsMatch<int32_t>([&](const int32_t& x) {
    seen.push_back(x);
    return x == 1;
  }));
  EXPECT_EQ(V(e), (Ints{2}));
  // Each item is asked about once, even though items are deleted during the walk.
  EXPECT_EQ(seen, (Ints{1, 2, 1}));

  // Walking from the last index tells the order apart from the first.
  TIntArray f{1, 2, 3};
  seen.clear();
  // Going from the end, a deletion shifts only items already asked about, so none is skipped: 3
  // goes, 2 stays, 1 goes.
  f.DeleteItems([&](const int32_t& x) {
    seen.push_back(x);
    return x != 2;
  });
  EXPECT_EQ(seen, (Ints{3, 2, 1}));
  EXPECT_EQ(V(f), (Ints{2}));

  // What was deleted before the predicate raised stays deleted.
  TIntArray g{1, 2, 3};
  // The walk deletes 3, then raises at 2, so 1 is never asked about and {1, 2} is left.
  EXPECT_THROW(g.Remove(TIsMatch<int32_t>([](const int32_t& x) -> bool {
    if (x == 2) throw Boom();
    return true;
  })),
               Boom);
  EXPECT_EQ(V(g), (Ints{1, 2}));
}

TEST(DynamicArray, EmptyRecord) {
  TIntArray d;
  EXPECT_EQ(d.GetHigh(), -1);
  EXPECT_EQ(d.GetCount(), 0);
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(d.IndexOf(1), -1);
  // The predicate would accept anything, so -1 shows that it has nothing to accept.
  EXPECT_EQ(d.IndexOf([](const int32_t&) { return true; }), -1);
  EXPECT_EQ(d.FirstOrDefault(7), 7);
  EXPECT_FALSE(d.Contains(1));
  EXPECT_FALSE(d.Contains(TIsMatch<int32_t>([](const int32_t&) { return true; })));
  EXPECT_EQ(V(d.GetIndexes()), Ints{});
  EXPECT_TRUE(d.Reversed().IsEmpty());
  EXPECT_TRUE(d.Sorted().IsEmpty());
  EXPECT_TRUE(d.Filter([](const int32_t&) { return true; }).IsEmpty());
  EXPECT_EQ(d.GetAsString(), u"");
  EXPECT_TRUE(TIntArray::Empty() == d);
  // Unlike the calls above, which answer with an empty or default result, taking the tail needs at
  // least one item.
  EXPECT_THROW(d.Tail(), ERangeError);
}

TEST(DynamicArray, NewRecordsLeaveTheOriginal) {
  // In this order the sorted, reversed and tail results all differ from the original, so a call
  // that changed the record itself would be noticed at the end.
  TIntArray d{3, 1, 2};
  EXPECT_EQ(V(d.GetIndexes()), (Ints{0, 1, 2}));
  EXPECT_EQ(V(d.Sorted()), (Ints{1, 2, 3}));
  // A null comparison means the default order.
  EXPECT_EQ(V(d.Sorted(nullptr)), (Ints{1, 2, 3}));
  EXPECT_EQ(V(d.Sorted([](const int32_t& a, const int32_t& b) { return CompareInteger(b, a); })),
            (Ints{3, 2, 1}));
  EXPECT_EQ(V(d.Sorted(TComparer<int32_t>::Default())), (Ints{1, 2, 3}));
  EXPECT_EQ(V(d.Reversed()), (Ints{2, 1, 3}));
  EXPECT_EQ(V(d.Tail()), (Ints{1, 2}));
  EXPECT_EQ(V(d.Filter([](const int32_t& x) { return x != 1; })), (Ints{3, 2}));
  TIntArray clone = d.Clone();
  // A clone has a buffer of its own at once, where a plain copy shares until the first write.
  EXPECT_NE(clone.Elements.Buffer(), d.Elements.Buffer());
  EXPECT_EQ(V(clone), V(d));
  EXPECT_EQ(V(d), (Ints{3, 1, 2}));

  TIntArray one{1};
  // The result is a new record with the item added; the record called on keeps its single item.
  EXPECT_EQ(V(one.InlineAdd(2)), (Ints{1, 2}));
  EXPECT_EQ(V(one), (Ints{1}));

  TIntArray twice{1, 2};
  twice.Add(twice);
  EXPECT_EQ(V(twice), (Ints{1, 2, 1, 2}));
}

TEST(DynamicArray, AccessAndSearch) {
  // The value 20 is at index 1 and index 3, so the searches below also show that the first match
  // wins.
  TIntArray d{10, 20, 30, 20};
  auto twenty = [](const int32_t& x) { return x == 20; };
  auto none = [](const int32_t& x) { return x == 99; };
  EXPECT_EQ(d.First(), 10);
  EXPECT_EQ(d.GetLastItem(), 20);
  EXPECT_EQ(d.GetItem(2), 30);
  EXPECT_EQ(d.FirstOrDefault(7), 10);
  // Both 20 and 30 pass, and the earlier one is returned.
  EXPECT_EQ(d.GetItem(TIsMatch<int32_t>([](const int32_t& x) { return x > 15; })), 20);
  EXPECT_EQ(d.GetItemOrDefault(none, -1), -1);
  EXPECT_EQ(d.FindFirst(twenty), 20);
  EXPECT_EQ(d.FindFirst(none, -1), -1);
  EXPECT_EQ(d.IndexOf(twenty), 1);
  EXPECT_EQ(d.IndexOf(20), 1);
  EXPECT_EQ(d.IndexOf(99), -1);
  EXPECT_TRUE(d.Contains(30));
  EXPECT_TRUE(d.Contains(TIsMatch<int32_t>(twenty)));

  // The value searched for is the left operand of every comparer form.
  std::vector<std::pair<int32_t, int32_t>> calls;
  EXPECT_EQ(d.IndexOf(20, TEqualityComparison<int32_t>([&](const int32_t& l, const int32_t& r) {
                        calls.push_back({l, r});
                        return l == r;
                      })),
            1);
  // The search ends at the match: 10 and the first 20 are compared, 30 and the second 20 are not.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{20, 10}, {20, 20}}));
  // Any comparer object serves, not only the default one.
  class Tens : public IEqualityComparer<int32_t> {
   public:
    bool Equals(const int32_t& l, const int32_t& r) const override { return l / 10 == r / 10; }
    // Items that Equals takes as equal must have the same hash, so this divides by ten as well.
    int32_t GetHashCode(const int32_t& v) const override { return v / 10; }
  };
  // 35 is not in the record, but 35 / 10 and 30 / 10 are both 3, so index 2 matches.
  EXPECT_EQ(d.IndexOf(35, std::make_shared<Tens>()), 2);
}

TEST(DynamicArray, NotFound) {
  TIntArray d{1, 2};
  auto none = [](const int32_t& x) { return x == 99; };
  EXPECT_EQ(MessageOf([&] { d.FindFirst(none); }), u"Item not found");
  EXPECT_EQ(MessageOf([&] { d.GetItem(TIsMatch<int32_t>(none)); }), u"Item not found");
  // An empty record gives this same error here, not the range error that First raises.
  EXPECT_EQ(MessageOf([&] { TIntArray().FindFirst(none); }), u"Item not found");
}

// A match that empties the record: the item found is the one it matched, and
// a default taken from the record is still there to be returned.
TEST(DynamicArray, MatchThatEmptiesTheRecord) {
  TDynamicArray<String> d;
  auto emptying = [&d](const String& aMatch) {
    // The text to match is captured by value because the predicate is called after this function
    // has returned; the record is captured by reference because the predicate must empty that very
    // one.
    return TIsMatch<String>([&d, aMatch](const String& s) {
      d.Clear();
      return s == aMatch;
    });
  };
  struct Case {
    const char* name;
    std::function<String()> find;
    String want;
  };
  // The record is emptied at the first item asked about, yet finding "c" takes two more steps, so
  // the search must keep its own hold on the items. In the rows with a default, Elements[0] is
  // gone from the record by the time it is returned, and "a" is still expected.
  const Case cases[] = {
      {"FindFirst", [&] { return d.FindFirst(emptying(u"c")); }, u"c"},
      {"FindFirst, an item as the default", [&] { return d.FindFirst(emptying(u"x"), d.Elements[0]); }, u"a"},
      {"GetItem", [&] { return d.GetItem(emptying(u"c")); }, u"c"},
      {"GetItemOrDefault, an item as the default",
       [&] { return d.GetItemOrDefault(emptying(u"x"), d.Elements[0]); }, u"a"},
      {"Filter", [&] { return d.Filter(emptying(u"b")).GetItem(0); }, u"b"},
  };
  for (const Case& c : cases) {
    // The previous row left the record empty, so it is filled again.
    d = TDynamicArray<String>{u"a", u"b", u"c"};
    EXPECT_EQ(c.find(), c.want) << c.name;
    EXPECT_TRUE(d.IsEmpty()) << c.name;
  }
}

TEST(DynamicArray, OutOfRangeIsARangeError) {
  TIntArray d{1, 2, 3};
  TIntArray empty;
  // Move(5, 5) raises although Move(1, 1) does nothing, so the range is checked before equal
  // indexes are passed over. Insert past the count is not listed, since that fails an assertion
  // instead.
  std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"GetItem(-1)", [&] { d.GetItem(-1); }},         {"GetItem(Count)", [&] { d.GetItem(3); }},
      {"First of empty", [&] { empty.First(); }},      {"GetLastItem of empty", [&] { empty.GetLastItem(); }},
      {"SetItem(Count)", [&] { d.SetItem(3, 0); }},    {"SetItem(-1)", [&] { d.SetItem(-1, 0); }},
      {"GetAlter(Count)", [&] { d.GetAlter(3); }},     {"Move from past the end", [&] { d.Move(3, 0); }},
      {"Move to past the end", [&] { d.Move(0, 3); }}, {"Move to itself past the end", [&] { d.Move(5, 5); }},
      {"Move negative", [&] { d.Move(-1, 0); }},       {"Delete(Count)", [&] { d.Delete(3); }},
      {"Delete(-1)", [&] { d.Delete(-1); }},           {"Delete of empty", [&] { empty.Delete(0); }},
      {"Insert(-1)", [&] { d.Insert(-1, 0); }},
  };
  for (const auto& [name, f] : cases) {
    EXPECT_THROW(f(), ERangeError) << name;
  }
  // A failed call must leave the items alone, so after all the rows the record is as it began.
  EXPECT_EQ(V(d), (Ints{1, 2, 3}));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(DynamicArray, Equality) {
  struct Case {
    TIntArray a, b;
    bool equal;
  };
  std::vector<Case> cases = {
      {{1, 2}, {1, 3}, false}, {{1, 2}, {1, 2}, true},  {{}, {}, true},
      {{1}, {1, 2}, false},    {{1, 2}, {2, 1}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    int calls = 0;
    bool eq = c.a.Equals(c.b, [&](const int32_t& l, const int32_t& r) {
      ++calls;
      return l == r;
    });
    EXPECT_EQ(eq, c.equal) << "case " << i;
    // Records of different lengths are unequal without a single comparison, so the comparer must
    // not have been called.
    if (c.a.GetCount() != c.b.GetCount()) {
      EXPECT_EQ(calls, 0) << "case " << i;
    }
    EXPECT_EQ(TIntArray::AreEqual(c.a, c.b, [](const int32_t& l, const int32_t& r) { return l == r; }),
              c.equal)
        << "case " << i;
    EXPECT_EQ(c.a == c.b, c.equal) << "case " << i;
    EXPECT_EQ(c.a != c.b, !c.equal) << "case " << i;
  }
  // Equals stops at the first pair that differs; the record called on is left.
  std::vector<std::pair<int32_t, int32_t>> seen;
  TIntArray{1, 2, 3}.Equals(TIntArray{1, 5, 3}, [&](const int32_t& l, const int32_t& r) {
    seen.push_back({l, r});
    return l == r;
  });
  // 2 and 5 differ, so the third pair is never compared.
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 5}}));
}

TEST(DynamicArray, TextForm) {
  TIntArray d{1, -2, 30};
  EXPECT_EQ(d.GetAsString(), u"1,-2,30");
  TIntArray back = TIntArray::CreateFromString(d.GetAsString());
  EXPECT_EQ(V(back), (Ints{1, -2, 30}));
  TIntArray e;
  e.SetAsString(u"1,-2,30");
  EXPECT_TRUE(e == d);
  // Empty text stands for no items, not for one item that fails to convert.
  e.SetAsString(u"");
  EXPECT_TRUE(e.IsEmpty());

  // A failed conversion leaves the items as they were.
  TIntArray f{4, 5};
  // The 1 converts before x fails, yet the record still holds {4, 5}: it takes the new items only
  // once all have been read.
  EXPECT_THROW(f.SetAsString(u"1,x,3"), EConvertError);
  EXPECT_EQ(V(f), (Ints{4, 5}));
  // The comma promises another item, and the empty piece after it is no number.
  EXPECT_THROW(TIntArray::CreateFromString(u"7,"), EConvertError);
}

TEST(DynamicArray, ConstructionHoldsWhatItIsGiven) {
  EXPECT_EQ(V(TIntArray::Create({1, 2})), (Ints{1, 2}));
  // A single number is an item, not a length: the result holds one 5.
  EXPECT_EQ(V(TIntArray::Create(5)), (Ints{5}));
  EXPECT_EQ(V(TIntArray::Empty()), Ints{});
  EXPECT_EQ(V(TIntArray::Create(TArray<int32_t>())), Ints{});
}

TEST(DynamicArray, GrowingInPlaceKeepsLengthExact) {
  TIntArray d;
  for (int32_t i = 0; i < 1000; ++i) {
    d.Add(i);
    // Growth may set aside spare room, but the count must never include it.
    ASSERT_EQ(d.GetCount(), i + 1);
  }
  EXPECT_EQ(d.GetLastItem(), 999);
  EXPECT_EQ(d.IndexOf(999), 999);
  TIntArray copy = d;
  // Even with spare room in the buffer, the copy may not append there while the original shares
  // it.
  copy.Add(1000);
  EXPECT_EQ(d.GetCount(), 1000);
  EXPECT_EQ(copy.GetCount(), 1001);
}

TEST(DynamicArray, AddingOwnItemWhileGrowing) {
  // The item added is read from the buffer that the growth replaces.
  TIntArray d{7};
  // Over 200 additions the buffer is replaced on the way. An item read after its buffer was freed
  // could come out as something other than 7, which the search below looks for.
  for (int32_t i = 0; i < 200; ++i) d.Add(d.Elements[0]);
  EXPECT_EQ(d.GetCount(), 201);
  EXPECT_EQ(d.IndexOf([](const int32_t& x) { return x != 7; }), -1);

  TDynamicArray<String> s{u"a"};
  // Index i is always the last item, the one added by the round before.
  for (int32_t i = 0; i < 50; ++i) s.Add(s.Elements[i]);
  TDynamicArray<String> shared = s;
  // Here the buffer is left because it is shared, not only because it is full, and the argument
  // still points into the old one.
  shared.Add(shared.Elements[0]);
  EXPECT_EQ(s.GetCount(), 51);
  EXPECT_EQ(shared.GetCount(), 52);
  EXPECT_EQ(shared.GetLastItem(), u"a");
}

// An item of the record itself handed to an operation that changes the
// record: the operation must have its own copy before a growth frees the
// buffer or a shift moves the item away.
TEST(DynamicArray, OwnItemAsArgument) {
  using TStrings = TDynamicArray<String>;
  using Strings = std::vector<String>;
  struct Case {
    const char* name;
    std::function<void(TStrings&)> change;
    Strings want;
  };
  // In "Insert last" the argument refers to index 3, where "d" is. Once the items shift up, index
  // 3 holds "c", so an operation that read its argument late would insert "c" in front.
  const std::vector<Case> cases = {
      {"Insert first", [](TStrings& d) { d.Insert(0, d.Elements[0]); }, {u"a", u"a", u"b", u"c", u"d"}},
      {"Insert last",
       [](TStrings& d) { d.Insert(0, d.Elements[d.GetHigh()]); },
       {u"d", u"a", u"b", u"c", u"d"}},
      {"Insert at the end",
       [](TStrings& d) { d.Insert(d.GetCount(), d.Elements[0]); },
       {u"a", u"b", u"c", u"d", u"a"}},
      {"Add", [](TStrings& d) { d.Add(d.Elements[0]); }, {u"a", u"b", u"c", u"d", u"a"}},
      {"Add self", [](TStrings& d) { d.Add(d); }, {u"a", u"b", u"c", u"d", u"a", u"b", u"c", u"d"}},
      {"SetItem", [](TStrings& d) { d.SetItem(3, d.Elements[0]); }, {u"a", u"b", u"c", u"a"}},
      {"Remove", [](TStrings& d) { d.Remove(d.Elements[1]); }, {u"a", u"c", u"d"}},
  };
  auto items = [](const TStrings& d) { return Strings(d.Elements.begin(), d.Elements.end()); };
  // room: the items shift in place under the argument; shared: the record
  // leaves the buffer for a copy; full: a growth replaces the buffer.
  struct Layout {
    const char* name;
    // Keeps the record as built from its list; otherwise it is built again with an Add that leaves
    // spare room.
    bool full;
    bool shared;
  };
  for (const Layout& layout :
       {Layout{"room", false, false}, Layout{"shared", false, true}, Layout{"full", true, false}}) {
    for (const Case& c : cases) {
      TStrings d{u"a", u"b", u"c", u"d"};
      if (!layout.full) {
        d = TStrings{u"a", u"b", u"c"};
        d.Add(u"d");  // grows with room to spare
      }
      // Holds the buffer during the change in the shared layout. In the others it is an empty
      // record, so that the changed record stays the only owner.
      const TStrings other = layout.shared ? d : TStrings();
      c.change(d);
      EXPECT_EQ(items(d), c.want) << c.name << ", " << layout.name;
      // In the shared layout the second holder must still have the four items as they were.
      EXPECT_EQ(items(other), (layout.shared ? Strings{u"a", u"b", u"c", u"d"} : Strings{})) << c.name;
    }
  }
}

TEST(DynamicArray, GrowingPastTheLargestLengthIsARangeError) {
  TDynamicArray<TUntouchedByte> d;
  // Put straight into Elements, so that the huge array is not copied.
  d.Elements = LargestArray();
  // An empty result means the memory could not be had, and then there is nothing to test.
  if (d.IsEmpty()) GTEST_SKIP() << "no room for the largest array";
  // Each call asks for at least one item more than INT32_MAX, a length that no longer fits in
  // int32_t.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"Add of itself", [&] { d.Add(d); }},
      {"Add of a list", [&] { d.Add({TUntouchedByte('x')}); }},
      {"Add", [&] { d.Add(TUntouchedByte('x')); }},
      {"Insert", [&] { d.Insert(0, TUntouchedByte('x')); }},
  };
  for (const auto& [name, grow] : cases) {
    EXPECT_THROW(grow(), ERangeError) << name;
    // The error has to come before any change, which also lets the next row start from the same
    // full record.
    EXPECT_EQ(d.GetCount(), INT32_MAX) << name;
  }
}

namespace {
// Equality that notes which side each operand was on.
struct Sided {
  // This alone decides equality.
  int32_t value;
  // Only tells the operands apart in the noted calls.
  int32_t tag;
  // The operator has no other way to reach a test's list. It is written through without a null
  // check, so it must be set before any two items are compared.
  static std::vector<std::pair<int32_t, int32_t>>* calls;
  bool operator==(const Sided& r) const {
    calls->push_back({tag, r.tag});
    return value == r.value;
  }
};
std::vector<std::pair<int32_t, int32_t>>* Sided::calls = nullptr;
}  // namespace

TEST(DynamicArray, IndexOfPassesTheValueOnTheLeft) {
  std::vector<std::pair<int32_t, int32_t>> calls;
  Sided::calls = &calls;
  TDynamicArray<Sided> d{{1, 10}, {2, 11}};
  // Tag 99 marks the value searched for, 10 and 11 the items. It stands first in both pairs, and
  // the search ends at the second item, whose value is also 2.
  EXPECT_EQ(d.IndexOf(Sided{2, 99}), 1);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{99, 10}, {99, 11}}));
  calls.clear();
  // The enumerable has a search of its own, which must keep the same sides.
  EXPECT_EQ(d.Enum().IndexOf(Sided{2, 99}), 1);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{99, 10}, {99, 11}}));
  // The list is local to this test, so the pointer must not outlive it.
  Sided::calls = nullptr;
}
