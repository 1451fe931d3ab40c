#include "InHouse/Classes/CQuorThread.h"

#include <utility>

#include "InHouse/Routines/MCoInitialize.h"
#include "InHouse/Routines/MGenericTrace.h"

namespace {

const Char kUnit[] = u"InHouse\\Classes\\CQuorThread";

// Fails before the platform thread exists, so nothing is left to undo.
// 261 is part of the message text, not a line of this file.
[[noreturn]] bool NotImplemented() { AssertionFailed(u"not implemented", kUnit, 261); }

}  // namespace

void TQuorThread::Terminate() { TThread::Terminate(); }

void TQuorThread::TerminateAndFree() {
  Terminate();
  // A worker never started has nothing to wait for: destruction lets it pass
  // its gate, and with Terminated set it skips the work.
  if (Started()) WaitFor();
  delete this;
}

TOperationThread::TOperationThread() : TQuorThread(NotImplemented()) {}

TOperationThread::TOperationThread(TProc<> aOnCompletionSynchronized, TProc<> aOnProgressSynchronized,
                                   bool aCreateSuspended, int8_t aThreadApartment)
    : TQuorThread(aCreateSuspended),
      fThreadApartment(aThreadApartment),
      fOnCompletionSynchronized(std::move(aOnCompletionSynchronized)),
      fOnProgressSynchronized(std::move(aOnProgressSynchronized)) {
  if (fOnCompletionSynchronized || fOnProgressSynchronized) {
    fCompletionCheckTimer = std::make_unique<TTimer>(nullptr);
    fCompletionCheckTimer->SetEnabled(false);
    fCompletionCheckTimer->SetInterval(100);
    fCompletionCheckTimer->SetOnTimer([this](TObject* aSender) { CompletionCheckTimerTimer(aSender); });
    fCompletionCheckTimer->SetEnabled(true);
  }
}

TOperationThread::TOperationThread(TNotifyEvent aOnCompletionSynchronized,
                                   TNotifyEvent aOnProgressSynchronized, bool aCreateSuspended,
                                   int8_t aThreadApartment)
    : TOperationThread(EventProc(this, std::move(aOnCompletionSynchronized)),
                       EventProc(this, std::move(aOnProgressSynchronized)), aCreateSuspended,
                       aThreadApartment) {}

TProc<> TOperationThread::EventProc(TOperationThread* aSelf, TNotifyEvent aEvent) {
  if (!aEvent) return TProc<>();
  // Called only once the object is complete, so the conversion to the sender is sound.
  return [aSelf, lEvent = std::move(aEvent)] { lEvent(aSelf); };
}

TOperationThread::~TOperationThread() {
  StopWorker();
  // Orphan may hand the object over while it holds the state lock; passing
  // through the lock once makes sure it has left it before the lock goes.
  fThreadStateSection.Enter();
  fThreadStateSection.Leave();
}

bool TOperationThread::ExceptionRaised() const { return HasTerminated() && fException != nullptr; }

Exception* TOperationThread::ExceptionObject() const {
  if (!ExceptionRaised()) return nullptr;
  // Rethrowing an exception_ptr hands out the stored object itself, not a copy.
  try {
    std::rethrow_exception(fException);
  } catch (Exception& e) {
    return &e;
  }
}

void TOperationThread::ReraiseException() {
  if (!ExceptionRaised()) return;
  std::exception_ptr lException = std::exchange(fException, nullptr);
  std::rethrow_exception(lException);
}

void TOperationThread::Execute() {
  fThreadState.store(ttRunning, std::memory_order_release);
  {
    IInterfaceRef lApartment;
    if (fThreadApartment != -1) lApartment = CoInitializeHook(static_cast<int32_t>(fThreadApartment));
    try {
      ExecuteOperation();
    } catch (const Exception& e) {
      TraceErrorHook(e.Message(), {});
      fException = std::current_exception();
    }
    // Other throwables pass on to the platform; the guard still goes here, on
    // this thread, as the stack unwinds.
  }
  TScopedLock lLock(fThreadStateSection);
  // Release: whoever sees ttTerminated also sees fException.
  fThreadState.store(ttTerminated, std::memory_order_release);
}

