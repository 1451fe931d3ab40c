#pragma once
// The calling thread's message loop, as far as portable code needs it: the
// interface that each back end (Host/, Win/) implements.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

class TTimer;

// A thread timer on the calling thread's loop that calls aTimer->Tick() every
// aInterval ms; the id it returns stops it. For TTimer alone.
uintptr_t TimerBackendStart(TTimer* aTimer, uint32_t aInterval);
void TimerBackendStop(uintptr_t aHandle);

// Dispatches everything that is due now (messages, timer ticks) and returns.
void ProcessMessages();

// Dispatches messages until aDone() is true (checked after each batch) or the
// time is up; returns aDone()'s last answer. For tests and the start-up path.
bool PumpMessagesUntil(const std::function<bool()>& aDone, uint32_t aTimeoutMs);

// What happens to an exception that reaches the end of a callback (a timer
// tick, a window procedure, a thread entry): it must never unwind into the
// system. The default shows it the way the application object does.
using TCallbackExceptionHandler = void (*)(std::exception_ptr);
// Each back end's own way of showing it, used until a handler is set.
void DefaultCallbackExceptionHandler(std::exception_ptr aError);

namespace MessageLoopDetail {
inline std::atomic<TCallbackExceptionHandler> gCallbackExceptionHandler{nullptr};  // none: the default
}

// Null sets the default again; returns the handler it replaces.
inline TCallbackExceptionHandler SetCallbackExceptionHandler(TCallbackExceptionHandler aHandler) {
  TCallbackExceptionHandler old = MessageLoopDetail::gCallbackExceptionHandler.exchange(aHandler);
  return old ? old : DefaultCallbackExceptionHandler;
}
// Call inside a catch block; hands the current exception to the handler.
inline void HandleCallbackException() noexcept {
  try {
    TCallbackExceptionHandler h = MessageLoopDetail::gCallbackExceptionHandler.load();
    (h ? h : DefaultCallbackExceptionHandler)(std::current_exception());
  } catch (...) {
  }
}
