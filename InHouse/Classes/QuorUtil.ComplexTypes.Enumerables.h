#pragma once
// Extended enumerables: a value type that wraps any source of items and
// answers queries on it. Every transformation builds its whole result at once;
// nothing is deferred and the value called on keeps its items.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "InHouse/Classes/QuorUtil.ComplexTypes.TypeUtils.h"
#include "InHouse/Classes/QuorUtil.h"
#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/TArray.h"

enum TEnumerableContentUse : int32_t { ecuCopy = 0, ecuReference = 1, ecuOwn = 2 };

// A source of items. Held by std::shared_ptr, which is its reference count.
template <class T>
class IEnumerableEx : public IInterface {
 public:
  // A new enumerator positioned before the first item; the caller owns it.
  virtual std::unique_ptr<TEnumerator<T>> GetEnumerator() = 0;
  virtual int32_t GetCount() = 0;
  virtual T GetItem(int32_t i) = 0;
};

template <class T>
using IEnumerableExRef = std::shared_ptr<IEnumerableEx<T>>;

// Walks a dynamic array; holds its buffer for as long as it lives.
template <class T>
class TArrayEnumerator : public TEnumerator<T> {
 public:
  explicit TArrayEnumerator(TArray<T> aArray) : fArray(std::move(aArray)) {}

 protected:
  T DoGetCurrent() override {
    // Reading before the first move or after the last would leave the buffer.
    if (fIndex < 0 || fIndex >= fArray.Length()) throw ERangeError();
    return fArray[fIndex];
  }
  bool DoMoveNext() override {
    // Once past the end every move fails; the index stops there instead of
    // counting on towards an overflow.
    if (fIndex < fArray.Length()) ++fIndex;
    return fIndex <= fArray.Length() - 1;
  }

 private:
  TArray<T> fArray;
  int32_t fIndex = -1;
};

// The array-backed source. Its items are fixed when it is made.
template <class T>
class TEnumerableExArray : public IEnumerableEx<T> {
 public:
  TEnumerableExArray() = default;
  TEnumerableExArray(const TArray<T>& aItems, TEnumerableContentUse aUse)
      : fItems(aUse == ecuCopy ? TypeUtils<T>::CloneArray(aItems) : aItems) {}
  // A list written out at the call cannot be held, so it is always copied.
  TEnumerableExArray(std::initializer_list<T> aItems, TEnumerableContentUse aUse) : fItems(aItems) {}

  std::unique_ptr<TEnumerator<T>> GetEnumerator() override {
    return std::make_unique<TArrayEnumerator<T>>(fItems);
  }
  int32_t GetCount() override { return fItems.Length(); }
  T GetItem(int32_t i) override {
    if (i < 0 || i >= fItems.Length()) throw ERangeError();
    return fItems[i];
  }

 private:
  TArray<T> fItems;
};

// The end of a range-for over an enumerator.
struct TEnumeratorSentinel {};

// Lets range-for drive an enumerator: one enumerator per loop, freed with the
// iterator however the loop ends.
template <class T, class E = TEnumerator<T>>
class TEnumeratorIterator {
 public:
  explicit TEnumeratorIterator(std::unique_ptr<E> aEnumerator) : fEnumerator(std::move(aEnumerator)) {
    Advance();
  }
  const T& operator*() const { return *fCurrent; }
  TEnumeratorIterator& operator++() {
    Advance();
    return *this;
  }
  bool operator==(TEnumeratorSentinel) const { return !fCurrent.has_value(); }

 private:
  void Advance() {
    if (fEnumerator->MoveNext()) {
      fCurrent.emplace(fEnumerator->Current());
    } else {
      fCurrent.reset();
    }
  }
  std::unique_ptr<E> fEnumerator;
  std::optional<T> fCurrent;
};

template <class T>
class TEnumerableEx {
 public:
  TEnumerableEx() = default;
  explicit TEnumerableEx(IEnumerableExRef<T> aEnumerable) : fEnumerable(std::move(aEnumerable)) {}
  // Over the caller's array itself, not a copy.
  explicit TEnumerableEx(const TArray<T>& a)
      : fEnumerable(std::make_shared<TEnumerableExArray<T>>(a, ecuOwn)) {}
  TEnumerableEx(std::initializer_list<T> a)
      : fEnumerable(std::make_shared<TEnumerableExArray<T>>(a, ecuCopy)) {}

