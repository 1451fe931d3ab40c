#pragma once
// The platform's integer parsing. Accepted: leading blanks (U+0020), an
// optional sign, then decimal digits within the 32-bit signed range, or "$",
// "x" or "0x" (any case) and one to eight hexadecimal digits taken as 32 bits,
// up to the end of the text. Nothing else, the empty text included.
#include <cstdint>
#include <string_view>

#include "Platform/Rtl/String.h"

// Leaves aValue unchanged when the text is not a valid integer.
bool TryStrToInt(std::u16string_view aText, int32_t& aValue) noexcept;
// Raises EConvertError "'<text>' is not a valid integer value".
[[noreturn]] void RaiseInvalidInteger(const String& aText);
