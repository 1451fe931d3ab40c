#pragma once
// The platform's array sort: an in-place quicksort that takes the middle
// element of each range as pivot. Not stable.
#include <cstdint>
#include <utility>

#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/TArray.h"

// aCompare(a, b) gives negative, zero or positive. The scans stay inside the
// range even when the comparison is not a consistent order, so a faulty
// comparer gives an unsorted result, never a read outside the buffer.
template <class T, class Compare>
void QuickSortRange(T* aItems, int32_t aLow, int32_t aHigh, Compare& aCompare) {
  while (aLow < aHigh) {
    int32_t i = aLow, j = aHigh;
    const T pivot = aItems[aLow + (aHigh - aLow) / 2];
    do {
      while (i < aHigh && aCompare(aItems[i], pivot) < 0) ++i;
      while (j > aLow && aCompare(aItems[j], pivot) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(aItems[i], aItems[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurse into the smaller part and loop over the larger one, so that the
    // stack stays logarithmic in the worst case.
    if (j - aLow < aHigh - i) {
      if (aLow < j) QuickSortRange(aItems, aLow, j, aCompare);
      aLow = i;
    } else {
      if (i < aHigh) QuickSortRange(aItems, i, aHigh, aCompare);
      aHigh = j;
    }
  }
}

// Sorts the array's own items in place; a shared buffer is seen sorted by
// every holder.
template <class T, class Compare>
void SortTArray(TArray<T>& aArray, Compare aCompare) {
  if (aArray.Length() > 1) QuickSortRange(aArray.Data(), 0, aArray.Length() - 1, aCompare);
}

template <class T>
void SortTArray(TArray<T>& aArray, const IComparerRef<T>& aComparer) {
  const IComparer<T>& c = *aComparer;
  SortTArray(aArray, [&c](const T& a, const T& b) { return c.Compare(a, b); });
}
