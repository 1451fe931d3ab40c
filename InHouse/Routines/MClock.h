#pragma once
// The clock hooks and two small routines shared by the generic library.
#include <cstdint>

#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/TArray.h"

using TClockProc = void (*)(const String& aText);
using TTickCountFunc = int64_t (*)();

// Nothing in this program calls it; a program may use it to mark time.
extern TClockProc ClockHook;
// Milliseconds; the default is the system's 32-bit tick count widened without sign.
extern TTickCountFunc TickCountHook;

// The thread that ran unit initialisation.
extern uint32_t ClockMainThreadId;

// -1, 0 or 1, by comparison: a subtraction would overflow at the extremes.
inline int32_t CompareInteger(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// How many holders share the array's buffer; 0 for an empty array.
template <class T>
int32_t DynArrayRefCount(const TArray<T>& a) {
  return a.RefCount();
}

void InitializeMClock();
