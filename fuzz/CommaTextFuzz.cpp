// The comma-separated reader on any text, its integer reading against the
// registered converter field by field, and the round trip of any array of
// integers or texts through the writer and the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "InHouse/Units.h"

namespace {
String TextToString(const void* v) { return *static_cast<const String*>(v); }
void TextFromString(void* v, const String& s) { *static_cast<String*>(v) = s; }

template <class T>
void RoundTrip(const TArray<T>& a) {
  TArray<T> back = TypeUtils<T>::FromString(TypeUtils<T>::ToString(a));
  if (back.Length() != a.Length()) std::abort();
  for (int32_t i = 0; i < a.Length(); ++i)
    if (!(back[i] == a[i])) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeUnits();
  RegisterStringConverter(TypeInfo<String>(), TextToString, TextFromString);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  String text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  String narrow(data, data + size);

  // Any text reads without fault; integer fields may be refused, nothing
  // else, and as the registered converter refuses the same fields as texts.
  for (const String* s : {&text, &narrow}) {
    TArray<String> fields = TypeUtils<String>::FromString(*s);
    if (fields.Length() != TCommaTextReader::CountFields(*s)) std::abort();
    std::vector<int32_t> expected;
    std::optional<String> refusal;
    try {
      for (const String& field : fields)
        GetFromStringConverter(TypeInfo<int32_t>())(&expected.emplace_back(), field);
    } catch (const EConvertError& e) {
      refusal = e.Message();
    }
    try {
      TArray<int32_t> got = TypeUtils<int32_t>::FromString(*s);
      if (refusal || !std::equal(got.begin(), got.end(), expected.begin(), expected.end())) std::abort();
    } catch (const EConvertError& e) {
      if (!refusal || e.Message() != *refusal) std::abort();
    }
  }

  // Integers from each four bytes.
  TArray<int32_t> numbers = TArray<int32_t>::Create(static_cast<int32_t>(size / 4));
  for (int32_t i = 0; i < numbers.Length(); ++i) std::memcpy(&numbers[i], data + size_t{4} * i, 4);
  RoundTrip(numbers);

  // Texts: the narrow input cut at every 0xFF byte, and the wide input cut at
  // every U+FFFF.
  for (const String* s : {&narrow, &text}) {
    TArray<String> items;
    String current;
    for (char16_t c : *s) {
      if (c == 0xFF || c == 0xFFFF) {
        TypeUtils<String>::Append(items, current);
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    if (!s->empty()) TypeUtils<String>::Append(items, current);
    RoundTrip(items);
  }
  return 0;
}
