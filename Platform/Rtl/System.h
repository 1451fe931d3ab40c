#pragma once
// The few system facts that portable code asks for.
#include <cstdint>

uint32_t CurrentThreadId();
// Milliseconds since the system started, as the system's 32-bit count: it wraps.
uint32_t SystemTickCount32();
