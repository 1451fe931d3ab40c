#pragma once
// Another process's windows, as a test, a helper or a benchmark sees them:
// found by process id, read with messages that work across processes, closed
// the ways a user closes them.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Rtl/String.h"
#include "tests/support/Wait.h"

// The visible, unowned top-level window of aPid (of aClassName when given);
// null when it has none at the moment.
HWND TopLevelWindowOf(uint32_t aPid, const wchar_t* aClassName = nullptr);
// The same, waited for up to aTimeoutMs; null when none appeared.
HWND FindTopLevelWindow(uint32_t aPid, const wchar_t* aClassName, uint32_t aTimeoutMs);
String WindowClassName(HWND aWnd);
// The window's whole text by WM_GETTEXT; empty when it does not answer.
String WindowText(HWND aWnd);
// The first child window of aClassName, e.g. L"STATIC".
HWND FindChildWindow(HWND aParent, const wchar_t* aClassName);
// The text of aTop's first STATIC child.
String StaticText(HWND aTop);
// The status text of aPid: its top-level window's STATIC child; none while it
// has no such window.
std::optional<String> StatusText(uint32_t aPid);
// Polls until aTop's STATIC child shows aWant; false (with the last text seen
// in *aLast) when it did not within aTimeoutMs.
bool WaitForStaticText(HWND aTop, const String& aWant, uint32_t aTimeoutMs, String* aLast = nullptr);
// The height the status label needs for aText in Tahoma of aPixels (negative:
// character height) at aWidth, drawn as the static control draws it: centred,
// broken at blanks, with aFormat on top.
int TahomaTextHeight(const String& aText, int aPixels, int aWidth, UINT aFormat = 0);
// aChild's rectangle in aParent's client coordinates.
RECT ChildRect(HWND aParent, HWND aChild);
// The client area in screen coordinates.
RECT ClientRectOnScreen(HWND aWnd);

// The ordinary ways to close a window without a title bar.
void PostCloseMessage(HWND aWnd);  // WM_CLOSE
void PostAltF4(HWND aWnd);         // the key press, as the system delivers it to the focused window
void PostTaskbarClose(HWND aWnd);  // the taskbar button's Close: SC_CLOSE

// Message boxes (dialog class #32770) that aPid shows at the moment.
std::vector<HWND> MessageBoxesOf(uint32_t aPid);
// Waits for one; null when none appeared within aTimeoutMs.
HWND WaitForMessageBox(uint32_t aPid, uint32_t aTimeoutMs);
String MessageBoxText(HWND aBox);
void DismissMessageBox(HWND aBox);
