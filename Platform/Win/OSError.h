#pragma once
// The system's texts for Win32 error codes, and the platform's
// operating-system failures as EOSError.
#include <cstdint>
#include <optional>
#include <span>

#include "Platform/Rtl/SysUtils.h"

// The system's own text for a Win32 error code, in the system's order of
// languages, as the system wrote it (most texts end in a line break); none when
// the system has no text for the code or the text does not fit aBuffer with its
// NUL. The one place that asks the system for an error's text: every error
// message is built on it.
std::optional<String> SystemErrorText(uint32_t aErrorCode, std::span<wchar_t> aBuffer);

// "OS error <code>: <system text>", the code in unsigned decimal and the
// system's text without its closing line break; "OS error <code>" alone when
// the system has no text for the code, and for code 0.
String OSErrorMessage(uint32_t aErrorCode);
[[noreturn]] void RaiseOSError(uint32_t aErrorCode);
// Reads the thread's last error first, so call it right after the failed call.
[[noreturn]] void RaiseLastOSError();
