/*
 * Widens 8-bit text unit by unit, zero bytes included.
 */
#include "Platform/Rtl/StringTypes.h"

String AnsiToUnicode(std::string_view s) {
  String r(s.size(), u'\0');
  // Without unsigned char, a signed 0xE9 would become U+FFE9.
  for (size_t i = 0; i < s.size(); ++i) r[i] = static_cast<char16_t>(static_cast<unsigned char>(s[i]));
  return r;
}

String ShortString::ToUnicode() const { return AnsiToUnicode(View()); }
String AnsiString::ToUnicode() const { return AnsiToUnicode(View()); }
