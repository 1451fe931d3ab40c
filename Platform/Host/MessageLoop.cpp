// The host stand-in for a thread's message queue: only timers live here.
#include "Platform/Rtl/MessageLoop.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/Timer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct HostTimer {
  uintptr_t id;
  TTimer* timer;
  uint32_t interval;
  Clock::time_point due;
};

thread_local std::vector<HostTimer> tTimers;
thread_local uintptr_t tNextId = 1;

// Fires each timer that is due once; a timer stopped by an earlier tick in the
// same round is skipped.
void FireDue() {
  auto now = Clock::now();
  std::vector<uintptr_t> due;
  for (const HostTimer& t : tTimers)
    if (t.due <= now) due.push_back(t.id);
  for (uintptr_t id : due) {
    for (HostTimer& t : tTimers) {
      if (t.id != id) continue;
      t.due = now + std::chrono::milliseconds(t.interval);
      TTimer* timer = t.timer;
      timer->Tick();  // may stop or destroy timers; t is not used afterwards
      break;
    }
  }
}

}  // namespace

uintptr_t TimerBackendStart(TTimer* aTimer, uint32_t aInterval) {
  uintptr_t id = tNextId++;
  tTimers.push_back({id, aTimer, aInterval, Clock::now() + std::chrono::milliseconds(aInterval)});
  return id;
}

void TimerBackendStop(uintptr_t aHandle) {
  for (auto it = tTimers.begin(); it != tTimers.end(); ++it) {
    if (it->id == aHandle) {
      tTimers.erase(it);
      return;
    }
  }
}

void ProcessMessages() { FireDue(); }

bool PumpMessagesUntil(const std::function<bool()>& aDone, uint32_t aTimeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(aTimeoutMs);
  for (;;) {
    FireDue();
    if (aDone()) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto wake = std::min(deadline, now + std::chrono::milliseconds(1));
    for (const HostTimer& t : tTimers) wake = std::min(wake, t.due);
    std::this_thread::sleep_until(wake);
  }
}

void DefaultCallbackExceptionHandler(std::exception_ptr aError) {
  try {
    std::rethrow_exception(std::move(aError));
  } catch (const Exception& x) {
    std::fprintf(stderr, "unhandled exception in a callback: %s\n", x.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled exception in a callback\n");
  }
}