  static TEnumerableEx Create(IEnumerableExRef<T> aEnumerable) {
    return TEnumerableEx(std::move(aEnumerable));
  }
  static TEnumerableEx Create(const TArray<T>& a) { return TEnumerableEx(a); }
  static TEnumerableEx Create(std::initializer_list<T> a) { return TEnumerableEx(a); }
  static TEnumerableEx Empty() { return TEnumerableEx(); }

  // Access

  int32_t Count() const { return GetEnumerable()->GetCount(); }
  bool IsEmpty() const { return Count() == 0; }
  T GetItem(int32_t i) const {
    IEnumerableEx<T>* source = GetEnumerable().get();
    // Checked here as well, since any source may stand behind the value.
    if (i < 0 || i >= source->GetCount()) throw ERangeError();
    return source->GetItem(i);
  }
  std::unique_ptr<TEnumerator<T>> GetEnumerator() const { return GetEnumerable()->GetEnumerator(); }
  T First() const { return GetItem(0); }
  T Head() const { return GetItem(0); }
  T Last() const { return GetItem(Count() - 1); }
  T FirstOrDefault() const { return Count() <= 0 ? T() : GetItem(0); }
  T LastOrDefault() const {
    int32_t n = Count();
    return n <= 0 ? T() : GetItem(n - 1);
  }

  // Search

