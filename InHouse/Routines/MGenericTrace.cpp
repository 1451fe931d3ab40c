/*
 * Starts all six trace hooks on one shared empty procedure, so calling them needs no null check.
 */
#include "InHouse/Routines/MGenericTrace.h"

namespace {
void NoTrace(const String&, std::span<const TVarRec>) {}
}  // namespace

TTraceProc TraceHook = NoTrace;
TTraceProc TraceInfoHook = NoTrace;
TTraceProc TraceWarningHook = NoTrace;
TTraceProc TraceEnterHook = NoTrace;
TTraceProc TraceExitHook = NoTrace;
TTraceProc TraceErrorHook = NoTrace;

// Discards any replacements already assigned, so a program must assign its own afterwards.
void InitializeMGenericTrace() {
  TraceHook = NoTrace;
  TraceInfoHook = NoTrace;
  TraceWarningHook = NoTrace;
  TraceEnterHook = NoTrace;
  TraceExitHook = NoTrace;
  TraceErrorHook = NoTrace;
}
