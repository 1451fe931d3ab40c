// Extended enumerables: the array source, its enumerator and the value type
// that answers queries and builds new sequences.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "tests/support/Raised.h"

namespace {

using Ints = std::vector<int32_t>;
using TIntEnum = TEnumerableEx<int32_t>;

// Copies the elements into a std::vector so that gtest can compare and print them. The overload
// below goes through ToArray, so each check of V(e) on an enumerable also runs that conversion.
Ints V(const TArray<int32_t>& a) { return Ints(a.begin(), a.end()); }
Ints V(const TIntEnum& e) { return V(e.ToArray()); }

// A source that counts its live enumerators, so that a walk that forgets to
// free one shows up.
struct Tally {
  // Enumerators that exist right now: raised in the constructor, lowered in the destructor, and
  // expected to be 0 again once a walk has ended.
  int live = 0;
  // A running total that nothing lowers, so a test reads it before and after a walk and looks at
  // the difference.
  int made = 0;
};

// Forwards both moves and reads to a real array enumerator and adds nothing but the counting, so
// the walks under test see ordinary behaviour.
class CountingEnumerator : public TEnumerator<int32_t> {
 public:
  CountingEnumerator(TArray<int32_t> a, std::shared_ptr<Tally> t)
      : fInner(std::move(a)), fTally(std::move(t)) {
    ++fTally->live;
    ++fTally->made;
  }
  // Members are destroyed after this body has run, so fTally still points to the counters here.
  ~CountingEnumerator() override { --fTally->live; }

 protected:
  int32_t DoGetCurrent() override { return fInner.Current(); }
  bool DoMoveNext() override { return fInner.MoveNext(); }

 private:
  TArrayEnumerator<int32_t> fInner;
  std::shared_ptr<Tally> fTally;
};

// GetEnumerator makes a new counted enumerator on each call, while GetCount and GetItem answer
// straight from the array and leave the tally alone. That difference is what lets a test tell a
// walk from access by index.
class CountingSource : public IEnumerableEx<int32_t> {
 public:
  CountingSource(TArray<int32_t> a, std::shared_ptr<Tally> t) : fItems(std::move(a)), fTally(std::move(t)) {}
  // The caller owns the result. The count of live enumerators therefore drops as soon as the
  // caller's pointer goes out of scope, also when an exception unwinds the stack.
  std::unique_ptr<TEnumerator<int32_t>> GetEnumerator() override {
    return std::make_unique<CountingEnumerator>(fItems, fTally);
  }
  int32_t GetCount() override { return fItems.Length(); }
  int32_t GetItem(int32_t i) override { return fItems[i]; }

 private:
  TArray<int32_t> fItems;
  std::shared_ptr<Tally> fTally;
};

// Has no base class, so a handler for Exception or std::exception cannot catch it by accident; it
// gets out of the library code unless something there catches everything.
struct Boom {};

}  // namespace

TEST(ArrayEnumerator, PastTheEndStaysFalse) {
  for (const TArray<int32_t>& a : {TArray<int32_t>(), TArray<int32_t>{4, 5}}) {
    TArrayEnumerator<int32_t> e(a);
    Ints seen;
    while (e.MoveNext()) seen.push_back(e.Current());
    EXPECT_EQ(seen, V(a));
    // A failed move must not bring the walk back to life however often it is repeated, and Current
    // must then raise instead of handing back the last element. The empty array goes through the
    // same checks without having had a first element.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(e.MoveNext());
    EXPECT_THROW(e.Current(), ERangeError);
  }
  TArrayEnumerator<int32_t> fresh(TArray<int32_t>{1});
  EXPECT_THROW(fresh.Current(), ERangeError);  // before the first move
}

TEST(ArrayEnumerator, HoldsTheBuffer) {
  TArray<int32_t> a{1, 2};
  TArrayEnumerator<int32_t> e(a);
  a[0] = 7;        // a write into the shared buffer is seen
  a.SetLength(5);  // a resize gives `a` a copy; the enumerator keeps the old buffer
  // `a` now holds nothing of the old contents, so the 7 and the 2 read below can come only from
  // the buffer that the enumerator keeps alive.
  a = TArray<int32_t>();
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current(), 7);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current(), 2);
  EXPECT_FALSE(e.MoveNext());
}

