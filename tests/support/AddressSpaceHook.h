#pragma once
// AddressSpaceHook.dll, which leaves a program no room for a new thread from
// its first live-region event until it shows a dialog box: hooked into it,
// in context, for the events from EVENT_OBJECT_CREATE to
// EVENT_OBJECT_LIVEREGIONCHANGED, before the program's first instruction runs.
#include <windows.h>

inline constexpr char kAddressSpaceHookProc[] = "AddressSpaceEventInContext";
inline constexpr DWORD kAddressSpaceHookFirstEvent = EVENT_OBJECT_CREATE;
inline constexpr DWORD kAddressSpaceHookLastEvent = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
