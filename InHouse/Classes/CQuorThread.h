#pragma once
// Operations: one piece of work on a worker thread of its own, with progress
// and completion reported on the thread that created the operation, which
// polls from its message loop. The worker never calls into that thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "Platform/Rtl/Callables.h"
#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/Threads.h"
#include "Platform/Rtl/Timer.h"

enum TThreadState : uint8_t { ttPending = 0, ttRunning = 1, ttTerminated = 2 };

enum TThreadCompletionStatus : uint8_t { tcsPending = 0, tcsSuccess = 1, tcsFailed = 2, tcsCancelled = 3 };

// Read without the lock from both threads: a single byte that needs no lock.
static_assert(sizeof(std::atomic<TThreadState>) == 1 && std::atomic<TThreadState>::is_always_lock_free);

class TQuorThread : public TThread {
 public:
  using TThread::TThread;

  // The platform's Terminate, overridable.
  virtual void Terminate();
  // Terminate, wait for the worker, destroy the object.
  void TerminateAndFree();
};

// The abstract operation. A descendant that can be constructed calls
// AfterConstruction() last in its constructor (that is what starts a worker
// not created suspended), and one whose fields the work uses calls
// StopWorker() first in its destructor.
class TOperationThread : public TQuorThread {
 public:
  // Not implemented: always fails with an assertion.
  TOperationThread();
  TOperationThread(TProc<> aOnCompletionSynchronized, TProc<> aOnProgressSynchronized, bool aCreateSuspended,
                   int8_t aThreadApartment);
  // An assigned event is called with the operation as Sender.
  TOperationThread(TNotifyEvent aOnCompletionSynchronized, TNotifyEvent aOnProgressSynchronized,
                   bool aCreateSuspended, int8_t aThreadApartment);
  ~TOperationThread() override;

  // Any thread, no lock.
  bool HasTerminated() const { return fThreadState.load(std::memory_order_acquire) == ttTerminated; }
  TThreadState ThreadState() const { return fThreadState.load(std::memory_order_acquire); }

  // Creating thread.
  bool ExceptionRaised() const;
  // The stored exception, or null; it stays owned by the operation.
  Exception* ExceptionObject() const;
  // Raises the very object that the work raised, once; the field is cleared first.
  void ReraiseException();

  // Abort: no callback is delivered any more; the work is not interrupted.
  void Terminate() override;
  void Cancel() { CancelOperation(); }

  // Hands the operation to its worker thread, which destroys it when the work
  // is over, or destroys it at once when it is already over. Safe on null. The
  // caller does not touch the object afterwards.
  static void Orphan(TOperationThread* aThread);

  float Progress() const { return fProgress; }
  TThreadCompletionStatus CompletionStatus() const { return fCompletionStatus; }
  const String& CompletionMessage() const { return fCompletionMessage; }

 protected:
  void Execute() override;

  virtual void CompletionCheckTimerTimer(TObject* Sender);
  virtual void ExecuteOperation() = 0;
  virtual void AbortOperation() {}
  virtual void CancelOperation() {}

 private:
  static TProc<> EventProc(TOperationThread* aSelf, TNotifyEvent aEvent);

  int8_t fThreadApartment = -1;
  std::atomic<TThreadState> fThreadState{ttPending};
  std::atomic<bool> fAborted{false};
  TCriticalSection fThreadStateSection;
  std::unique_ptr<TTimer> fCompletionCheckTimer;
  TProc<> fOnCompletionSynchronized;
  TProc<> fOnProgressSynchronized;
  std::exception_ptr fException;

 protected:
  float fProgress = 0;
  TThreadCompletionStatus fCompletionStatus = tcsPending;
  String fCompletionMessage;
};

// The operation whose work is a callable; it asks for apartment kind 2. Its
// constructor starts the worker, so a descendant would still be under
// construction while the work runs: hence final.
class TOperationAnnonymousThread final : public TOperationThread {
 public:
  // Not implemented: always fails with an assertion.
  TOperationAnnonymousThread() : TOperationThread() {}
  TOperationAnnonymousThread(TProc<> aProc, TProc<> aOnCompletionSynchronized,
                             TProc<> aOnProgressSynchronized, bool aCreateSuspended);
  TOperationAnnonymousThread(TProc<> aProc, TNotifyEvent aOnCompletionSynchronized,
                             TNotifyEvent aOnProgressSynchronized, bool aCreateSuspended);
  TOperationAnnonymousThread(TProc<> aProc, TProc<> aOnCompletionSynchronized, std::nullptr_t,
                             bool aCreateSuspended)
      : TOperationAnnonymousThread(std::move(aProc), std::move(aOnCompletionSynchronized), TProc<>(),
                                   aCreateSuspended) {}
  ~TOperationAnnonymousThread() override;

 protected:
  void ExecuteOperation() override;

 private:
  TProc<> fProc;
};