TEST(EnumerableExArray, ContentUse) {
  TArray<int32_t> a{1, 2, 3};
  TEnumerableExArray<int32_t> copy(a, ecuCopy), reference(a, ecuReference), own(a, ecuOwn);
  TEnumerableExArray<int32_t> listed({1, 2, 3}, ecuOwn), none;
  // Written after all the sources are built: the copy still answers 1, while both the reference
  // and the owning form answer 9 because they share the buffer of `a`.
  a[0] = 9;
  EXPECT_EQ(copy.GetItem(0), 1);
  EXPECT_EQ(reference.GetItem(0), 9);
  EXPECT_EQ(own.GetItem(0), 9);
  EXPECT_EQ(listed.GetCount(), 3);
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_THROW(none.GetItem(0), ERangeError);
  // Three elements have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(copy.GetItem(3), ERangeError);
}

TEST(EnumerableEx, DefaultValueIsEmpty) {
  TIntEnum e;
  EXPECT_EQ(e.Count(), 0);
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(V(e), Ints{});
  EXPECT_EQ(e.FirstOrDefault(), 0);
  EXPECT_EQ(e.LastOrDefault(), 0);
  EXPECT_EQ(V(e.Tail()), Ints{});
  EXPECT_EQ(e.IndexOf(5), -1);
  // The predicate accepts everything, so a false answer can come only from there being no element
  // to ask about.
  EXPECT_FALSE(e.Any([](const int32_t&) { return true; }));
  int calls = 0;
  e.ForEach([&](const int32_t&) { ++calls; });
  EXPECT_EQ(calls, 0);
  // First with a predicate reports a failed search with this message; First without one on an
  // empty value is checked as an ERangeError in OutOfRangeIsARangeError.
  EXPECT_EQ(MessageOf([&] { e.First([](const int32_t&) { return true; }); }), u"No match for first item.");
  EXPECT_TRUE(TIntEnum::Empty() == e);
  // A null source reference is accepted and acts as an empty sequence, and Append can still build
  // a one-element value from it.
  TIntEnum absent = TIntEnum::Create(IEnumerableExRef<int32_t>());
  EXPECT_EQ(absent.Count(), 0);
  EXPECT_EQ(absent.Append(1).Count(), 1);
}

