// The platform's array sort: every shape and size in order, n log n
// comparisons even against an adversary, no item read or written outside the
// range whatever the comparer answers, and no item lost when it throws.
#include "Platform/Rtl/ArraySort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Platform/Rtl/String.h"

namespace {

using Ints = std::vector<int32_t>;

// Far above what the sort needs (about 1.2 n log2 n on random input, twice
// that once heap sort takes over), far below a quadratic count.
double ComparisonBound(size_t n) {
  const double items = static_cast<double>(n);
  return n < 2 ? 0 : 6.0 * items * std::log2(items);
}

struct TShape {
  const char* name;
  std::function<int32_t(int32_t i, int32_t n, std::mt19937& rng)> item;
};
const TShape kShapes[] = {
    {"random", [](int32_t, int32_t, std::mt19937& rng) { return static_cast<int32_t>(rng()); }},
    {"four values", [](int32_t, int32_t, std::mt19937& rng) { return static_cast<int32_t>(rng() % 4); }},
    {"sorted", [](int32_t i, int32_t, std::mt19937&) { return i; }},
    {"reversed", [](int32_t i, int32_t n, std::mt19937&) { return n - i; }},
    {"all equal", [](int32_t, int32_t, std::mt19937&) { return 7; }},
    {"organ pipe", [](int32_t i, int32_t n, std::mt19937&) { return std::min(i, n - 1 - i); }},
    {"sawtooth", [](int32_t i, int32_t, std::mt19937&) { return i % 17; }},
    {"sorted, last one small", [](int32_t i, int32_t n, std::mt19937&) { return i == n - 1 ? -1 : i; }},
};

TEST(ArraySort, OrdersEveryShapeAndSizeInNLogNComparisons) {
  std::mt19937 rng(1);
  std::vector<int32_t> sizes;
  for (int32_t n = 0; n <= 40; ++n) sizes.push_back(n);
  sizes.insert(sizes.end(), {100, 1000, 10007, 65536});
  for (const TShape& shape : kShapes) {
    for (int32_t n : sizes) {
      Ints items(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) items[static_cast<size_t>(i)] = shape.item(i, n, rng);
      Ints expected = items;
      std::sort(expected.begin(), expected.end());
      size_t comparisons = 0;
      SortItems(items.data(), n, [&](int32_t a, int32_t b) { return ++comparisons, a < b; });
      EXPECT_EQ(items, expected) << shape.name << ", " << n << " items";
      EXPECT_LE(comparisons, ComparisonBound(items.size())) << shape.name << ", " << n << " items";
    }
  }
}

// McIlroy's adversary ("A Killer Adversary for Quicksort", 1999): items start
// as undecided "gas" and are given their values only as the comparisons
// force them, so that every pivot turns out to be among the smallest. Its
// answers stay those of one order, the values it hands out.
class TAdversary {
 public:
  explicit TAdversary(int32_t n) : fValue(static_cast<size_t>(n), n), fGas(n) {}
  bool Less(int32_t x, int32_t y) {
    ++comparisons;
    if (Gas(x) && Gas(y)) Freeze(x == fCandidate ? x : y);
    if (Gas(x))
      fCandidate = x;
    else if (Gas(y))
      fCandidate = y;
    return fValue[static_cast<size_t>(x)] < fValue[static_cast<size_t>(y)];
  }
  int32_t Value(int32_t x) const { return fValue[static_cast<size_t>(x)]; }
  size_t comparisons = 0;

 private:
  bool Gas(int32_t x) const { return fValue[static_cast<size_t>(x)] == fGas; }
  void Freeze(int32_t x) { fValue[static_cast<size_t>(x)] = fSolid++; }
  std::vector<int32_t> fValue;
  int32_t fGas, fSolid = 0, fCandidate = 0;
};

TEST(ArraySort, AnAdversaryCannotMakeItQuadratic) {
  for (int32_t n : {1000, 20000}) {
    TAdversary adversary(n);
    Ints items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) items[static_cast<size_t>(i)] = i;
    SortItems(items.data(), n, [&](int32_t a, int32_t b) { return adversary.Less(a, b); });
    EXPECT_LE(adversary.comparisons, ComparisonBound(items.size())) << n;
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [&](int32_t a, int32_t b) {
      return adversary.Value(a) < adversary.Value(b);
    })) << n;
  }
}

