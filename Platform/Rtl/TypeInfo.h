#pragma once
// Compile-time type descriptions: a kind per type, Delphi-style type names for
// messages, one identity handle per type, enumeration value names, and the
// field list that a record declares of itself.
//
// A record describes its fields, in declaration order, with a static function:
//   struct TPoint {
//     int32_t X, Y;
//     static constexpr auto TypeFields() { return TFields<&TPoint::X, &TPoint::Y>{}; }
//     static constexpr const char* TypeName = "TPoint";  // optional
//   };
// An enumeration declares its value names by specialising TEnumNames:
//   template <> struct TEnumNames<TColor> { static constexpr const char* Names[] = {"clRed", "clBlue"}; };
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/Set.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/StringTypes.h"
#include "Platform/Rtl/TArray.h"

enum TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkPointer,
  tkProcedure
};

// The kind's identifier, "tkFloat" for tkFloat.
String TypeKindName(TTypeKind aKind);

// Value names of an enumeration type; specialise with a Names array.
template <class E>
struct TEnumNames {};

template <class E>
concept HasEnumNames = std::is_enum_v<E> && requires {
  TEnumNames<E>::Names[0];
};

// A record's fields, as member pointers in declaration order.
template <auto... Members>
struct TFields {};

template <class T>
concept DescribesFields = requires {
  T::TypeFields();
};

// The record's own equality operator and hash method, when it declares them.
template <class T>
concept HasEqualityOperator = requires(const T& a, const T& b) {
  { a == b } -> std::convertible_to<bool>;
};
template <class T>
concept HasGetHashCodeMethod = requires(const T& v) {
  { v.GetHashCode() } -> std::convertible_to<int32_t>;
};

namespace TypeInfoDetail {
template <class T>
struct IsTArray : std::false_type {};
template <class U>
struct IsTArray<TArray<U>> : std::true_type {};
template <class T>
struct IsTSet : std::false_type {};
template <class E, int N>
struct IsTSet<TSet<E, N>> : std::true_type {};
template <class T>
struct IsInterfaceRef : std::false_type {};
template <class U>
struct IsInterfaceRef<std::shared_ptr<U>> : std::true_type {};
template <class S>
struct IsInterfaceRef<std::function<S>> : std::true_type {};  // closures are interfaces

template <class T>
concept HasTypeName = requires {
  T::TypeName;
};

String Demangle(const char* aName);
}  // namespace TypeInfoDetail

template <class T>
constexpr TTypeKind TypeKindOf() {
  using namespace TypeInfoDetail;
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool> || std::is_enum_v<U>)
    return tkEnumeration;
  else if constexpr (std::is_same_v<U, char>)
    return tkChar;
  else if constexpr (std::is_same_v<U, char16_t> || std::is_same_v<U, wchar_t>)
    return tkWChar;
  else if constexpr (std::is_integral_v<U>)
    return sizeof(U) <= 4 ? tkInteger : tkInt64;
  else if constexpr (std::is_floating_point_v<U>)
    return tkFloat;
  else if constexpr (std::is_same_v<U, String>)
    return tkUString;
  else if constexpr (std::is_same_v<U, ShortString>)
    return tkString;
  else if constexpr (std::is_same_v<U, AnsiString>)
    return tkLString;
  else if constexpr (std::is_same_v<U, WideString>)
    return tkWString;
  else if constexpr (IsTArray<U>::value)
    return tkDynArray;
  else if constexpr (IsTSet<U>::value)
    return tkSet;
  else if constexpr (IsInterfaceRef<U>::value)
    return tkInterface;
  else if constexpr (std::is_array_v<U>)
    return tkArray;
  else if constexpr (std::is_member_function_pointer_v<U>)
    return tkMethod;
  else if constexpr (std::is_pointer_v<U> && std::is_function_v<std::remove_pointer_t<U>>)
    return tkProcedure;
  else if constexpr ((std::is_pointer_v<U> &&
                      std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<U>>>) ||
                     std::is_base_of_v<TObject, U>)
    return tkClass;
  else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>)
    return tkPointer;
  else if constexpr (std::is_class_v<U> || std::is_union_v<U>)
    return tkRecord;
  else
    return tkUnknown;
}

template <class T>
constexpr bool IsRecordType = TypeKindOf<T>() == tkRecord;

// The name a message shows for the type: the platform's own names for the
// built-in types, TypeName where a type declares one, else the C++ name.
template <class T>
String TypeNameOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>)
    return u"Boolean";
  else if constexpr (std::is_same_v<U, char>)
    return u"AnsiChar";
  else if constexpr (std::is_same_v<U, char16_t>)
    return u"Char";
  else if constexpr (std::is_same_v<U, wchar_t>)
    return u"WideChar";
  else if constexpr (std::is_same_v<U, int8_t>)
    return u"ShortInt";
  else if constexpr (std::is_same_v<U, uint8_t>)
    return u"Byte";
  else if constexpr (std::is_same_v<U, int16_t>)
    return u"SmallInt";
  else if constexpr (std::is_same_v<U, uint16_t>)
    return u"Word";
  else if constexpr (std::is_same_v<U, int32_t>)
    return u"Integer";
  else if constexpr (std::is_same_v<U, uint32_t>)
    return u"Cardinal";
  else if constexpr (std::is_same_v<U, int64_t>)
    return u"Int64";
  else if constexpr (std::is_same_v<U, uint64_t>)
    return u"UInt64";
  else if constexpr (std::is_same_v<U, float>)
    return u"Single";
  else if constexpr (std::is_same_v<U, double>)
    return u"Double";
  else if constexpr (std::is_same_v<U, long double>)
    return u"Extended";
  else if constexpr (std::is_same_v<U, String>)
    return u"String";
  else if constexpr (std::is_same_v<U, ShortString>)
    return u"ShortString";
  else if constexpr (std::is_same_v<U, AnsiString>)
    return u"AnsiString";
  else if constexpr (std::is_same_v<U, WideString>)
    return u"WideString";
  else if constexpr (std::is_same_v<U, void*>)
    return u"Pointer";
  else if constexpr (TypeInfoDetail::HasTypeName<U>)
    return Str(U::TypeName);
  else
    return TypeInfoDetail::Demangle(typeid(U).name());
}

struct TTypeInfo {
  TTypeKind Kind;
  String Name;
};
using PTypeInfo = const TTypeInfo*;

namespace TypeInfoDetail {
template <class U>
PTypeInfo TypeInfoOf() {
  static const TTypeInfo info{TypeKindOf<U>(), TypeNameOf<U>()};
  return &info;
}
}  // namespace TypeInfoDetail

// One handle per type, the same in every translation unit; qualifiers and
// references do not make another type.
template <class T>
PTypeInfo TypeInfo() {
  return TypeInfoDetail::TypeInfoOf<std::remove_cvref_t<T>>();
}
