#pragma once
// ThreadRefusalHook.dll, with which the system refuses a program every new
// thread from its first live-region event until it shows a dialog box: hooked
// into it, in context, for the events from EVENT_OBJECT_CREATE to
// EVENT_OBJECT_LIVEREGIONCHANGED, before the program's first instruction runs.
#include <windows.h>

inline constexpr char kThreadRefusalHookProc[] = "ThreadRefusalEventInContext";
inline constexpr DWORD kThreadRefusalHookFirstEvent = EVENT_OBJECT_CREATE;
inline constexpr DWORD kThreadRefusalHookLastEvent = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
