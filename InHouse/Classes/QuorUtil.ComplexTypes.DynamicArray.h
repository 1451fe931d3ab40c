#pragma once
// A value type over one dynamic array, with list operations. Copies share the
// buffer until one of them changes it (copy-on-write): in-place writes make the
// buffer our own first, resizes rely on the array's own copy of a shared
// buffer, and the rest build a new array.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <typeinfo>
#include <utility>

#include "InHouse/Classes/QuorUtil.ComplexTypes.Enumerables.h"
#include "InHouse/Classes/QuorUtil.ComplexTypes.TypeUtils.h"
#include "InHouse/Classes/QuorUtil.h"
#include "InHouse/Routines/MClock.h"
#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/TArray.h"

template <class T>
struct TDynamicArray {
  using PT = T*;

  TArray<T> Elements;

  TDynamicArray() = default;
  TDynamicArray(std::initializer_list<T> v) : Elements(v) {}
  // From a plain array: a copy of its items, a buffer of our own.
  TDynamicArray(const TArray<T>& v) : Elements(TypeUtils<T>::CloneArray(v)) {}

  static TDynamicArray Create(std::initializer_list<T> v) { return TDynamicArray(v); }
  static TDynamicArray Create(const TArray<T>& v) { return TDynamicArray(v); }
  static TDynamicArray Create(const T& v) { return TDynamicArray{v}; }
  static TDynamicArray CreateFromString(const String& s) {
    TDynamicArray r;
    r.SetAsString(s);
    return r;
  }
  static TDynamicArray Empty() { return TDynamicArray(); }

  // Access

  int32_t GetCount() const { return Elements.Length(); }
  int32_t GetHigh() const { return GetCount() - 1; }
  bool IsEmpty() const { return GetCount() == 0; }
  T GetItem(int32_t i) const {
    CheckIndex(i);
    return Elements[i];
  }
  T First() const {
    CheckIndex(0);
    return Elements[0];
  }
  T GetLastItem() const {
    CheckIndex(GetHigh());
    return Elements[GetHigh()];
  }
  T FirstOrDefault(const T& aDefault) const { return GetCount() <= 0 ? aDefault : Elements[0]; }
  T GetItem(const TIsMatch<T>& aIsMatch) const { return TypeUtils<T>::ArrayGetItem(Elements, aIsMatch); }
  T GetItemOrDefault(const TIsMatch<T>& aIsMatch, const T& aDefault) const {
    return TypeUtils<T>::ArrayGetItemOrDefault(Elements, aIsMatch, aDefault);
  }
  // The item is read from the buffer the match was tested on, which the
  // match may have taken from the record.
  T FindFirst(const TIsMatch<T>& aIsMatch) const { return TypeUtils<T>::ArrayGetItem(Elements, aIsMatch); }
  T FindFirst(const TIsMatch<T>& aIsMatch, const T& aDefault) const {
    return TypeUtils<T>::ArrayGetItemOrDefault(Elements, aIsMatch, aDefault);
  }
  // Valid until the next operation that resizes or replaces Elements.
  PT GetAlter(int32_t i) {
    CheckIndex(i);
    EnsureUnique();
    return &Elements[i];
  }

  // Search

  int32_t IndexOf(const TIsMatch<T>& aIsMatch) const {
    TArray<T> items = Elements;  // the match may change the record
    int32_t high = items.High();
    for (int32_t i = 0; i <= high; ++i) {
      if (aIsMatch(items[i])) return i;
    }
    return -1;
  }
  int32_t IndexOf(const T& a) const {
    IEqualityComparerRef<T> comparer = TypeUtils<T>::DefaultEqualityComparer();
    // The platform's equality gives the same answer called directly, without a
    // virtual call per item.
    const IEqualityComparer<T>& c = *comparer;
    if (typeid(c) == typeid(TypeUtilsDetail::TPlatformEqualityComparer<T>)) {
      const T* first = Elements.begin();
      const T* last = Elements.end();
      const T* hit =
          std::find_if(first, last, [&](const T& item) { return TypeUtilsDetail::PlatformEquals(a, item); });
      return hit == last ? -1 : static_cast<int32_t>(hit - first);
    }
    return IndexOf(a, comparer);
  }
  int32_t IndexOf(const T& a, const IEqualityComparerRef<T>& aComparer) const {
    return IndexOf(TIsMatch<T>([&](const T& item) { return aComparer->Equals(a, item); }));
  }
  int32_t IndexOf(const T& a, const TEqualityComparison<T>& aComparer) const {
    return IndexOf(TIsMatch<T>([&](const T& item) { return aComparer(a, item); }));
  }
  bool Contains(const T& v) const { return TypeUtils<T>::ArrayContains(Elements, v); }
  bool Contains(const TIsMatch<T>& aMatch) const { return TypeUtils<T>::ArrayContains(Elements, aMatch); }

