#pragma once
// Stateless operations on arrays of T, the comma-separated text form of an
// array, names of enumeration values and set members, and the default
// comparers of a type. Arrays handed in are left as they are; results are new.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.Comparers.h"
#include "InHouse/Classes/QuorUtil.ComplexTypes.Converters.h"
#include "InHouse/Classes/QuorUtil.h"
#include "Platform/Rtl/ArraySort.h"
#include "Platform/Rtl/Callables.h"
#include "Platform/Rtl/Convert.h"
#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/TArray.h"
#include "Platform/Rtl/TypeInfo.h"

// Appends one field of the comma-separated form, quoted where the text holds
// a double quote, a comma or a character up to U+0020 (U+0000 included, so
// that such a text reads back whole).
void AppendCommaTextField(String& aOut, std::u16string_view aText);

// Reads the comma-separated form field by field. Blanks and control
// characters separate fields just as commas do; a comma at the very end adds
// an empty field; an unquoted U+0000 counts as a blank.
class TCommaTextReader {
 public:
  explicit TCommaTextReader(std::u16string_view aText);
  // The next field, or false at the end. aField views the text itself, or
  // aScratch for a quoted field with a doubled quote; it holds until the next
  // call or until the text changes.
  bool Next(std::u16string_view& aField, String& aScratch);
  static int32_t CountFields(std::u16string_view aText);

 private:
  void SkipBlanks() noexcept;
  std::u16string_view fText;
  size_t fPos = 0;
  bool fFinalEmpty = false;
};

// The name of an ordinal below 256 as a value of the enumeration E, or its
// decimal text where E has no such name.
template <class E>
String OrdinalName(uint8_t aOrdinal) {
  if constexpr (std::is_same_v<E, bool>) {
    if (aOrdinal <= 1) return aOrdinal ? u"True" : u"False";
  } else if constexpr (HasEnumNames<E>) {
    if (aOrdinal < std::size(TEnumNames<E>::Names)) return Str(TEnumNames<E>::Names[aOrdinal]);
  }
  return IntToStr(aOrdinal);
}

namespace TypeUtilsDetail {
template <class T>
concept Equatable = requires(const T& a, const T& b) {
  { a == b } -> std::convertible_to<bool>;
};
template <class T>
concept Ordered = requires(const T& a, const T& b) {
  { a < b } -> std::convertible_to<bool>;
};
template <class T>
concept StdHashable = requires(const T& v) {
  std::hash<T>{}(v);
};

// The platform's default equality and order of T: its operators where it has
// them, else the bytes of a value that is nothing but its bytes.
template <class T>
bool PlatformEquals(const T& a, const T& b) {
  if constexpr (Equatable<T>) {
    return a == b;
  } else if constexpr (std::is_trivially_copyable_v<T>) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  } else {
    // Its bytes hold references, not the value: comparing them would lie.
    throw Exception(u"No default equality comparer for type \"" + TypeInfo<T>()->Name + u"\"");
  }
}
template <class T>
int32_t PlatformCompare(const T& a, const T& b) {
  if constexpr (Ordered<T>) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
  } else if constexpr (std::is_trivially_copyable_v<T>) {
    int r = std::memcmp(&a, &b, sizeof(T));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  } else {
    throw Exception(u"No default comparer for type \"" + TypeInfo<T>()->Name + u"\"");
  }
}

// The same order as PlatformCompare(a, b) < 0, with one comparison of a type
// that has operator<.
template <class T>
bool PlatformLess(const T& a, const T& b) {
  if constexpr (Ordered<T>) {
    return a < b;
  } else {
    return PlatformCompare(a, b) < 0;
  }
}

template <class T>
class TPlatformEqualityComparer : public IEqualityComparer<T> {
 public:
  bool Equals(const T& Left, const T& Right) const override { return PlatformEquals(Left, Right); }
  int32_t GetHashCode(const T& Value) const override {
    if constexpr (Equatable<T> && StdHashable<T>) {
      return static_cast<int32_t>(std::hash<T>{}(Value));
    } else {
      return RecordCompareDetail::HashRecord(Value);
    }
  }
};

template <class T>
class TPlatformComparer : public IComparer<T> {
 public:
  int32_t Compare(const T& Left, const T& Right) const override { return PlatformCompare(Left, Right); }
};
}  // namespace TypeUtilsDetail

template <class T>
class TypeUtils {
 public:
  TypeUtils() = delete;

  static TArray<T> ToArray(std::initializer_list<T> a) { return TArray<T>(a); }

  static TArray<T> CloneArray(const TArray<T>& a) {
    TArray<T> r;
    const int32_t n = a.Length();
    if (n == 0) return r;
    r.SetLength(n);
    for (int32_t i = 0; i < n; ++i) r[i] = a[i];
    return r;
  }
  static TArray<T> CloneArray(std::initializer_list<T> a) { return ToArray(a); }

  static TArray<T> ReverseArray(const TArray<T>& a) {
    const int32_t n = a.Length();
    if (n == 0) return a;
    TArray<T> r = TArray<T>::Create(n);
    for (int32_t i = 0; i < n; ++i) r[n - 1 - i] = a[i];
    return r;
  }

