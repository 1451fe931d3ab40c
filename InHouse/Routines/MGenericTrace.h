#pragma once
// Replaceable trace procedures. The defaults do nothing; a program that wants
// a trace assigns its own at start-up, before any worker thread runs.
#include <span>

#include "Platform/Rtl/SysUtils.h"

// A message in the form of a format text and the values for its placeholders.
// A replacement may be called from any thread and must not raise.
using TTraceProc = void (*)(const String& aText, std::span<const TVarRec> aArgs);

extern TTraceProc TraceHook;
extern TTraceProc TraceInfoHook;
extern TTraceProc TraceWarningHook;
extern TTraceProc TraceEnterHook;
extern TTraceProc TraceExitHook;
// Called when an operation's work raised an exception.
extern TTraceProc TraceErrorHook;

void InitializeMGenericTrace();
