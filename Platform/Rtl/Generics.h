/*
 * Defines comparer interfaces with ready-made implementations, and containers that wrap the
 * standard ones and add checks. Sorting code takes an IComparerRef and looks only at the sign of
 * Compare, so a default order and a caller's function are interchangeable. TDictionary does not
 * use IEqualityComparer: its keys go by std::hash and operator== of the key type.
 */
#pragma once
// Generic comparers, hash map, list and enumerator of the run-time library.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Platform/Rtl/Callables.h"
#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/TArray.h"

template <class T>
class IComparer {
 public:
  virtual ~IComparer() = default;
  virtual int32_t Compare(const T& Left, const T& Right) const = 0;
};

// Values that are equal under Equals must give the same hash code, while different values may
// share one.
template <class T>
class IEqualityComparer {
 public:
  virtual ~IEqualityComparer() = default;
  virtual bool Equals(const T& Left, const T& Right) const = 0;
  virtual int32_t GetHashCode(const T& Value) const = 0;
};

template <class T>
using IComparerRef = std::shared_ptr<IComparer<T>>;
template <class T>
using IEqualityComparerRef = std::shared_ptr<IEqualityComparer<T>>;

// A comparer over a comparison function.
template <class T>
class TDelegatedComparer : public IComparer<T> {
 public:
  // The function must not be empty, or the first Compare throws std::bad_function_call.
  explicit TDelegatedComparer(TComparison<T> aCompare) : fCompare(std::move(aCompare)) {}
  int32_t Compare(const T& Left, const T& Right) const override { return fCompare(Left, Right); }

 private:
  TComparison<T> fCompare;
};

// The platform's default order: the type's own operator<.
template <class T>
class TComparer : public IComparer<T> {
 public:
  // Needs only operator<. Values where neither is less give 0, which for floating point includes a
  // NaN against any number.
  int32_t Compare(const T& Left, const T& Right) const override {
    if (Left < Right) return -1;
    if (Right < Left) return 1;
    return 0;
  }
  // Each call makes a new object; it has no state, so any two behave alike.
  static IComparerRef<T> Default() { return std::make_shared<TComparer<T>>(); }
  static IComparerRef<T> Construct(TComparison<T> aCompare) {
    return std::make_shared<TDelegatedComparer<T>>(std::move(aCompare));
  }
};

// The platform's default equality: operator== and std::hash.
template <class T>
class TEqualityComparer : public IEqualityComparer<T> {
 public:
  bool Equals(const T& Left, const T& Right) const override { return Left == Right; }
  // The cut to 32 bits can make the code negative and drops the upper half of a 64-bit hash.
  int32_t GetHashCode(const T& Value) const override { return static_cast<int32_t>(std::hash<T>{}(Value)); }
  static IEqualityComparerRef<T> Default() { return std::make_shared<TEqualityComparer<T>>(); }
};

// The enumerator base: MoveNext, then Current while MoveNext returned true.
template <class T>
class TEnumerator : public TObject {
 public:
  // Derived enumerators override the two protected methods; callers use this public pair.
  bool MoveNext() { return DoMoveNext(); }
  T Current() { return DoGetCurrent(); }

 protected:
  virtual T DoGetCurrent() = 0;
  virtual bool DoMoveNext() = 0;
};

// Hash map. Add refuses a key that is present.
template <class K, class V>
class TDictionary : public TObject {
  using Map = std::unordered_map<K, V>;

 public:
  TDictionary() = default;

  // For a key already present, emplace inserts nothing, so the old value is still in place when
  // the error is raised.
  void Add(const K& aKey, const V& aValue) {
    if (!fMap.emplace(aKey, aValue).second) RaiseDuplicates();
  }
  // An absent key is ignored.
  void Remove(const K& aKey) { fMap.erase(aKey); }
  void Clear() { fMap.clear(); }
  bool ContainsKey(const K& aKey) const { return fMap.find(aKey) != fMap.end(); }
  // On a miss aValue keeps what the caller had in it.
  bool TryGetValue(const K& aKey, V& aValue) const {
    auto it = fMap.find(aKey);
    if (it == fMap.end()) return false;
    aValue = it->second;
    return true;
  }
  // The reference stays valid while other keys are added, until this entry is removed or the map
  // is cleared.
  const V& Items(const K& aKey) const {
    auto it = fMap.find(aKey);
    if (it == fMap.end()) throw EListError(u"Item not found");
    return it->second;
  }
  int32_t Count() const { return static_cast<int32_t>(fMap.size()); }
  // Range-for over the entries: pairs with .first (key) and .second (value).
  typename Map::const_iterator begin() const { return fMap.begin(); }
  // The order is that of the hash table, not of insertion. An Add inside the loop may rehash and
  // invalidate the iterators.
  typename Map::const_iterator end() const { return fMap.end(); }

 private:
  Map fMap;
};

class EArgumentOutOfRangeException : public EArgumentException {
 public:
  EArgumentOutOfRangeException() : EArgumentException(u"Argument out of range") {}
};

// Growable list; indexes are checked.
template <class T>
class TList : public TObject {
 public:
  TList() = default;
  // Returns the index of the new item, 0 for the first.
  int32_t Add(const T& aValue) {
    fItems.push_back(aValue);
    return Count() - 1;
  }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // The reference holds only until the next Add, which may move the items.
  const T& Items(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) throw EArgumentOutOfRangeException();
    return fItems[aIndex];
  }

 private:
  std::vector<T> fItems;
};
