/*
 * Keeps one back-end timer in step with the enabled flag, the interval and the handler. Setters
 * store a value and leave it to Update to start or stop the timer, while Tick runs the handler.
 */
#include "Rtl/Timer.h"

#include "Rtl/MessageLoop.h"

// Back-end hooks, defined in Win/ or Host/.
uintptr_t TimerBackendStart(TTimer* aTimer, uint32_t aInterval);
void TimerBackendStop(uintptr_t aHandle);

TTimer::TTimer(TComponent* aOwner) : TComponent(aOwner) {}

TTimer::~TTimer() {
  fEnabled = false;
  Update();
}

void TTimer::SetEnabled(bool aEnabled) {
  if (aEnabled == fEnabled) return;
  fEnabled = aEnabled;
  Update();
}

void TTimer::SetInterval(uint32_t aInterval) {
  if (aInterval == fInterval) return;
  fInterval = aInterval;
  // A new interval restarts the count, as re-enabling does.
  if (fHandle) {
    // Update leaves a running timer alone, so without this stop the old interval would stay in
    // force.
    TimerBackendStop(fHandle);
    fHandle = 0;
  }
  Update();
}

void TTimer::SetOnTimer(TNotifyEvent aOnTimer) {
  fOnTimer = std::move(aOnTimer);
  Update();
}

void TTimer::Update() {
  bool run = fEnabled && fInterval != 0 && fOnTimer;
  if (run && !fHandle) {
    fHandle = TimerBackendStart(this, fInterval);
  } else if (!run && fHandle) {
    TimerBackendStop(fHandle);
    fHandle = 0;
  }
}

void TTimer::Tick() {
  try {
    if (fOnTimer) fOnTimer(this);
  } catch (...) {
    HandleCallbackException();
  }
}