TEST(EnumerableEx, Transformations) {
  struct Case {
    const char* name;
    Ints input;
    std::function<TIntEnum(const TIntEnum&)> op;
    Ints want;
  };
  auto eq = [](const int32_t& a, const int32_t& b) { return a == b; };
  // Distinct keeps first appearances in their order, so 3, 1, 3, 2, 1 becomes 3, 1, 2. GetRange(2,
  // 2) on four elements ends exactly at the count, 2 + 2 = 4, and is still valid. GetRange(9, -1)
  // on one element gives an empty result: a count below zero means nothing is taken, even with a
  // start beyond the end.
  std::vector<Case> cases = {
      {"Distinct", {3, 1, 3, 2, 1}, [&](const TIntEnum& e) { return e.Distinct(eq); }, {3, 1, 2}},
      {"Reverse", {1, 2, 3}, [](const TIntEnum& e) { return e.Reverse(); }, {3, 2, 1}},
      {"Reverse empty", {}, [](const TIntEnum& e) { return e.Reverse(); }, {}},
      {"Tail", {1, 2, 3}, [](const TIntEnum& e) { return e.Tail(); }, {2, 3}},
      {"Tail of one", {1}, [](const TIntEnum& e) { return e.Tail(); }, {}},
      {"GetRange", {10, 20, 30, 40}, [](const TIntEnum& e) { return e.GetRange(1, 2); }, {20, 30}},
      {"GetRange to end", {10, 20, 30, 40}, [](const TIntEnum& e) { return e.GetRange(2, 2); }, {30, 40}},
      {"GetRange none", {10, 20, 30, 40}, [](const TIntEnum& e) { return e.GetRange(1, 0); }, {}},
      {"GetRange negative count", {10}, [](const TIntEnum& e) { return e.GetRange(9, -1); }, {}},
      {"Append element", {1, 2}, [](const TIntEnum& e) { return e.Append(3); }, {1, 2, 3}},
      {"Append self", {1, 2}, [](const TIntEnum& e) { return e.Append(e); }, {1, 2, 1, 2}},
      {"Append list",
       {1},
       [](const TIntEnum& e) {
         return e.Append(TIntEnum{2, 3});
       },
       {1, 2, 3}},
      {"Replace", {1, 2, 3}, [](const TIntEnum& e) { return e.Replace(1, 9); }, {1, 9, 3}},
      {"Delete first", {1, 2, 3}, [](const TIntEnum& e) { return e.Delete(0); }, {2, 3}},
      {"Delete last", {1, 2, 3}, [](const TIntEnum& e) { return e.Delete(2); }, {1, 2}},
      {"Filter",
       {1, 2, 3, 4},
       [](const TIntEnum& e) { return e.Filter([](const int32_t& x) { return x % 2 == 0; }); },
       {2, 4}},
      {"Remove",
       {1, 2, 3, 4},
       [](const TIntEnum& e) { return e.Remove([](const int32_t& x) { return x % 2 == 0; }); },
       {1, 3}},
      {"Sort", {3, 1, 2}, [](const TIntEnum& e) { return e.Sort(CompareInteger); }, {1, 2, 3}},
      {"Sort descending",
       {3, 1, 2},
       [](const TIntEnum& e) {
         // Swapping the operands turns the order round without touching the comparison itself.
         return e.Sort([](const int32_t& a, const int32_t& b) { return CompareInteger(b, a); });
       },
       {3, 2, 1}},
  };
  for (const Case& c : cases) {
    TArray<int32_t> a = TArray<int32_t>::Create(static_cast<int32_t>(c.input.size()));
    for (size_t i = 0; i < c.input.size(); ++i) a[static_cast<int32_t>(i)] = c.input[i];
    // The value shares the buffer of `a`, so an operation that worked in place instead of building
    // a new sequence would show up in both of the last two checks.
    TIntEnum e(a);
    TIntEnum r = c.op(e);
    EXPECT_EQ(V(r), c.want) << c.name;
    EXPECT_EQ(V(e), c.input) << c.name << ": the value called on changed";
    EXPECT_EQ(V(a), c.input) << c.name << ": the source array changed";
  }
}

TEST(EnumerableEx, Access) {
  TIntEnum e{10, 20, 30};
  EXPECT_EQ(e.Count(), 3);
  EXPECT_EQ(e.First(), 10);
  EXPECT_EQ(e.Head(), 10);
  EXPECT_EQ(e.Last(), 30);
  EXPECT_EQ(e.GetItem(1), 20);
  EXPECT_EQ(e.FirstOrDefault(), 10);
  EXPECT_EQ(e.LastOrDefault(), 30);
  // Matches 20 and 30, so First and IndexOf have to stop at the earlier one and answer 20 and
  // index 1.
  auto big = [](const int32_t& x) { return x > 15; };
  auto none = [](const int32_t& x) { return x > 99; };
  EXPECT_EQ(e.First(big), 20);
  // Without a match the result is 0 for int32_t, unless the caller passes a default of its own, as
  // with the -1 in the next check.
  EXPECT_EQ(e.FirstOrDefault(none), 0);
  EXPECT_EQ(e.FirstOrDefault(none, -1), -1);
  EXPECT_EQ(e.FirstOrDefault(big, -1), 20);
  EXPECT_TRUE(e.Any(big));
  EXPECT_EQ(e.IndexOf(big), 1);
  EXPECT_EQ(e.IndexOf(none), -1);
  EXPECT_EQ(e.IndexOf(30), 2);
  EXPECT_TRUE(e.Contains(20));
  EXPECT_FALSE(e.Contains(21));
  EXPECT_TRUE(e.Contains(TIsMatch<int32_t>(big)));
  EXPECT_FALSE(e.Contains(TIsMatch<int32_t>(none)));
}