  static TArray<T> SortArray(const TArray<T>& a) {
    TArray<T> r = CloneArray(a);
    SortTArray(r, [](const T& x, const T& y) { return TypeUtilsDetail::PlatformLess(x, y); });
    return r;
  }
  static TArray<T> SortArray(const TArray<T>& a, const IComparerRef<T>& aComparer) {
    TArray<T> r = CloneArray(a);
    SortTArray(r, aComparer);
    return r;
  }
  static TArray<T> SortArray(const TArray<T>& a, const TComparison<T>& aComparer) {
    TArray<T> r = CloneArray(a);
    SortTArray(r, [&aComparer](const T& x, const T& y) { return aComparer(x, y) < 0; });
    return r;
  }

  // The operations that call back read through a hold of their own on the
  // array: the callable may assign a new array to the caller's variable, which
  // would free the buffer being read.
  static TArray<T> FilterArray(const TArray<T>& a, const TIsMatch<T>& aIsMatch) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> items = a;
    // Matches are noted first so that the result is allocated once.
    std::vector<int32_t> matches;
    const int32_t n = items.Length();
    for (int32_t i = 0; i < n; ++i)
      if (aIsMatch(items[i])) matches.push_back(i);
    TArray<T> r = TArray<T>::Create(static_cast<int32_t>(matches.size()));
    for (size_t k = 0; k < matches.size(); ++k) r[static_cast<int32_t>(k)] = items[matches[k]];
    return r;
  }

  static TArray<T> TransformArray(const TArray<T>& a, const TFunc<T, T>& aTransform) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> items = a;
    const int32_t n = items.Length();
    TArray<T> r = TArray<T>::Create(n);
    for (int32_t i = 0; i < n; ++i) r[i] = aTransform(items[i]);
    return r;
  }

  static bool ArraysAreEqual(const TArray<T>& a, const TArray<T>& b) {
    return EqualBy(a, b, [](const T& x, const T& y) { return TypeUtilsDetail::PlatformEquals(x, y); });
  }
  static bool ArraysAreEqual(const TArray<T>& a, const TArray<T>& b,
                             const TEqualityComparison<T>& aComparer) {
    return EqualBy(a, b, aComparer);
  }
  static bool ArraysAreEqual(const TArray<T>& a, const TArray<T>& b,
                             const IEqualityComparerRef<T>& aComparer) {
    const IEqualityComparer<T>& c = *aComparer;
    return EqualBy(a, b, [&c](const T& x, const T& y) { return c.Equals(x, y); });
  }

  static bool ArrayContains(const TArray<T>& a, const T& b) {
    const int32_t n = a.Length();
    for (int32_t i = 0; i < n; ++i)
      if (TypeUtilsDetail::PlatformEquals(a[i], b)) return true;
    return false;
  }
  static bool ArrayContains(const TArray<T>& a, const TIsMatch<T>& aIsMatch) {
    return ArrayIndexOf(a, aIsMatch) != -1;
  }

  static int32_t ArrayIndexOf(const TArray<T>& a, const TIsMatch<T>& aIsMatch) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> items = a;
    const int32_t n = items.Length();
    for (int32_t i = 0; i < n; ++i)
      if (aIsMatch(items[i])) return i;
    return -1;
  }

  // The item found is read from the array as it was given; the hold keeps an
  // aDefault taken from it alive as well.
  static T ArrayGetItem(const TArray<T>& a, const TIsMatch<T>& aIsMatch) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> items = a;
    int32_t i = ArrayIndexOf(items, aIsMatch);
    if (i == -1) throw Exception(u"Item not found");
    return items[i];
  }
  static T ArrayGetItemOrDefault(const TArray<T>& a, const TIsMatch<T>& aIsMatch, const T& aDefault) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> items = a;
    int32_t i = ArrayIndexOf(items, aIsMatch);
    return i == -1 ? aDefault : items[i];
  }

  static void Append(TArray<T>& aArray, const T& aValue) {
    // aValue may live in aArray's own buffer, which the resize may move.
    T value = aValue;
    const int32_t n = aArray.Length();
    aArray.SetLength(GrownLength(n, 1));
    aArray[n] = std::move(value);
  }
  static void Append(TArray<T>& aArray, const TArray<T>& aValues) {
    // Our own hold on the source keeps it intact when it is aArray itself.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> source = aValues;
    const int32_t n = aArray.Length(), m = source.Length();
    if (m == 0) return;
    aArray.SetLength(GrownLength(n, m));
    for (int32_t i = 0; i < m; ++i) aArray[n + i] = source[i];
  }

  static T Head(const TArray<T>& aArray) {
    if (aArray.Length() == 0) throw ERangeError();
    return aArray[0];
  }
  static TArray<T> Tail(const TArray<T>& aArray) {
    const int32_t n = aArray.Length();
    TArray<T> r = TArray<T>::Create(n - 1);  // an empty array raises the range error here
    for (int32_t i = 1; i < n; ++i) r[i - 1] = aArray[i];
    return r;
  }

  static T iif(bool v, const T& a, const T& b) { return v ? a : b; }
  static T icase(int32_t i, const TArray<T>& a) {
    if (i < 0 || i >= a.Length()) throw ERangeError();
    return a[i];
  }

  static void ForEach(const TArray<T>& a, const TProc<T>& p) {
    // Our own reference: p may assign a new array to the caller's variable.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> items = a;
    for (int32_t i = 0; i < items.Length(); ++i) p(items[i]);
  }
  static void ForEach(std::initializer_list<T> a, const TProc<T>& p) {
    for (const T& v : a) p(v);
  }

  static T LastOrDefault(const TArray<T>& aArray) {
    const int32_t n = aArray.Length();
    return n == 0 ? T{} : aArray[n - 1];
  }

  static String ToString(const TArray<T>& aArray) {
    const TToStringConverter convert = GetToStringConverter(TypeInfo<T>());
    const int32_t n = aArray.Length();
    try {
      String out;
      for (int32_t i = 0; i < n; ++i) {
        const String text = convert(&aArray[i]);
        // Only what is sure to be written: this text and the commas. The rest
        // grows with the texts, since one text tells nothing of the others.
        if (i == 0) out.reserve(static_cast<size_t>(n - 1) + text.size());
        if (n == 1 && text.empty()) return u"\"\"";
        if (i > 0) out.push_back(u',');
        AppendCommaTextField(out, text);
      }
      return out;
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    } catch (const std::length_error&) {
      throw ERangeError();
    }
  }

  static TArray<T> FromString(const String& s) {
    const TFromStringConverter convert = GetFromStringConverter(TypeInfo<T>());
    // One pass: the values are gathered, then the result is made once at its
    // final length.
    std::vector<T> values;
    TCommaTextReader reader(s);
    std::u16string_view field;
    String scratch;
    if constexpr (std::is_same_v<T, int32_t>) {
      // The integer pair registered at start-up reads the field where it
      // lies, without the call through the registry and the copy it takes.
      if (convert == IntegerFromString) {
        while (reader.Next(field, scratch)) {
          if (!TryStrToInt(field, values.emplace_back())) RaiseInvalidInteger(String(field));
        }
        return MadeOnce(values);
      }
    }
    String text;
    while (reader.Next(field, scratch)) {
      text.assign(field);
      convert(&values.emplace_back(), text);
    }
    return MadeOnce(values);
  }

  // The ordinal is the value's first byte.
  static String GetEnumName(const T& v) { return OrdinalName<T>(FirstByte(v)); }

  // Members 0 to 7 of a set, the ones its first byte holds, in ascending order.
  static String SetToString(const T& v) {
    if constexpr (!TypeInfoDetail::IsTSet<T>::value) {
      throw Exception(u"SetToString needs a set type, not \"" + TypeInfo<T>()->Name + u"\"");
    } else {
      const uint8_t bits = FirstByte(v);
      String out;
      for (int k = 0; k < 8; ++k) {
        if (!((bits >> k) & 1u)) continue;
        if (!out.empty()) out.push_back(u',');
        out += OrdinalName<typename T::Element>(static_cast<uint8_t>(k));
      }
      return out;
    }
  }

  static IEqualityComparerRef<T> DefaultEqualityComparer() {
    IEqualityComparerRef<T> r;
    if (TRecordEqualityComparer<T>::TryCreate(r)) return r;
    return std::make_shared<TypeUtilsDetail::TPlatformEqualityComparer<T>>();
  }
  static IComparerRef<T> DefaultComparer() {
    IComparerRef<T> r;
    if (TRecordComparer<T>::TryCreate(r)) return r;
    return std::make_shared<TypeUtilsDetail::TPlatformComparer<T>>();
  }

  // The tag is not examined: each value field is read as a T.
  static TArray<T> MakeArray(std::span<const TVarRec> items) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(int64_t),
                  "MakeArray serves types held in the value field itself");
    TArray<T> r = TArray<T>::Create(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
      std::memcpy(&r[static_cast<int32_t>(i)], &items[i].VInt64, sizeof(T));
    return r;
  }
  static TArray<T> MakeArray(std::initializer_list<TVarRec> items) {
    return MakeArray(std::span<const TVarRec>(items.begin(), items.size()));
  }

 private:
  template <class Eq>
  static bool EqualBy(const TArray<T>& a, const TArray<T>& b, const Eq& aEquals) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the hold is the point
    const TArray<T> left = a, right = b;
    const int32_t n = left.Length();
    if (n != right.Length()) return false;
    for (int32_t i = 0; i < n; ++i)
      if (!aEquals(left[i], right[i])) return false;
    return true;
  }
  static TArray<T> MadeOnce(std::vector<T>& aValues) {
    if (aValues.size() > static_cast<size_t>(INT32_MAX)) throw ERangeError();
    TArray<T> r = TArray<T>::Create(static_cast<int32_t>(aValues.size()));
    std::move(aValues.begin(), aValues.end(), r.begin());
    return r;
  }
  static uint8_t FirstByte(const T& v) {
    uint8_t b = 0;
    std::memcpy(&b, &v, 1);
    return b;
  }
};
