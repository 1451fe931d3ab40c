#pragma once
// Comparers for record types, driven by the record's compile-time type
// description: its equality operator and GetHashCode method when it declares
// them, else its declared fields, when all are of kinds compared here.
//
// A record that declares no field list is treated as one whose fields are
// unknown: it is compared through its operator or not at all.
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "InHouse/Classes/QuorUtil.ComplexTypes.Converters.h"
#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/StringTypes.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/TypeInfo.h"

namespace RecordCompareDetail {

template <class T, auto M>
using FieldOf = std::remove_cvref_t<decltype(std::declval<const T&>().*M)>;

constexpr bool IsTextKind(TTypeKind k) {
  return k == tkString || k == tkLString || k == tkWString || k == tkUString;
}
constexpr bool IsEqualityKind(TTypeKind k) { return k == tkInteger || IsTextKind(k); }
constexpr bool IsOrderKind(TTypeKind k) { return k == tkInteger || k == tkString; }

template <class T, class Pred>
constexpr bool AllFields(Pred aPred) {
  if constexpr (!DescribesFields<T>) {
    return false;
  } else {
    return []<auto... M>(TFields<M...>, Pred p) {
      (void)p;
      return (p(TypeKindOf<FieldOf<T, M>>()) && ...);
    }
    (T::TypeFields(), aPred);
  }
}

template <class T>
constexpr bool EqualityByFieldsServes = AllFields<T>([](TTypeKind k) { return IsEqualityKind(k); });
template <class T>
constexpr bool OrderByFieldsServes = AllFields<T>([](TTypeKind k) { return IsOrderKind(k); });

// The code units of a text field, whatever its string type.
template <class F>
auto TextOf(const F& v) {
  if constexpr (std::is_same_v<F, String>)
    return std::u16string_view(v);
  else
    return v.View();
}

template <class F>
bool FieldEquals(const F& a, const F& b) {
  constexpr TTypeKind kind = TypeKindOf<F>();
  if constexpr (kind == tkInteger)
    return a == b;
  else
    return TextOf(a) == TextOf(b);
}

// Ordinal: the first differing code unit decides, else the lengths.
inline int32_t CompareOrdinal(std::string_view a, std::string_view b) noexcept {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int32_t x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x - y;
  }
  return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

template <class F>
int32_t FieldCompare(const F& a, const F& b) {
  if constexpr (TypeKindOf<F>() == tkInteger) {
    // Read wide, so that unsigned 32-bit values keep their order.
    int64_t x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  } else {
    return CompareOrdinal(a.View(), b.View());
  }
}

// Whether every byte of a value is part of it: no padding, and no unused
// room such as the tail of a short string's buffer.
template <class T>
constexpr bool BytesAreValue() {
  if constexpr (std::is_same_v<T, ShortString> || !std::has_unique_object_representations_v<T>) {
    return false;
  } else if constexpr (DescribesFields<T>) {
    return []<auto... M>(TFields<M...>) { return (BytesAreValue<FieldOf<T, M>>() && ...); }
    (T::TypeFields());
  } else if constexpr (std::is_array_v<T>) {
    return BytesAreValue<std::remove_all_extents_t<T>>();
  } else {
    return true;
  }
}

template <class F>
constexpr bool HashableField = TypeKindOf<F>() == tkInteger ||
                               IsTextKind(TypeKindOf<F>()) || BytesAreValue<F>();

template <class F>
uint32_t HashField(const F& v, uint32_t aSeed) noexcept {
  if constexpr (IsTextKind(TypeKindOf<F>())) {
    auto text = TextOf(v);
    return hashlittle(text.data(), text.size() * sizeof(text[0]), aSeed);
  } else {
    return hashlittle(&v, sizeof(F), aSeed);
  }
}

// Values that compare equal must hash alike. Where every byte of T is part of
// its value, the bytes are hashed; where the fields are described, their
// values are (a text by its code units, not by its reference); else the bytes.
template <class T>
int32_t HashRecord(const T& aValue) noexcept {
  if constexpr (!BytesAreValue<T>() && DescribesFields<T>) {
    return []<auto... M>(TFields<M...>, const T& v) {
      if constexpr ((HashableField<FieldOf<T, M>> && ...)) {
        uint32_t h = 0;
        ((h = HashField(v.*M, h)), ...);
        return static_cast<int32_t>(h);
      } else {
        return static_cast<int32_t>(hashlittle(&v, sizeof(T), 0));
      }
    }
    (T::TypeFields(), aValue);
  } else {
    return static_cast<int32_t>(hashlittle(&aValue, sizeof(T), 0));
  }
}

}  // namespace RecordCompareDetail

template <class T>
class TRecordEqualityComparer : public IEqualityComparer<T> {
 public:
  using TEqualsMethod = bool (*)(const T& Left, const T& Right);
  using TGetHashCodeMethod = int32_t (*)(const T& Value);