TEST(EnumerableEx, OutOfRangeIsARangeError) {
  TIntEnum empty;
  TIntEnum three{1, 2, 3};
  // GetRange(2, 2) on three elements would need index 3. In GetRange(1, INT32_MAX) the sum of
  // start and count does not fit in 32 bits; a bound check that wrapped to a negative number would
  // let it through, so it has to raise like the plain cases.
  std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"First of empty", [&] { empty.First(); }},
      {"Head of empty", [&] { empty.Head(); }},
      {"Last of empty", [&] { empty.Last(); }},
      {"GetItem(-1)", [&] { three.GetItem(-1); }},
      {"GetItem(Count)", [&] { three.GetItem(3); }},
      {"GetRange past the end", [&] { three.GetRange(2, 2); }},
      {"GetRange negative start", [&] { three.GetRange(-1, 1); }},
      {"GetRange overflowing", [&] { three.GetRange(1, INT32_MAX); }},
      {"Replace(Count)", [&] { three.Replace(3, 0); }},
      {"Replace(-1)", [&] { three.Replace(-1, 0); }},
      {"Delete of empty", [&] { empty.Delete(0); }},
      {"Delete(Count)", [&] { three.Delete(3); }},
      {"Delete(-1)", [&] { three.Delete(-1); }},
  };
  for (const auto& [name, f] : cases) {
    EXPECT_THROW(f(), ERangeError) << name;
  }
  // The refused calls on `three` must leave its elements as they were.
  EXPECT_EQ(V(three), (Ints{1, 2, 3}));
}

TEST(EnumerableEx, CreateSharesOrCopies) {
  TArray<int32_t> a{1, 2, 3};
  // Building from an array shares its buffer. A separate copy has to be asked for through a source
  // made with ecuCopy, as on the next line.
  TIntEnum shared(a);
  TIntEnum copied(std::make_shared<TEnumerableExArray<int32_t>>(a, ecuCopy));
  TIntEnum listed = TIntEnum::Create({1, 2, 3});
  a[0] = 9;
  EXPECT_EQ(shared.GetItem(0), 9);
  EXPECT_EQ(copied.GetItem(0), 1);
  EXPECT_EQ(listed.GetItem(0), 1);
  // ToArray is never the source's own array.
  TArray<int32_t> out = shared.ToArray();
  EXPECT_NE(out.Buffer(), a.Buffer());
  out[1] = 8;
  EXPECT_EQ(a[1], 2);
  // A copy of the value shares the source.
  TIntEnum copy = shared;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
  a[2] = 7;
  EXPECT_EQ(copy.GetItem(2), 7);
}

TEST(EnumerableEx, Equality) {
  struct Case {
    TIntEnum a, b;
    bool equal;
  };
  // Equality goes by elements and length: {1, 2} is a prefix of {1, 2, 3} and still differs from
  // it. A value without any source equals one made over an empty array.
  std::vector<Case> cases = {
      {{1, 2}, {1, 2}, true},
      {{1, 2}, {1, 2, 3}, false},
      {{1, 2}, {1, 3}, false},
      {{}, {}, true},
      {TIntEnum(), TIntEnum::Create(TArray<int32_t>()), true},
      {{1}, {}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
    EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
  }
}

TEST(EnumerableEx, OperandOrder) {
  TIntEnum e{1, 2};
  // Logs the operands of each Equals call in order, which shows both which side the item is on and
  // how many comparisons were made.
  class Recorder : public IEqualityComparer<int32_t> {
   public:
    explicit Recorder(std::vector<std::pair<int32_t, int32_t>>* calls) : fCalls(calls) {}
    bool Equals(const int32_t& l, const int32_t& r) const override {
      fCalls->push_back({l, r});
      return l == r;
    }
    int32_t GetHashCode(const int32_t& v) const override { return v; }

   private:
    // Not owned: the vector is a local of the test and outlives the comparer, which is a temporary
    // of the Contains call.
    std::vector<std::pair<int32_t, int32_t>>* fCalls;
  };
  std::vector<std::pair<int32_t, int32_t>> calls;
  EXPECT_TRUE(e.Contains(2, std::make_shared<Recorder>(&calls)));
  // The item is the left operand and the walk stops at the match.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 2}}));

  std::vector<std::pair<int32_t, int32_t>> seen;
  // The first 3 is kept without a call because nothing is retained yet. Then 1 is compared with 3
  // and kept, and the last 3 meets the retained 3 at once, so it is not compared with 1.
  TIntEnum{3, 1, 3}.Distinct([&](const int32_t& candidate, const int32_t& kept) {
    seen.push_back({candidate, kept});
    return candidate == kept;
  });
  // Candidate left, retained right, stopping at the first hit.
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {3, 3}}));
}

