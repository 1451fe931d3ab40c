#pragma once
// Text is UTF-16 with value behaviour, as Win32 wants it; the empty string
// and an absent string are the same.
#include <cstdint>
#include <string>
#include <string_view>

using Char = char16_t;
using String = std::u16string;

// UTF-8 <-> UTF-16 for messages, tests and the command line of test helpers.
// Unpaired surrogates and invalid UTF-8 become U+FFFD.
String Utf8ToString(std::string_view s);
std::string StringToUtf8(std::u16string_view s);

// Short spelling for literals written in ASCII or UTF-8 source text.
inline String Str(const char* s) { return Utf8ToString(s); }

String IntToStr(int64_t v);
String UIntToHex(uint64_t v);  // upper case, no leading zeros
