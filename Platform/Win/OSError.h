#pragma once
// The platform's operating-system failures as EOSError.
#include <cstdint>

#include "Platform/Rtl/SysUtils.h"

// "OS error <code>: <system text>", the code in unsigned decimal and the
// system's text without its closing line break; "OS error <code>" alone when
// the system has no text for the code, and for code 0.
String OSErrorMessage(uint32_t aErrorCode);
[[noreturn]] void RaiseOSError(uint32_t aErrorCode);
// Reads the thread's last error first, so call it right after the failed call.
[[noreturn]] void RaiseLastOSError();
