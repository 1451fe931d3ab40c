/*
 * Answers two platform-neutral calls straight from Win32.
 */
#include "Platform/Rtl/System.h"

#include <windows.h>

#include "Platform/Rtl/String.h"

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
// Milliseconds since system start, wrapping to 0 after about 49.7 days.
uint32_t SystemTickCount32() { return GetTickCount(); }
