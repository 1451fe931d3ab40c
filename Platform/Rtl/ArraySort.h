#pragma once
// The platform's array sort: an in-place quicksort, not stable. Each range
// is split around the median of its second, middle and last items; ranges of
// up to 16 items are finished by insertion sort, and a range still to be
// split after twice log2 of the length splits is finished by heap sort, so
// that no input makes the sort quadratic.
//
// aLess(a, b) is true when a goes before b. Every scan stays inside its range
// even when aLess is not a strict order, so a faulty comparer gives an
// unsorted result, never a read or write outside the buffer. The items stay a
// permutation of the input, also when aLess throws.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/TArray.h"

namespace ArraySortDetail {

constexpr int32_t kInsertionLimit = 16;

// An item taken out of the array; its slot is refilled when it goes, also
// when a comparison throws.
template <class T>
struct THole {
  T* slot;
  T value;
  explicit THole(T* aSlot) : slot(aSlot), value(std::move(*aSlot)) {}
  THole(const THole&) = delete;
  THole& operator=(const THole&) = delete;
  ~THole() { *slot = std::move(value); }
};

template <class T, class Less>
void InsertionSort(T* aItems, int32_t aCount, Less& aLess) {
  for (int32_t i = 1; i < aCount; ++i) {
    if (!aLess(aItems[i], aItems[i - 1])) continue;
    THole<T> hole(aItems + i);
    do {
      *hole.slot = std::move(hole.slot[-1]);
      --hole.slot;
    } while (hole.slot > aItems && aLess(hole.value, hole.slot[-1]));
  }
}

// Sifts the item at aRoot down the heap of aCount items.
template <class T, class Less>
void SiftDown(T* aItems, int32_t aRoot, int32_t aCount, Less& aLess) {
  THole<T> hole(aItems + aRoot);
  // The first child is 2 * root + 1; the test keeps it below aCount without
  // overflow.
  while (aRoot < aCount / 2) {
    int32_t child = 2 * aRoot + 1;
    if (child + 1 < aCount && aLess(aItems[child], aItems[child + 1])) ++child;
    if (!aLess(hole.value, aItems[child])) break;
    *hole.slot = std::move(aItems[child]);
    hole.slot = aItems + child;
    aRoot = child;
  }
}

template <class T, class Less>
void HeapSort(T* aItems, int32_t aCount, Less& aLess) {
  for (int32_t i = aCount / 2; i-- > 0;) SiftDown(aItems, i, aCount, aLess);
  for (int32_t end = aCount - 1; end > 0; --end) {
    std::swap(aItems[0], aItems[end]);
    SiftDown(aItems, 0, end, aLess);
  }
}

// Swaps the median of the three items into aFirst.
template <class T, class Less>
void MedianToFirst(T* aFirst, T* a, T* b, T* c, Less& aLess) {
  if (aLess(*a, *b)) {
    if (aLess(*b, *c))
      std::swap(*aFirst, *b);
    else if (aLess(*a, *c))
      std::swap(*aFirst, *c);
    else
      std::swap(*aFirst, *a);
  } else if (aLess(*a, *c)) {
    std::swap(*aFirst, *a);
  } else if (aLess(*b, *c)) {
    std::swap(*aFirst, *c);
  } else {
    std::swap(*aFirst, *b);
  }
}

// Goes on from aFrom, an item that aGoOn holds for, towards aLimit (Step +1
// up, -1 down) to the first item that aGoOn is false for, or to aLimit
// itself: no item past it is read, whatever aGoOn answers. The bound is
// tested once for four items.
template <std::ptrdiff_t Step, class T, class GoOn>
T* ScanOn(T* aFrom, T* aLimit, GoOn aGoOn) {
  for (;;) {
    if ((Step > 0 ? aLimit - aFrom : aFrom - aLimit) < 4) {
      while (aFrom != aLimit && aGoOn(*(aFrom += Step))) {
      }
      return aFrom;
    }
    if (!aGoOn(aFrom[Step])) return aFrom + Step;
    if (!aGoOn(aFrom[2 * Step])) return aFrom + 2 * Step;
    if (!aGoOn(aFrom[3 * Step])) return aFrom + 3 * Step;
    aFrom += 4 * Step;
    if (!aGoOn(*aFrom)) return aFrom;
  }
}

// Splits items 1 to aCount - 1 around the median that MedianToFirst put in
// item 0 and returns where the second part begins: items before it do not go
// after the pivot, items from it on do not go before it. The result lies in
// 1 .. aCount - 1, so both parts are smaller than the range whatever aLess
// answers.
template <class T, class Less>
int32_t Partition(T* aItems, int32_t aCount, Less& aLess) {
  // Held aside, so that a small pivot stays in a register while the scans
  // write to the array; item 0 is not looked at until it is back.
  THole<T> pivot(aItems);
  T* const first = aItems + 1;
  T* const last = aItems + aCount - 1;
  T* i = first;
  T* j = last + 1;
  for (;;) {
    // With a strict order the scans end before their bounds, at the other
    // two of the three items or at the last pair swapped; the bounds are for
    // an order that is not one. Each scan's first test stands apart, so that
    // an item that ends it at once, as every item of a run of equal ones
    // does, costs one call and no jump.
    if (aLess(*i, pivot.value)) i = ScanOn<+1>(i, last, [&](const T& x) { return aLess(x, pivot.value); });
    --j;
    if (aLess(pivot.value, *j)) j = ScanOn<-1>(j, first, [&](const T& x) { return aLess(pivot.value, x); });
    if (i >= j) return static_cast<int32_t>(i - aItems);
    std::swap(*i, *j);
    ++i;
  }
}

template <class T, class Less>
void IntroSort(T* aItems, int32_t aCount, int32_t aDepth, Less& aLess) {
  while (aCount > kInsertionLimit) {
    if (aDepth-- == 0) return HeapSort(aItems, aCount, aLess);
    MedianToFirst(aItems, aItems + 1, aItems + aCount / 2, aItems + aCount - 1, aLess);
    const int32_t cut = Partition(aItems, aCount, aLess);
    // The smaller part first, by recursion; the larger one by the loop.
    if (cut < aCount - cut) {
      IntroSort(aItems, cut, aDepth, aLess);
      aItems += cut;
      aCount -= cut;
    } else {
      IntroSort(aItems + cut, aCount - cut, aDepth, aLess);
      aCount = cut;
    }
  }
  InsertionSort(aItems, aCount, aLess);
}

}  // namespace ArraySortDetail

template <class T, class Less>
void SortItems(T* aItems, int32_t aCount, Less aLess) {
  if (aCount < 2) return;
  int32_t depth = 0;
  for (int32_t n = aCount; n > 1; n >>= 1) depth += 2;
  ArraySortDetail::IntroSort(aItems, aCount, depth, aLess);
}

// Sorts the array's own items in place; a shared buffer is seen sorted by
// every holder.
template <class T, class Less>
void SortTArray(TArray<T>& aArray, Less aLess) {
  SortItems(aArray.Data(), aArray.Length(), aLess);
}

template <class T>
void SortTArray(TArray<T>& aArray, const IComparerRef<T>& aComparer) {
  const IComparer<T>& c = *aComparer;
  SortTArray(aArray, [&c](const T& a, const T& b) { return c.Compare(a, b) < 0; });
}