void TOperationThread::CompletionCheckTimerTimer(TObject* Sender) {
  if (fAborted.load(std::memory_order_acquire)) return;
  if (HasTerminated()) {
    // Stopped first, so the completion comes once even if the callable raises.
    fCompletionCheckTimer->SetEnabled(false);
    // A copy: the callable may destroy the operation.
    TProc<> lCompletion = fOnCompletionSynchronized;
    if (lCompletion) lCompletion();
  } else if (fOnProgressSynchronized) {
    TProc<> lProgress = fOnProgressSynchronized;
    lProgress();
  }
}

void TOperationThread::Terminate() {
  if (Terminated() || HasTerminated()) return;
  TQuorThread::Terminate();
  fAborted.store(true, std::memory_order_release);
  AbortOperation();
}

// The worker's end, in ThreadMain and Execute, runs: [work] -> lock, state :=
// ttTerminated, unlock -> one atomic read-and-mark of FreeOnTerminate -> destroy
// the object if it was set, else touch nothing more. When Execute is skipped
// (Terminated before the start) the worker takes no lock and goes straight to
// that read. Orphan relies on three things:
// - Everything that touches the object (the timer, the abort with its call to
//   AbortOperation, waking a suspended worker) is done before FreeOnTerminate
//   is set, because from that moment the worker may destroy the object.
// - Under the state lock, Orphan's look at Terminated and the state and its
//   setting of FreeOnTerminate happen wholly before or wholly after the
//   worker's change to ttTerminated. If Orphan sees ttTerminated without
//   Terminated, the work is over and Orphan destroys the object itself without
//   setting FreeOnTerminate, so the worker, wherever it is past that change,
//   reads false and leaves the object alone; the destructor waits for it.
// - Otherwise Terminated is set (the abort above made sure of it), and the
//   worker's read and Orphan's setting of FreeOnTerminate are two atomic
//   read-modify-writes of one byte: exactly one comes first. If Orphan's does,
//   the worker sees the flag and destroys the object; if the worker's does
//   (it had already read the flag, e.g. because it skipped the work or ended
//   after an earlier Terminate), Orphan sees its end mark and destroys the
//   object. So it is destroyed exactly once, and a worker that has passed its
//   read is never left to do it. The destructor passes through the state lock
//   before it goes, so a worker destroying the object never pulls the lock
//   from under Orphan's release of it.
void TOperationThread::Orphan(TOperationThread* aThread) {
  if (!aThread) return;
  // No callback after Orphan; and the timer lives on this thread's loop, so
  // it cannot be left to a destruction on the worker.
  aThread->fCompletionCheckTimer.reset();
  aThread->Terminate();  // does nothing when already terminated or the work is over
  // A suspended worker must run to its end to destroy the object; with
  // Terminated set it skips the work.
  if (aThread->Terminated()) aThread->Resume();
  bool lDestroy;
  {
    TScopedLock lLock(aThread->fThreadStateSection);
    if (aThread->Terminated())
      lDestroy = !aThread->ArmFreeOnTerminate();
    else
      lDestroy = true;  // the work is over: the state is ttTerminated
  }
  if (lDestroy) delete aThread;
}

TOperationAnnonymousThread::TOperationAnnonymousThread(TProc<> aProc, TProc<> aOnCompletionSynchronized,
                                                       TProc<> aOnProgressSynchronized, bool aCreateSuspended)
    : TOperationThread(std::move(aOnCompletionSynchronized), std::move(aOnProgressSynchronized),
                       aCreateSuspended, 2),
      fProc(std::move(aProc)) {
  AfterConstruction();
}

TOperationAnnonymousThread::TOperationAnnonymousThread(TProc<> aProc, TNotifyEvent aOnCompletionSynchronized,
                                                       TNotifyEvent aOnProgressSynchronized,
                                                       bool aCreateSuspended)
    : TOperationThread(std::move(aOnCompletionSynchronized), std::move(aOnProgressSynchronized),
                       aCreateSuspended, 2),
      fProc(std::move(aProc)) {
  AfterConstruction();
}

TOperationAnnonymousThread::~TOperationAnnonymousThread() { StopWorker(); }

void TOperationAnnonymousThread::ExecuteOperation() {
  if (fProc) fProc();
}
