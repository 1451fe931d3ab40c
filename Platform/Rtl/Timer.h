#pragma once
// A timer that ticks on the message loop of the thread that created it.
// Windows builds use thread timers of that thread's message queue; host builds
// use the small loop of Host/, driven by ProcessMessages and PumpMessagesUntil.
#include <cstdint>
#include <memory>

#include "Rtl/Classes.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* aOwner = nullptr);
  ~TTimer() override;

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool aEnabled);
  uint32_t Interval() const { return fInterval; }
  void SetInterval(uint32_t aInterval);
  const TNotifyEvent& OnTimer() const { return fOnTimer; }
  void SetOnTimer(TNotifyEvent aOnTimer);

  // Called by the back end on each tick; exceptions go to the callback handler.
  void Tick();

 private:
  void Update();

  bool fEnabled = true;
  uint32_t fInterval = 1000;
  TNotifyEvent fOnTimer;
  uintptr_t fHandle = 0;  // back end's id of the running timer, 0 when stopped
};
