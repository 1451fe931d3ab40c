/*
 * Takes whichever thread runs the initialisation as the main one.
 */
#include "InHouse/Routines/MMainThread.h"

#include "Platform/Rtl/System.h"

uint32_t MainThreadId = 0;

void InitializeMMainThread() { MainThreadId = CurrentThreadId(); }
