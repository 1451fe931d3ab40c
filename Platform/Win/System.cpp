#include "Rtl/System.h"

#include <windows.h>

#include "Rtl/String.h"

static_assert(sizeof(wchar_t) == sizeof(Char), "Win32 wide text must be UTF-16");

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint32_t SystemTickCount32() { return GetTickCount(); }
