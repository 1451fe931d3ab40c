// The character hash set and the right-to-left characters.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "InHouse/Classes/QuorUtil.Classes.h"

namespace {
// Counts members from outside by asking Contains about each of the 65536 code units, so the result
// does not depend on any count kept by the set.
int32_t MembersOf(const THashSet<Char>& s) {
  int32_t n = 0;
  // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
  // would not end. Each true answer adds 1.
  for (uint32_t c = 0; c <= 0xFFFF; ++c) n += s.Contains(static_cast<Char>(c));
  return n;
}

// FAIL records a failure and returns without throwing, so the handler below cannot mistake it for
// the expected error. An exception of another type passes through and fails the test that called
// this.
void ExpectDuplicates(const std::function<void()>& f) {
  try {
    f();
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Duplicates not allowed");
  }
}
}  // namespace

TEST(RightToLeftChars, MembersAndNonMembers) {
  ASSERT_NE(RightToLeftChars, nullptr);
  EXPECT_EQ(MembersOf(*RightToLeftChars), 1044);
  struct Case {
    Char c;
    bool in;
  };
  // Several rows sit on either side of an edge: 0x05BE is in and 0x05BF is out, 0xFEFC is in and
  // 0xFEFD is out.
  const Case cases[] = {
      {0x05D0, true},  {0x0627, true},  {0x200F, true},  {0x05BE, true},  {0xFEFC, true},
      {0xFDFC, true},  {0x0041, false}, {0x0660, false}, {0x05BF, false}, {0x200E, false},
      {0x0000, false}, {0xFE75, false}, {0xFEFD, false}, {0xFFFF, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(RightToLeftChars->Contains(k.c), k.in) << std::hex << static_cast<int>(k.c);
}

TEST(RightToLeftChars, ManyReadersAtOnce) {
  // The threads only count mismatches here, and the one check is made on the main thread after the
  // joins.
  std::atomic<int32_t> wrong{0};
  std::vector<std::thread> readers;
  readers.reserve(4);
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      if (MembersOf(*RightToLeftChars) != 1044) ++wrong;
    });
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(RightToLeftChars, NoSurrogateCodeUnitIsAMember) {
  for (uint32_t c = 0xD800; c <= 0xDFFF; ++c)
    ASSERT_FALSE(RightToLeftChars->Contains(static_cast<Char>(c))) << std::hex << c;
}

TEST(RightToLeftChars, TableRowsAreOrderedAndDisjoint) {
  int32_t total = 0;
  for (size_t i = 0; i < std::size(RightToLeftRanges); ++i) {
    const TCharRange& r = RightToLeftRanges[i];
    EXPECT_LE(r.First, r.Last) << i;
    if (i > 0) {
      EXPECT_LT(RightToLeftRanges[i - 1].Last, r.First) << i;
    }
    // Both ends belong to the row, hence the + 1. The sum equals the number of members only
    // because the rows do not overlap.
    total += r.Last - r.First + 1;
  }
  EXPECT_EQ(total, 1044);
  EXPECT_EQ(RightToLeftRanges[0].First, 0x05BE);
  EXPECT_EQ(RightToLeftRanges[33].Last, 0xFEFC);
}

TEST(HashSet, EmptySetIsUsable) {
  for (THashSet<Char>* s : {new THashSet<Char>(), new THashSet<Char>(TArray<Char>{})}) {
    EXPECT_FALSE(s->Contains(u'a'));
    s->Clear();
    EXPECT_EQ(MembersOf(*s), 0);
    s->Add(u'a');
    EXPECT_TRUE(s->Contains(u'a'));
    EXPECT_FALSE(s->Contains(u'A'));  // no case folding
    delete s;
  }
}

TEST(HashSet, DuplicateRaisesAndKeepsTheSet) {
  THashSet<Char> s(TArray<Char>{u'x', u'y'});
  ExpectDuplicates([&] { s.Add(u'x'); });
  EXPECT_EQ(MembersOf(s), 2);
  EXPECT_TRUE(s.Contains(u'x'));

  // Elements before the first duplicate stay; the ones after it are not reached.
  ExpectDuplicates([&] { s.Add(TArray<Char>{u'a', u'y', u'b'}); });
  EXPECT_TRUE(s.Contains(u'a'));
  EXPECT_FALSE(s.Contains(u'b'));
  // These are x, y and the newly added a.
  EXPECT_EQ(MembersOf(s), 3);
}

TEST(HashSet, DuplicateInTheArrayConstructorRaises) {
  ExpectDuplicates([] { THashSet<Char> s(TArray<Char>{u'q', u'r', u'q'}); });
}

TEST(HashSet, ClearRemovesEveryMember) {
  // The lone surrogate 0xD800 is stored like any other code unit.
  THashSet<Char> s(TArray<Char>{u'a', 0x05D0, 0xD800});
  EXPECT_EQ(MembersOf(s), 3);
  s.Clear();
  EXPECT_EQ(MembersOf(s), 0);
  s.Add(u'a');  // a cleared set takes the old members again
  EXPECT_TRUE(s.Contains(u'a'));
}
