#pragma once
// Waiting for a state of another process: poll with a deadline, never a fixed sleep.
#include <windows.h>

#include <cstdint>

// Polls aDone every aPollMs until it holds or aTimeoutMs has passed; true when
// it held. A benchmark polls every millisecond, since the moment a state is
// seen is its figure.
template <class F>
bool WaitUntil(F aDone, uint32_t aTimeoutMs, uint32_t aPollMs = 5) {
  ULONGLONG start = GetTickCount64();
  for (;;) {
    if (aDone()) return true;
    if (GetTickCount64() - start >= aTimeoutMs) return aDone();
    Sleep(aPollMs);
  }
}