  // Changes to the record

  // A shared buffer is replaced by a copy of our own; other holders keep theirs.
  void EnsureUnique() {
    if (DynArrayRefCount(Elements) > 1) Elements = TypeUtils<T>::CloneArray(Elements);
  }
  void SetItem(int32_t i, const T& v) {
    CheckIndex(i);
    EnsureUnique();
    Elements[i] = v;
  }
  // The resize alone protects other holders: a shared buffer is copied first.
  void Add(const T& v) { Elements.Append(v); }
  void Add(std::initializer_list<T> v) { AddItems(TArray<T>(v)); }
  // Adding a record to itself doubles it.
  void Add(const TDynamicArray& v) { AddItems(v.Elements); }
  void Add(const TEnumerableEx<T>& v) { AddItems(v.ToArray()); }
  void Insert(int32_t i, const T& v) {
    if (i < 0) throw ERangeError();
    EnsureUnique();
    // 1809 is part of the message text, not a line of this file.
    if (GetCount() < i) AssertionFailed(String(), u"InHouse\\Classes\\QuorUtil.ComplexTypes", 1809);
    // v may be an item of this record: the growth may free its buffer and the
    // shift moves the items, so it is copied before either.
    T value = v;
    Elements.SetLength(GrownLength(GetCount(), 1));
    for (int32_t j = GetHigh(); j >= i + 1; --j) Elements[j] = std::move(Elements[j - 1]);
    Elements[i] = std::move(value);
  }
  void Delete(int32_t i) {
    CheckIndex(i);
    EnsureUnique();
    for (int32_t j = i; j <= GetCount() - 2; ++j) Elements[j] = std::move(Elements[j + 1]);
    Elements.SetLength(GetCount() - 1);
  }
  void Move(int32_t aFrom, int32_t aTo) {
    CheckIndex(aFrom);
    CheckIndex(aTo);
    if (aFrom == aTo) return;
    EnsureUnique();
    T kept = std::move(Elements[aFrom]);
    if (aFrom < aTo) {
      for (int32_t j = aFrom; j <= aTo - 1; ++j) Elements[j] = std::move(Elements[j + 1]);
    } else {
      for (int32_t j = aFrom; j >= aTo + 1; --j) Elements[j] = std::move(Elements[j - 1]);
    }
    Elements[aTo] = std::move(kept);
  }
  void Remove(const T& v) {
    int32_t i = IndexOf(v);
    if (i >= 0) Delete(i);
  }
  // Tests from the last index down, so a deletion moves only tested items.
  void Remove(const TIsMatch<T>& aFunc) {
    for (int32_t i = GetHigh(); i >= 0; --i) {
      // Bounded again: the predicate may have shortened the record.
      if (i > GetHigh()) continue;
      T item = Elements[i];
      if (aFunc(item)) Delete(i);
    }
  }
  void DeleteItems(const TIsMatch<T>& aDelete) { Remove(aDelete); }
  void Clear() { Elements = TArray<T>(); }
  // A new sorted buffer; other holders of the old one keep the old order.
  void Sort(const TComparison<T>& aComparison) { Elements = TypeUtils<T>::SortArray(Elements, aComparison); }
  // Elements is replaced only once the whole text has converted.
  void SetAsString(const String& v) { Elements = TypeUtils<T>::FromString(v); }

  // New records and arrays; the record called on is unchanged.

