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

void InitializeMGenericTrace() {
  for (TTraceProc* hook :
       {&TraceHook, &TraceInfoHook, &TraceWarningHook, &TraceEnterHook, &TraceExitHook, &TraceErrorHook})
    *hook = NoTrace;
}
