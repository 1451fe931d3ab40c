#pragma once
// A timer that ticks on the message loop of the thread that created it.
// Windows builds use thread timers of that thread's message queue; host builds
// use the small loop of Host/, driven by ProcessMessages and PumpMessagesUntil.
// Defined here in full: its ticks come from the back end's loop, which the
// portable run-time itself never calls.
#include <cstdint>
#include <memory>
#include <utility>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/MessageLoop.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* aOwner = nullptr) : TComponent(aOwner) {}
  ~TTimer() override {
    fEnabled = false;
    Update();
  }

  void SetEnabled(bool aEnabled) {
    if (aEnabled == fEnabled) return;
    fEnabled = aEnabled;
    Update();
  }
  void SetInterval(uint32_t aInterval) {
    if (aInterval == fInterval) return;
    fInterval = aInterval;
    // A new interval restarts the count, as re-enabling does.
    if (fHandle) {
      TimerBackendStop(fHandle);
      fHandle = 0;
    }
    Update();
  }
  void SetOnTimer(TNotifyEvent aOnTimer) {
    fOnTimer = std::move(aOnTimer);
    Update();
  }

  // Called by the back end on each tick; exceptions go to the callback handler.
  void Tick() {
    try {
      if (fOnTimer) fOnTimer(this);
    } catch (...) {
      HandleCallbackException();
    }
  }

 private:
  void Update() {
    bool run = fEnabled && fInterval != 0 && fOnTimer;
    if (run && !fHandle) {
      fHandle = TimerBackendStart(this, fInterval);
    } else if (!run && fHandle) {
      TimerBackendStop(fHandle);
      fHandle = 0;
    }
  }

  bool fEnabled = true;
  uint32_t fInterval = 1000;
  TNotifyEvent fOnTimer;
  uintptr_t fHandle = 0;  // back end's id of the running timer, 0 when stopped
};