  TDynamicArray Clone() const { return FromOwn(TypeUtils<T>::CloneArray(Elements)); }
  TDynamicArray Tail() const {
    TArray<T> items = Elements;
    return FromOwn(TypeUtils<T>::Tail(items));
  }
  TDynamicArray Reversed() const { return FromOwn(TypeUtils<T>::ReverseArray(Elements)); }
  TDynamicArray Sorted(const IComparerRef<T>& aComparer = nullptr) const {
    if (!aComparer) return FromOwn(TypeUtils<T>::SortArray(Elements));
    return FromOwn(TypeUtils<T>::SortArray(Elements, aComparer));
  }
  TDynamicArray Sorted(std::nullptr_t) const { return Sorted(IComparerRef<T>()); }
  TDynamicArray Sorted(const TComparison<T>& aComparer) const {
    return Sorted(IComparerRef<T>(std::make_shared<TDelegatedComparer<T>>(aComparer)));
  }
  TDynamicArray Filter(const TIsMatch<T>& aIsMatch) const {
    return FromOwn(TypeUtils<T>::FilterArray(Elements, aIsMatch));
  }
  TDynamicArray InlineAdd(const T& v) const {
    TDynamicArray r = *this;
    r.Add(v);
    return r;
  }
  TArray<int32_t> GetIndexes() const {
    TArray<int32_t> r = TArray<int32_t>::Create(GetCount());
    for (int32_t i = 0; i < r.Length(); ++i) r[i] = i;
    return r;
  }

  // Conversion: the record's own buffer is handed out, not a copy.

  TArray<T> ToArray() const { return Elements; }
  String GetAsString() const { return TypeUtils<T>::ToString(Elements); }
  // Holds the buffer as it is now; the caller owns the enumerator.
  std::unique_ptr<TArrayEnumerator<T>> GetEnumerator() const {
    return std::make_unique<TArrayEnumerator<T>>(Elements);
  }
  TEnumerableEx<T> Enum() const { return TEnumerableEx<T>::Create(Elements); }
  operator TArray<T>() const { return Elements; }
  operator TEnumerableEx<T>() const { return Enum(); }

  TEnumeratorIterator<T, TArrayEnumerator<T>> begin() const {
    return TEnumeratorIterator<T, TArrayEnumerator<T>>(GetEnumerator());
  }
  TEnumeratorSentinel end() const { return {}; }

  // Comparison

  // This record gives the left operand.
  bool Equals(const TDynamicArray& v, const TEqualityComparison<T>& aIsEqual) const {
    TArray<T> left = Elements;
    TArray<T> right = v.Elements;
    if (left.Length() != right.Length()) return false;
    for (int32_t i = 0; i < left.Length(); ++i) {
      if (!aIsEqual(left[i], right[i])) return false;
    }
    return true;
  }
  static bool AreEqual(const TDynamicArray& a, const TDynamicArray& b,
                       const TEqualityComparison<T>& aComparer) {
    return TypeUtils<T>::ArraysAreEqual(a.Elements, b.Elements, aComparer);
  }
  friend bool operator==(TDynamicArray a, TDynamicArray b) {
    if (a.GetCount() != b.GetCount()) return false;
    IEqualityComparerRef<T> comparer = TypeUtils<T>::DefaultEqualityComparer();
    for (int32_t i = 0; i < a.GetCount(); ++i) {
      if (!comparer->Equals(a.Elements[i], b.Elements[i])) return false;
    }
    return true;
  }
  friend bool operator!=(TDynamicArray a, TDynamicArray b) { return !(a == b); }

 private:
  // A record over an array that is already new, without the copy of the
  // conversion from a plain array.
  static TDynamicArray FromOwn(TArray<T> a) {
    TDynamicArray r;
    r.Elements = std::move(a);
    return r;
  }
  void CheckIndex(int32_t i) const {
    if (i < 0 || i >= GetCount()) throw ERangeError();
  }
  // One resize for the lot; the source is held first, so that adding the
  // record to itself reads the items as they were.
  void AddItems(TArray<T> aItems) {
    int32_t n = GetCount();
    int32_t m = aItems.Length();
    if (m == 0) return;
    Elements.SetLength(GrownLength(n, m));
    for (int32_t i = 0; i < m; ++i) Elements[n + i] = aItems[i];
  }
};
