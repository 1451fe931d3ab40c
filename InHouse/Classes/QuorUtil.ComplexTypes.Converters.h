#pragma once
// Text converters per type, looked up by the type's identity, and the
// ready-made comparison, equality and hash functions of the generic library.
#include <cstddef>
#include <cstdint>

#include "Platform/Rtl/Callables.h"
#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/TypeInfo.h"

// The converters know their type; the value is passed without it.
using TToStringConverter = String (*)(const void* aValue);
using TFromStringConverter = void (*)(void* aValue, const String& aText);

struct TStringConverterInfo {
  TToStringConverter ToString;
  TFromStringConverter FromString;
};

using TStringConverterMap = TDictionary<PTypeInfo, TStringConverterInfo>;

// The integer pair that start-up registers; the array text form calls the
// second directly when it is the one registered.
String IntegerToString(const void* aValue);
void IntegerFromString(void* aValue, const String& aText);

// Filled at start-up and normally only read afterwards; it has no lock.
extern TStringConverterMap* StringConverters;

// A second registration of a type raises "Duplicates not allowed" and keeps the first.
void RegisterStringConverter(PTypeInfo aType, TToStringConverter aToString, TFromStringConverter aFromString);
// Raise "No string converter for type "<name>"" for a type without an entry.
TToStringConverter GetToStringConverter(PTypeInfo aType);
TFromStringConverter GetFromStringConverter(PTypeInfo aType);

// Bob Jenkins' lookup3 hash of aLength bytes, its hashlittle function.
uint32_t hashlittle(const void* aKey, size_t aLength, uint32_t aInitval) noexcept;

// A date-time value: the whole part counts days.
using TDateTime = double;

extern TEqualityComparison<String> StringEquals;
extern TEqualityComparison<String> StringEqualsIgnoreCase;
extern TFunc<int32_t, int32_t> IntegerHash;
extern TComparison<String> StringCompareIgnoreCase;
extern TComparison<int32_t> IntegerCompare;
extern TComparison<int32_t> IntegerCompareDescending;
extern TComparison<TDateTime> DateCompare;
extern TComparison<TDateTime> DateCompareDescending;

// Only "a" to "z" fold to capitals; the result is the difference of the first
// differing mapped units, else of the lengths.
int32_t CompareTextAsciiCase(std::u16string_view a, std::u16string_view b) noexcept;

void InitializeQuorUtilComplexTypes();
void FinalizeQuorUtilComplexTypes();
