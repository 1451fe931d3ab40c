/*
 * Gives both clock hooks callable defaults, so neither starts null; InitializeMClock puts these
 * back, dropping any replacement, and records the calling thread.
 */
#include "InHouse/Routines/MClock.h"

#include "Platform/Rtl/System.h"

namespace {
void NoClock(const String&) {}
int64_t SystemTickCount() { return static_cast<int64_t>(static_cast<uint64_t>(SystemTickCount32())); }
}  // namespace

TClockProc ClockHook = NoClock;
TTickCountFunc TickCountHook = SystemTickCount;
uint32_t ClockMainThreadId = 0;

void InitializeMClock() {
  ClockHook = NoClock;
  TickCountHook = SystemTickCount;
  ClockMainThreadId = CurrentThreadId();
}
