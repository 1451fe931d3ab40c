#pragma once
// A window's say in the end of the session: the reason the system shows on
// its screen of programs that keep the session from ending.
#include <windows.h>

#include "Platform/Rtl/String.h"

// Sets aReason as aWnd's reason to keep the session from ending; false where
// the system does not keep such reasons (Windows before Vista, Wine 8 and 10).
bool SetShutdownBlockReason(HWND aWnd, const String& aReason);
// Removes aWnd's reason, if it has one.
void ClearShutdownBlockReason(HWND aWnd);