  T First(const TIsMatch<T>& aFunc) const {
    std::optional<T> found = FindMatch(aFunc);
    if (!found) throw Exception(u"No match for first item.");
    return std::move(*found);
  }
  T FirstOrDefault(const TIsMatch<T>& aFunc) const { return FirstOrDefault(aFunc, T()); }
  T FirstOrDefault(const TIsMatch<T>& aFunc, const T& aDefault) const {
    std::optional<T> found = FindMatch(aFunc);
    return found ? std::move(*found) : aDefault;
  }
  bool Any(const TIsMatch<T>& aFunc) const { return FindMatch(aFunc).has_value(); }
  int32_t IndexOf(const TIsMatch<T>& aFunc) const {
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
      if (aFunc(GetItem(i))) return i;
    }
    return -1;
  }
  int32_t IndexOf(const T& x) const {
    IEqualityComparerRef<T> comparer = TypeUtils<T>::DefaultEqualityComparer();
    return IndexOf(TIsMatch<T>([&](const T& item) { return comparer->Equals(x, item); }));
  }
  bool Contains(const T& aValue) const { return Contains(aValue, TypeUtils<T>::DefaultEqualityComparer()); }
  bool Contains(const T& aValue, const IEqualityComparerRef<T>& aComparer) const {
    return FindMatch([&](const T& item) { return aComparer->Equals(item, aValue); }).has_value();
  }
  bool Contains(const TIsMatch<T>& aFunc) const { return IndexOf(aFunc) != -1; }

  // Transformations: each returns a new value over a newly built array.

  TEnumerableEx Tail() const {
    TArray<T> result;
    bool first = true;
    Walk([&](const T& item) {
      if (!first) AppendItem(result, item);
      first = false;
      return false;
    });
    return TEnumerableEx(result);
  }
  TEnumerableEx GetRange(int32_t aAtIndex, int32_t aCount) const {
    TArray<T> result;
    if (aCount <= 0) return TEnumerableEx(result);
    if (aAtIndex < 0 || int64_t{aAtIndex} + aCount > Count()) throw ERangeError();
    for (int32_t i = aAtIndex; i < aAtIndex + aCount; ++i) AppendItem(result, GetItem(i));
    return TEnumerableEx(result);
  }
  TEnumerableEx Filter(const TFilterFunc<T>& aFunc) const {
    TArray<T> result;
    Walk([&](const T& item) {
      if (aFunc(item)) AppendItem(result, item);
      return false;
    });
    return TEnumerableEx(result);
  }
  TEnumerableEx Remove(const TIsMatch<T>& aFunc) const {
    TArray<T> result;
    Walk([&](const T& item) {
      if (!aFunc(item)) AppendItem(result, item);
      return false;
    });
    return TEnumerableEx(result);
  }
  // Of equal items the first survives; the order of first appearances holds.
  TEnumerableEx Distinct(const TEqualityComparison<T>& aFunc) const {
    TArray<T> retained;
    Walk([&](const T& candidate) {
      bool seen = false;
      {
        // Released before the append, so that the append grows in place.
        TArrayEnumerator<T> walker(retained);
        while (walker.MoveNext()) {
          if (aFunc(candidate, walker.Current())) {
            seen = true;
            break;
          }
        }
      }
      if (!seen) AppendItem(retained, candidate);
      return false;
    });
    return TEnumerableEx(retained);
  }
  TEnumerableEx Sort(const TComparison<T>& aFunc) const {
    return TEnumerableEx(TypeUtils<T>::SortArray(ToArray(), aFunc));
  }
  TEnumerableEx Reverse() const {
    int32_t n = Count();
    TArray<T> result = TArray<T>::Create(n);
    for (int32_t i = n - 1; i >= 0; --i) result[n - 1 - i] = GetItem(i);
    return TEnumerableEx(result);
  }
  TEnumerableEx Append(const TEnumerableEx& aList) const {
    TArray<T> result = ToArray();
    TArray<T> tail = aList.ToArray();
    for (const T& item : tail) AppendItem(result, item);
    return TEnumerableEx(result);
  }
  TEnumerableEx Append(const T& aElement) const {
    TArray<T> result = ToArray();
    AppendItem(result, aElement);
    return TEnumerableEx(result);
  }
  TEnumerableEx Replace(int32_t aIndex, const T& aValue) const {
    TArray<T> a = ToArray();
    if (aIndex < 0 || aIndex >= a.Length()) throw ERangeError();
    a[aIndex] = aValue;
    return TEnumerableEx(a);
  }
  TEnumerableEx Delete(int32_t aIndex) const {
    // ToArray is already a fresh array of our own, so it is changed in place.
    TArray<T> a = ToArray();
    int32_t n = a.Length();
    if (aIndex < 0 || aIndex >= n) throw ERangeError();
    for (int32_t j = aIndex; j < n - 1; ++j) a[j] = std::move(a[j + 1]);
    a.SetLength(n - 1);
    return TEnumerableEx(a);
  }

  // Conversion and iteration

  // A new array, never the source's own.
  TArray<T> ToArray() const {
    TArray<T> result;
    Walk([&](const T& item) {
      AppendItem(result, item);
      return false;
    });
    return result;
  }
  // The caller owns the list.
  std::unique_ptr<TList<T>> ToCreateList() const {
    auto list = std::make_unique<TList<T>>();
    Walk([&](const T& item) {
      list->Add(item);
      return false;
    });
    return list;
  }
  void ForEach(const TForEachProc<T>& aProc) const {
    Walk([&](const T& item) {
      aProc(item);
      return false;
    });
  }

  TEnumeratorIterator<T> begin() const { return TEnumeratorIterator<T>(GetEnumerator()); }
  TEnumeratorSentinel end() const { return {}; }

  friend bool operator==(TEnumerableEx a, TEnumerableEx b) {
    int32_t n = a.Count();
    if (n != b.Count()) return false;
    IEqualityComparerRef<T> comparer = TypeUtils<T>::DefaultEqualityComparer();
    for (int32_t i = 0; i < n; ++i) {
      if (!comparer->Equals(a.GetItem(i), b.GetItem(i))) return false;
    }
    return true;
  }
  friend bool operator!=(TEnumerableEx a, TEnumerableEx b) { return !(a == b); }

 private:
  // An absent source becomes an empty array source, stored into this value.
  const IEnumerableExRef<T>& GetEnumerable() const {
    if (!fEnumerable) fEnumerable = std::make_shared<TEnumerableExArray<T>>();
    return fEnumerable;
  }

  // One enumerator per walk; aVisit returns true to stop. The enumerator goes
  // with the unique_ptr on every way out, an exception included.
  template <class F>
  void Walk(F&& aVisit) const {
    std::unique_ptr<TEnumerator<T>> e = GetEnumerator();
    while (e->MoveNext()) {
      if (aVisit(e->Current())) return;
    }
  }
  template <class F>
  std::optional<T> FindMatch(F&& aFunc) const {
    std::optional<T> found;
    Walk([&](const T& item) {
      if (!aFunc(item)) return false;
      found.emplace(item);
      return true;
    });
    return found;
  }
  // Grows by exactly one item, as every result is built.
  static void AppendItem(TArray<T>& a, const T& v) { a.Append(v); }

  mutable IEnumerableExRef<T> fEnumerable;
};
