#pragma once
// Status texts that screen readers announce: a window marked as a polite live
// region, and the event that tells assistive technology its text changed.
#include <windows.h>

// Marks aWnd as a polite live region through the system's accessible-property
// service, where the system offers it; false where it does not. COM and the
// service are loaded by the first call.
bool MarkPoliteLiveRegion(HWND aWnd);
// Raises the live-region event for aWnd's client area, once: its text changed.
void AnnounceLiveRegionChange(HWND aWnd);
