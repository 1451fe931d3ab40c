#pragma once
// The platform thread class and lock, on std::thread and std::mutex.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "Platform/Rtl/Classes.h"

// A worker thread that runs Execute once. The worker exists from construction
// but waits until it is started.
//
// C++ has no step after the most derived constructor, and a worker that ran
// while a descendant is still being built (or torn down) would call its
// virtual functions on a half-made object. So:
// - the constructor never starts the worker; a descendant that can be
//   constructed calls AfterConstruction() as the last step of its
//   constructor, which starts it unless it was created suspended;
// - a descendant whose fields the worker uses calls StopWorker() first in its
//   destructor, before those fields go.
class TThread : public TObject {
 public:
  explicit TThread(bool aCreateSuspended);
  ~TThread() override;

  // Lets a suspended worker run; does nothing once it runs.
  void Resume();
  void Start() { Resume(); }
  bool Started() const { return fStarted.load(std::memory_order_acquire); }

  // Only sets the flag; Execute may poll it. Set before the start, the worker
  // skips Execute.
  void Terminate() { fTerminated.store(true, std::memory_order_release); }
  bool Terminated() const { return fTerminated.load(std::memory_order_acquire); }

  // Read once by the worker after Execute: when set, the worker destroys the
  // object and nobody else may touch it any more.
  bool FreeOnTerminate() const { return (fEndFlags.load(std::memory_order_acquire) & kFreeOnTerminate) != 0; }
  void SetFreeOnTerminate(bool aValue);

  // The worker has passed its last access to the object's thread state.
  bool Finished() const { return (fEndFlags.load(std::memory_order_acquire) & kEnded) != 0; }

  // Blocks until the worker has ended. Raises on a worker that was never
  // started (it would wait for good) and when called on the worker itself.
  void WaitFor();

  // What escaped Execute, if anything; read it after the end.
  std::exception_ptr FatalException() const { return fFatalException; }

 protected:
  virtual void Execute() = 0;

  void AfterConstruction();
  // Terminates (plainly), starts if suspended and waits for the worker.
  void StopWorker();
  // Sets FreeOnTerminate unless the worker has already passed the point where
  // it reads it. True: the worker will destroy the object. False: the worker
  // has let go of it and the caller must destroy it.
  bool ArmFreeOnTerminate();

 private:
  static constexpr uint8_t kFreeOnTerminate = 1;
  static constexpr uint8_t kEnded = 2;

  static void ThreadMain(TThread* aSelf) noexcept;

  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fStarted{false};
  std::atomic<uint8_t> fEndFlags{0};
  bool fStartAfterConstruction;
  std::mutex fGateLock;
  std::condition_variable fGate;
  bool fGateOpen = false;  // guarded by fGateLock
  std::exception_ptr fFatalException;
  std::thread fThread;  // last: the worker may only start once all else exists
};

// A recursive lock, as the platform's critical section is.
class TCriticalSection : public TObject {
 public:
  void Enter() { fMutex.lock(); }
  void Leave() { fMutex.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  bool TryEnter() { return fMutex.try_lock(); }

 private:
  std::recursive_mutex fMutex;
};

class TScopedLock {
 public:
  explicit TScopedLock(TCriticalSection& aSection) : fSection(aSection) { fSection.Enter(); }
  ~TScopedLock() { fSection.Leave(); }
  TScopedLock(const TScopedLock&) = delete;
  TScopedLock& operator=(const TScopedLock&) = delete;

 private:
  TCriticalSection& fSection;
};
