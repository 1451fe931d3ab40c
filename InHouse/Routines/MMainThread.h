#pragma once
// Records which thread is the main one; nothing else lives here.
#include <cstdint>

extern uint32_t MainThreadId;

void InitializeMMainThread();