TEST(EnumerableEx, OneEnumeratorPerWalkFreedOnEveryWayOut) {
  auto tally = std::make_shared<Tally>();
  TIntEnum e(std::make_shared<CountingSource>(TArray<int32_t>{1, 2, 3}, tally));
  auto yes = [](const int32_t& x) { return x == 2; };
  auto no = [](const int32_t&) { return false; };
  // Throws at the second element, so the enumerator is in the middle of its walk when the stack
  // unwinds.
  auto boom = [](const int32_t& x) -> bool {
    if (x == 2) throw Boom();
    return false;
  };
  auto eq = [](const int32_t& a, const int32_t& b) { return a == b; };
  struct Case {
    const char* name;
    std::function<void()> walk;
    bool throws;
  };
  std::vector<Case> cases = {
      {"First found", [&] { e.First(yes); }, false},
      {"First none", [&] { e.First(no); }, true},
      {"First raising", [&] { e.First(boom); }, true},
      {"FirstOrDefault", [&] { e.FirstOrDefault(yes); }, false},
      {"FirstOrDefault with default", [&] { e.FirstOrDefault(no, 5); }, false},
      {"Any", [&] { e.Any(yes); }, false},
      {"Any raising", [&] { e.Any(boom); }, true},
      {"Contains", [&] { e.Contains(2); }, false},
      {"Contains with comparer", [&] { e.Contains(2, TEqualityComparer<int32_t>::Default()); }, false},
      {"Tail", [&] { e.Tail(); }, false},
      {"Filter raising", [&] { e.Filter(boom); }, true},
      {"Remove raising", [&] { e.Remove(boom); }, true},
      {"Distinct raising", [&] { e.Distinct([](const int32_t&, const int32_t&) -> bool { throw Boom(); }); },
       true},
      {"Distinct", [&] { e.Distinct(eq); }, false},
      {"ToArray", [&] { e.ToArray(); }, false},
      {"ToCreateList", [&] { e.ToCreateList(); }, false},
      {"ForEach raising", [&] { e.ForEach([&](const int32_t& x) { boom(x); }); }, true},
      {"range-for with break",
       [&] {
         // Leaving by break abandons the walk with one element unread; the enumerator behind the
         // loop must be freed all the same.
         for (int32_t x : e) {
           if (x == 2) break;
         }
       },
       false},
  };
  for (const Case& c : cases) {
    int before = tally->made;
    if (c.throws) {
      // Any exception type will do here, because the table mixes Boom with the library's own error
      // for a search without a match.
      EXPECT_ANY_THROW(c.walk()) << c.name;
    } else {
      EXPECT_NO_THROW(c.walk()) << c.name;
    }
    // Exactly one: 0 would mean that the walk bypassed the enumerator, and 2 that the source was
    // walked twice for one call.
    EXPECT_EQ(tally->made - before, 1) << c.name;
    EXPECT_EQ(tally->live, 0) << c.name;
  }
  // Index-based operations never ask for an enumerator.
  int before = tally->made;
  e.IndexOf(yes);
  e.GetRange(0, 2);
  e.Reverse();
  e.Last();
  EXPECT_EQ(tally->made, before);
}

TEST(EnumerableEx, CallableExceptionsPassUnchanged) {
  TIntEnum e{1, 2};
  // The original type must arrive, not a library exception wrapped around it.
  EXPECT_THROW(e.ForEach([](const int32_t&) { throw Boom(); }), Boom);
  EXPECT_EQ(MessageOf([&] { e.Filter([](const int32_t&) -> bool { throw EConvertError(u"x"); }); }), u"x");
}

TEST(EnumerableEx, IterationAndLists) {
  TIntEnum e{4, 5, 6};
  Ints seen;
  for (int32_t x : e) seen.push_back(x);
  EXPECT_EQ(seen, (Ints{4, 5, 6}));
  seen.clear();
  e.ForEach([&](const int32_t& x) { seen.push_back(x); });
  EXPECT_EQ(seen, (Ints{4, 5, 6}));
  // The caller owns the new list; the unique_ptr frees it at the end of the test.
  std::unique_ptr<TList<int32_t>> list = e.ToCreateList();
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Items(2), 6);
  int loops = 0;
  // The loop's range reference extends the life of the temporary until the loop ends.
  for (int32_t x : TIntEnum()) loops += x;
  EXPECT_EQ(loops, 0);
}
