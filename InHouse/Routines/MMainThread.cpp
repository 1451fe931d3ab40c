#include "MMainThread.h"

#include "Rtl/System.h"

uint32_t MainThreadId = 0;

void InitializeMMainThread() { MainThreadId = CurrentThreadId(); }
