#pragma once
// A small hash set over the platform's hash map, and the set of right-to-left
// UTF-16 code units.
#include <cstdint>
#include <memory>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/TArray.h"

template <class T>
class THashSet : public TObject {
 public:
  THashSet() : fList(std::make_unique<TDictionary<T, int32_t>>()) {}
  explicit THashSet(const TArray<T>& a) : THashSet() { Add(a); }
  ~THashSet() override = default;

  // A member already present raises EListError and leaves the set as it was.
  void Add(const T& v) { fList->Add(v, 0); }
  // The first duplicate raises; the elements before it stay added.
  void Add(const TArray<T>& v) {
    for (int32_t i = 0; i < v.Length(); ++i) Add(v[i]);
  }
  void Clear() { fList->Clear(); }
  bool Contains(const T& v) const { return fList->ContainsKey(v); }

 private:
  // Members are the keys; the values are never read.
  std::unique_ptr<TDictionary<T, int32_t>> fList;
};

struct TCharRange {
  Char First;
  Char Last;
};

// The code units of bidirectional class R or AL (Unicode 3.2), as ranges in
// ascending order, none overlapping.
extern const TCharRange RightToLeftRanges[34];

// Built at unit initialisation, freed at finalisation; read-only in between,
// so any thread may ask it.
extern THashSet<Char>* RightToLeftChars;