  static bool TryCreate(IEqualityComparerRef<T>& intf) {
    // NOLINTNEXTLINE(bugprone-branch-clone): this test guards the others, which only a record passes
    if constexpr (!IsRecordType<T>) {
      return false;
    } else if constexpr (HasEqualityOperator<T>) {
      TGetHashCodeMethod hash = nullptr;
      if constexpr (HasGetHashCodeMethod<T>) hash = &InvokeGetHashCode;
      intf.reset(new TRecordEqualityComparer(&InvokeEquality, hash));
      return true;
    } else if constexpr (RecordCompareDetail::EqualityByFieldsServes<T>) {
      intf.reset(new TRecordEqualityComparer(nullptr, nullptr));
      return true;
    } else {
      return false;
    }
  }

  static IEqualityComparerRef<T> Create() {
    IEqualityComparerRef<T> r;
    if (!TryCreate(r))
      throw Exception(u"The record type used is not supported by TRecordEqualityComparer<T>");
    return r;
  }

  bool Equals(const T& Left, const T& Right) const override {
    return equalsMethod ? EqualsByOperator(Left, Right) : EqualsByFields(Left, Right);
  }

  int32_t GetHashCode(const T& Value) const override {
    if (getHashCodeMethod) return getHashCodeMethod(Value);
    return RecordCompareDetail::HashRecord(Value);
  }

 protected:
  TRecordEqualityComparer(TEqualsMethod aEquals, TGetHashCodeMethod aGetHashCode)
      : equalsMethod(aEquals), getHashCodeMethod(aGetHashCode) {}

  bool EqualsByOperator(const T& Left, const T& Right) const { return equalsMethod(Left, Right); }

  static bool EqualsByFields(const T& Left, const T& Right) {
    if constexpr (!IsRecordType<T> || !DescribesFields<T>) {
      return false;
    } else {
      return []<auto... M>(TFields<M...>, const T& l, const T& r) {
        return (EqualsField<RecordCompareDetail::FieldOf<T, M>>(l.*M, r.*M) && ...);
      }
      (T::TypeFields(), Left, Right);
    }
  }

 private:
  template <class F>
  static bool EqualsField(const F& a, const F& b) {
    constexpr TTypeKind kind = TypeKindOf<F>();
    if constexpr (RecordCompareDetail::IsEqualityKind(kind)) {
      return RecordCompareDetail::FieldEquals(a, b);
    } else {
      const String kindName = TypeKindName(kind);
      throw Exception(u"This field type is not supported by TRecordEqualityComparer<T>.EqualsExamine: %s",
                      {kindName});
    }
  }
  static bool InvokeEquality(const T& Left, const T& Right) {
    if constexpr (HasEqualityOperator<T>)
      return static_cast<bool>(Left == Right);
    else
      return false;
  }
  static int32_t InvokeGetHashCode(const T& Value) {
    if constexpr (HasGetHashCodeMethod<T>)
      return static_cast<int32_t>(Value.GetHashCode());
    else
      return 0;
  }

  const TEqualsMethod equalsMethod;
  const TGetHashCodeMethod getHashCodeMethod;
};

template <class T>
class TRecordComparer : public IComparer<T> {
 public:
  static bool TryCreate(IComparerRef<T>& intf) {
    if constexpr (IsRecordType<T> && RecordCompareDetail::OrderByFieldsServes<T>) {
      intf.reset(new TRecordComparer());
      return true;
    } else {
      return false;
    }
  }

  static IComparerRef<T> Create() {
    IComparerRef<T> r;
    if (!TryCreate(r)) throw Exception(u"The record type used is not supported by TRecordComparer<T>");
    return r;
  }

  int32_t Compare(const T& Left, const T& Right) const override { return CompareByFields(Left, Right); }

 protected:
  TRecordComparer() = default;

  static int32_t CompareByFields(const T& Left, const T& Right) {
    if constexpr (!IsRecordType<T> || !DescribesFields<T>) {
      return 0;
    } else {
      return []<auto... M>(TFields<M...>, const T& l, const T& r) {
        int32_t result = 0;
        // The first field that differs decides.
        (void)(((result = CompareField<RecordCompareDetail::FieldOf<T, M>>(l.*M, r.*M)) == 0) && ...);
        return result;
      }
      (T::TypeFields(), Left, Right);
    }
  }

 private:
  template <class F>
  static int32_t CompareField(const F& a, const F& b) {
    constexpr TTypeKind kind = TypeKindOf<F>();
    if constexpr (RecordCompareDetail::IsOrderKind(kind)) {
      return RecordCompareDetail::FieldCompare(a, b);
    } else {
      const String kindName = TypeKindName(kind);
      throw Exception(u"This field type is not supported by TRecordComparer<T>.CompareExamine: %s",
                      {kindName});
    }
  }
};
