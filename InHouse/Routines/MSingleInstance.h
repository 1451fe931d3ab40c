#pragma once
// One process-wide named mutex, and a wait until the calling thread owns it.
// The unit's two variables carry no lock: InitSingleInstance must complete
// before any thread calls AcquireSingleInstance.
#include <cstdint>

#include "Platform/Rtl/String.h"

class TMutexEx;

// None until InitSingleInstance; freed by FinalizeMSingleInstance.
extern TMutexEx* SingleInstanceMutex;
// The window message registered by InitSingleInstance; 0 before.
extern uint32_t SingleInstanceMessage;

// Registers the message (under the program's file name when aName is empty)
// and makes the mutex, not initially owned, under aName itself (an empty name
// makes an unnamed one). Once per process: a second call is an assertion failure.
void InitSingleInstance(const String& aName);
// Blocks until the calling thread owns the mutex. Nothing releases it: it
// stays owned until that thread ends.
void AcquireSingleInstance();

// Closes the mutex's handle without releasing it.
void FinalizeMSingleInstance();