// The range sorted lies between guard items that the comparer must never be
// shown and that must stay as they were; the checks hold without a memory
// checker, and under ASan the buffer's own ends are watched as well.
template <class T>
void SortBetweenGuards(std::vector<T> aItems, const T& aGuard,
                       const std::function<bool(const T&, const T&)>& aLess, const std::string& aWhat) {
  constexpr size_t kGuards = 8;
  std::vector<T> buffer(kGuards, aGuard);
  buffer.insert(buffer.end(), aItems.begin(), aItems.end());
  buffer.insert(buffer.end(), kGuards, aGuard);
  bool sawGuard = false;
  SortItems(buffer.data() + kGuards, static_cast<int32_t>(aItems.size()), [&](const T& a, const T& b) {
    if (a == aGuard || b == aGuard) sawGuard = true;
    return aLess(a, b);
  });
  EXPECT_FALSE(sawGuard) << aWhat;
  std::vector<T> got(buffer.begin() + kGuards, buffer.end() - kGuards);
  for (size_t k = 0; k < kGuards; ++k) {
    EXPECT_EQ(buffer[k], aGuard) << aWhat;
    EXPECT_EQ(buffer[buffer.size() - 1 - k], aGuard) << aWhat;
  }
  std::sort(got.begin(), got.end());
  std::sort(aItems.begin(), aItems.end());
  EXPECT_EQ(got, aItems) << aWhat << ": not a permutation of the input";
}

TEST(ArraySort, AComparerThatIsNoOrderKeepsItInsideTheRange) {
  std::mt19937 rng(5);
  struct Faulty {
    const char* name;
    std::function<bool(int32_t, int32_t)> less;
  };
  const Faulty faulty[] = {
      {"always true", [](int32_t, int32_t) { return true; }},
      {"always false", [](int32_t, int32_t) { return false; }},
      {"less or equal", [](int32_t a, int32_t b) { return a <= b; }},
      {"random", [&rng](int32_t, int32_t) { return rng() % 2 == 0; }},
      {"true for the first item", [](int32_t a, int32_t) { return a == 0; }},
  };
  for (const Faulty& f : faulty) {
    for (int32_t n : {2, 16, 17, 18, 100, 5000}) {
      Ints items(static_cast<size_t>(n));
      for (auto& v : items) v = static_cast<int32_t>(rng() % 50);
      SortBetweenGuards<int32_t>(items, -1, f.less,
                                 std::string(f.name) + ", " + std::to_string(n) + " items");
    }
  }
  // Strings move through the hole that insertion and heap sort keep.
  std::vector<String> words(300);
  for (String& w : words) w = String(3 + rng() % 10, static_cast<char16_t>(u'a' + rng() % 3));
  SortBetweenGuards<String>(
      words, u"guard", [](const String&, const String&) { return true; }, "strings, always true");
  SortBetweenGuards<String>(
      words, u"guard", [&rng](const String&, const String&) { return rng() % 3 == 0; }, "strings, random");
}

struct TStop {};

TEST(ArraySort, AThrowingComparerLosesNoItem) {
  std::mt19937 rng(9);
  std::vector<String> words(500);
  for (String& w : words) w = String(8 + rng() % 12, static_cast<char16_t>(u'a' + rng() % 26));
  std::vector<String> expected = words;
  std::sort(expected.begin(), expected.end());
  // In order, then always true, which ends in heap sort: each of insertion,
  // partition and heap sort is stopped somewhere.
  for (bool ordered : {true, false}) {
    for (size_t stopAt : {1u, 10u, 100u, 1000u, 3000u, 6000u}) {
      std::vector<String> items = words;
      size_t calls = 0;
      try {
        SortItems(items.data(), static_cast<int32_t>(items.size()), [&](const String& a, const String& b) {
          if (++calls == stopAt) throw TStop{};
          return ordered ? a < b : true;
        });
      } catch (const TStop&) {
      }
      std::sort(items.begin(), items.end());
      EXPECT_EQ(items, expected) << (ordered ? "ordered" : "always true") << ", stopped at call " << stopAt;
    }
  }
}

}  // namespace
