// Operations: work on a worker thread, callbacks on the creating thread's loop.
#include "InHouse/Classes/CQuorThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "InHouse/Routines/MCoInitialize.h"
#include "InHouse/Routines/MGenericTrace.h"
#include "Platform/Rtl/MessageLoop.h"

namespace {

using Clock = std::chrono::steady_clock;
// Upper limit for waits on things that should happen. A passing test ends each wait early, so a
// large value costs time only when something has failed.
constexpr uint32_t kDeadlineMs = 10000;
// How long we watch for something that must not happen: a few timer periods.
constexpr uint32_t kQuietMs = 350;

// Polls a flag from a worker, with a deadline so that a broken test cannot hang.
void AwaitFlag(const std::atomic<bool>& aFlag) {
  // When the deadline passes this returns without a sign, and the work then ends as if the flag
  // had been set; the test's own checks have to notice.
  auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
  while (!aFlag.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Callbacks arrive on the creating thread's loop, so a test must wait for them by running that
// loop. A plain sleep would hold back the very callback it waits for.
bool Pump(const std::function<bool()>& aDone) { return PumpMessagesUntil(aDone, kDeadlineMs); }
void PumpQuietly() {
  // The condition is never met, so the loop runs for the whole period and a surplus tick or
  // callback gets its chance to show.
  PumpMessagesUntil([] { return false; }, kQuietMs);
}

// Waits without running the loop, so that no tick can come in between.
bool AwaitWithoutLoop(const std::function<bool()>& aDone) {
  auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
  // The condition is tested before the clock, so one that already holds succeeds without any
  // sleep.
  while (!aDone()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::mutex gCallbackErrorsLock;
std::vector<String> gCallbackErrors;

// Rethrowing is how the content of an exception_ptr is reached. Anything that is not an Exception
// keeps the placeholder text, so it is still recorded and still fails a test that expects no
// error.
void RecordCallbackError(std::exception_ptr aError) {
  String text = u"(not an Exception)";
  try {
    std::rethrow_exception(std::move(aError));
  } catch (const Exception& e) {
    text = e.Message();
  } catch (...) {
  }
  std::lock_guard<std::mutex> lock(gCallbackErrorsLock);
  gCallbackErrors.push_back(text);
}

std::vector<String> TakeCallbackErrors() {
  std::lock_guard<std::mutex> lock(gCallbackErrorsLock);
  // The exchange leaves the list empty, so each error is handed out once. A caller that polls must
  // gather the results itself.
  return std::exchange(gCallbackErrors, {});
}

// An exception escaping a callback is recorded, never shown in a message box;
// a test that expects none fails when one came.
class Operation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops whatever is left from before, so that the check in TearDown speaks for this test
    // alone.
    TakeCallbackErrors();
    fPreviousHandler = SetCallbackExceptionHandler(RecordCallbackError);
  }
  void TearDown() override {
    SetCallbackExceptionHandler(fPreviousHandler);
    // A test that expects an error must take it before it ends, as
    // CompletionThatRaisesIsStillDeliveredOnce does; otherwise it fails here.
    EXPECT_TRUE(TakeCallbackErrors().empty());
  }

 private:
  TCallbackExceptionHandler fPreviousHandler = nullptr;
};

// Atomic because the worker raises some of these counts while the test thread reads them. A probe
// keeps a reference, so the counts must outlive it; that is also how destroyed can be read after
// the probe has gone.
struct TProbeCounts {
  std::atomic<int> ticks{0}, aborts{0}, cancels{0}, runs{0}, destroyed{0};
};

// An operation of our own, to watch the protected operations.
class TProbe : public TOperationThread {
 public:
  TProbe(TProbeCounts& aCounts, TProc<> aWork, TProc<> aCompletion, TProc<> aProgress, bool aCreateSuspended,
         int8_t aApartment = -1)
      : TOperationThread(std::move(aCompletion), std::move(aProgress), aCreateSuspended, aApartment),
        fCounts(aCounts),
        fWork(std::move(aWork)) {
    // Called last, when fCounts and fWork are set and the object is a complete TProbe: the work
    // may start before this constructor returns, and it uses both members through the override of
    // ExecuteOperation.
    AfterConstruction();
  }
  ~TProbe() override {
    // Must happen in this destructor and not be left to the base class: once this body ends, fWork
    // and the overrides are gone, and a worker still running would use them.
    StopWorker();
    fCounts.destroyed++;
  }

 protected:
  void CompletionCheckTimerTimer(TObject* Sender) override {
    // Counted before the base call, because that call may run the completion, and a completion may
    // delete this object. Nothing here may touch a member after it.
    fCounts.ticks++;
    TOperationThread::CompletionCheckTimerTimer(Sender);
  }
  void ExecuteOperation() override {
    fCounts.runs++;
    if (fWork) fWork();
  }
  void AbortOperation() override { fCounts.aborts++; }
  void CancelOperation() override { fCounts.cancels++; }

 private:
  TProbeCounts& fCounts;
  TProc<> fWork;
};

// A probe whose work does nothing, counting the callbacks it delivers.
struct TIdleProbe {
  // Declared before op, so it is destroyed after it: the probe's destructor still raises a count.
  // The lambdas capture this, so the struct must stay where it was made.
  TProbeCounts counts;
  int completions = 0, progress = 0;
  std::unique_ptr<TProbe> op;
  explicit TIdleProbe(bool aCreateSuspended, bool aWithProgress = false)
      : op(new TProbe(
            counts, [] {}, [this] { completions++; },
            aWithProgress ? TProc<>([this] { progress++; }) : TProc<>(), aCreateSuspended)) {}
};

// A probe whose work runs until it sees the operation told to terminate;
// running when it is made.
struct TRunsUntilTerminated {
  TProbeCounts counts;
  std::atomic<bool> started{false}, sawTerminated{false};
  std::atomic<TProbe*> self{nullptr};  // the work starts before the constructor returns
  // Not owned here. The test destroys the operation itself and then reads counts and
  // sawTerminated, which live in this struct and not in the operation.
  TProbe* op;
  TRunsUntilTerminated()
      : op(new TProbe(
            counts,
            [this] {
              started = true;
              auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
              // Until self is set the loop just yields, since there is no operation to ask yet.
              // The deadline ends it if no termination comes, and sawTerminated then stays false.
              while ((!self || !self.load()->Terminated()) && Clock::now() < deadline)
                std::this_thread::yield();
              sawTerminated = self && self.load()->Terminated();
            },
            [] {}, TProc<>(), false)) {
    self = op;
  }
  bool Running() const {
    // This waits for the work to begin, up to the deadline; it does not merely report the present
    // state.
    return AwaitWithoutLoop([&] { return started.load(); });
  }
};

TEST_F(Operation, CompletionOnceAfterSuccess) {
  int completions = 0;
  // Starts as the opposite of what is expected, so that a false at the end proves the completion
  // assigned it.
  bool raised = true;
  // Declared apart from the new expression because the completion captures it by reference. The
  // completion runs on this thread inside Pump, by which time op has its value.
  TOperationAnnonymousThread* op = nullptr;
  op = new TOperationAnnonymousThread([] {},
                                      [&] {
                                        completions++;
                                        raised = op->ExceptionRaised();
                                        op->ReraiseException();  // nothing stored: does nothing
                                      },
                                      nullptr, false);
  const std::unique_ptr<TOperationAnnonymousThread> ownsOp(op);  // on every way out, a failed ASSERT too
  ASSERT_TRUE(Pump([&] { return completions > 0; }));
  PumpQuietly();
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(raised);
  EXPECT_EQ(op->ExceptionObject(), nullptr);
  EXPECT_EQ(op->ThreadState(), ttTerminated);
  // The end of the work moves ThreadState alone; progress, completion status and message are
  // expected to keep their initial values.
  EXPECT_EQ(op->Progress(), 0.0f);
  EXPECT_EQ(op->CompletionStatus(), tcsPending);
  EXPECT_EQ(op->CompletionMessage(), u"");
}

std::mutex gTraceLock;
std::vector<std::pair<String, size_t>> gTraces;
std::thread::id gTraceThread;

void RecordTrace(const String& aText, std::span<const TVarRec> aArgs) {
  std::lock_guard<std::mutex> lock(gTraceLock);
  gTraces.push_back({aText, aArgs.size()});
  gTraceThread = std::this_thread::get_id();
}

TEST_F(Operation, ExceptionIsTracedStoredAndRaisedAgainAsTheSameObject) {
  // Installed before the operation is made, since the worker can raise and trace before the
  // constructor returns.
  TTraceProc previousTrace = std::exchange(TraceErrorHook, RecordTrace);
  gTraces.clear();
  std::atomic<const void*> thrown{nullptr};
  int completions = 0;
  bool raisedBefore = false, raisedAfter = true, secondRaised = false;
  // objectAfter starts as some non-null pointer, so that finding nullptr later shows the
  // completion really read it.
  const void *object = nullptr, *caught = nullptr, *objectAfter = this;
  String message;
  TOperationAnnonymousThread* op = nullptr;
  op = new TOperationAnnonymousThread(
      [&] {
        try {
          throw EConvertError(u"x");
        } catch (EConvertError& e) {
          // The bare throw passes on this same object, not a copy, so its address can be compared
          // with the one the operation stores and the one ReraiseException raises.
          thrown = &e;
          throw;
        }
      },
      [&] {
        completions++;
        raisedBefore = op->ExceptionRaised();
        object = op->ExceptionObject();
        try {
          op->ReraiseException();
        } catch (EConvertError& e) {  // the class is kept, not only the message
          caught = &e;
          message = e.Message();
        }
        raisedAfter = op->ExceptionRaised();
        objectAfter = op->ExceptionObject();
        // The first call handed the stored exception over, so a second one has nothing to raise
        // and must simply return.
        try {
          op->ReraiseException();
        } catch (...) {
          secondRaised = true;
        }
      },
      nullptr, false);
  const std::unique_ptr<TOperationAnnonymousThread> ownsOp(op);  // on every way out, a failed ASSERT too
  ASSERT_TRUE(Pump([&] { return completions > 0; }));
  PumpQuietly();
  TraceErrorHook = previousTrace;
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(raisedBefore);
  EXPECT_EQ(object, thrown.load());
  EXPECT_EQ(caught, thrown.load());
  EXPECT_EQ(message, u"x");
  EXPECT_FALSE(raisedAfter);
  EXPECT_EQ(objectAfter, nullptr);
  EXPECT_FALSE(secondRaised);
  ASSERT_EQ(gTraces.size(), 1u);
  EXPECT_EQ(gTraces[0].first, u"x");
  EXPECT_EQ(gTraces[0].second, 0u);
  // The trace is expected from the worker, at the time of the failure, not later from the loop
  // that delivers the completion.
  EXPECT_NE(gTraceThread, std::this_thread::get_id());
}

TEST_F(Operation, StoredExceptionNeverRaisedGoesWithTheOperation) {
  auto op = new TOperationAnnonymousThread([] { throw Exception(u"kept"); }, TProc<>(), TProc<>(), false);
  op->WaitFor();
  ASSERT_TRUE(op->ExceptionRaised());
  EXPECT_EQ(op->ExceptionObject()->Message(), u"kept");
  delete op;  // the sanitizer build reports a leak if the stored exception stayed
}

TEST_F(Operation, CompletionThatRaisesIsStillDeliveredOnce) {
  int completions = 0;
  TOperationAnnonymousThread* op = nullptr;
  op = new TOperationAnnonymousThread([] { throw Exception(u"x"); },
                                      [&] {
                                        completions++;
                                        // The exception leaves the completion itself and so ends
                                        // up in RecordCallbackError.
                                        op->ReraiseException();
                                      },
                                      nullptr, false);
  const std::unique_ptr<TOperationAnnonymousThread> ownsOp(op);  // on every way out, a failed ASSERT too
  std::vector<String> errors;
  // Waits for the recorded error rather than for completions, which is already 1 before the
  // exception has reached the handler.
  ASSERT_TRUE(Pump([&] {
    for (String& e : TakeCallbackErrors()) errors.push_back(e);
    return !errors.empty();
  }));
  PumpQuietly();
  for (String& e : TakeCallbackErrors()) errors.push_back(e);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(errors, std::vector<String>{u"x"});
}

TEST_F(Operation, ProgressEveryTickWhileTheWorkRuns) {
  // Declared before ownsOp and so destroyed after it: the worker polls this flag until the
  // operation has been stopped.
  std::atomic<bool> release{false};
  int progress = 0, completions = 0, progressAtCompletion = -1;
  auto op = new TOperationAnnonymousThread([&] { AwaitFlag(release); },
                                           [&] {
                                             completions++;
                                             // Sampled inside the completion, so progress before
                                             // it in the same tick is allowed, while any progress
                                             // after it makes the two numbers differ.
                                             progressAtCompletion = progress;
                                           },
                                           [&] { progress++; }, false);
  const std::unique_ptr<TOperationAnnonymousThread> ownsOp(op);  // on every way out, a failed ASSERT too
  ASSERT_TRUE(Pump([&] { return progress >= 3; }));
  EXPECT_EQ(completions, 0);
  release = true;
  ASSERT_TRUE(Pump([&] { return completions > 0; }));
  PumpQuietly();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(progress, progressAtCompletion);
}

TEST_F(Operation, OnlyProgressStopsTheTimerAtTheEnd) {
  TProbeCounts counts;
  std::atomic<bool> release{false};
  int progress = 0;
  auto op = new TProbe(
      counts, [&] { AwaitFlag(release); }, TProc<>(), [&] { progress++; }, false);
  ASSERT_TRUE(Pump([&] { return progress >= 2; }));
  release = true;
  // The loop must stand still here. A tick between the end of the work and the next line would
  // already be the one the test wants to watch.
  ASSERT_TRUE(AwaitWithoutLoop([&] { return op->HasTerminated(); }));
  // Each tick during the work raises both ticks and progress, so the two are equal here. With both
  // at 2, the third tick finds the work over: ticks becomes 3 and progress stays 2.
  int final = progress;
  ASSERT_TRUE(Pump([&] { return counts.ticks > final; }));  // the tick that sees the end
  int ticks = counts.ticks;
  PumpQuietly();
  EXPECT_EQ(progress, final);
  EXPECT_EQ(counts.ticks, ticks);
  delete op;
}

TEST_F(Operation, NoTimerWithoutCallables) {
  struct Case {
    bool completion, progress;
    bool ticks;
  };
  // Either callable alone is enough to need the timer; only the case with neither must stay
  // without a tick.
  for (Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    TProbeCounts counts;
    auto op = new TProbe(
        counts, [] {}, c.completion ? TProc<>([] {}) : TProc<>(), c.progress ? TProc<>([] {}) : TProc<>(),
        false);
    op->WaitFor();
    EXPECT_TRUE(op->HasTerminated());
    // Returns at the first tick, so only the case without a timer takes the whole quiet period.
    // The work is already over, which shows that a tick still follows the end.
    PumpMessagesUntil([&] { return counts.ticks > 0; }, kQuietMs);
    EXPECT_EQ(counts.ticks > 0, c.ticks) << c.completion << c.progress;
    delete op;
  }
}

TEST_F(Operation, TerminateWhileRunningDeliversNothingMore) {
  TProbeCounts counts;
  std::atomic<bool> release{false}, finished{false};
  int progress = 0, completions = 0;
  auto op = new TProbe(
      counts,
      [&] {
        AwaitFlag(release);
        finished = true;
      },
      [&] { completions++; }, [&] { progress++; }, false);
  ASSERT_TRUE(Pump([&] { return progress >= 1; }));
  op->Terminate();
  // The second call must change nothing: the abort count below is 1, not 2.
  op->Terminate();
  EXPECT_TRUE(op->Terminated());
  EXPECT_EQ(counts.aborts, 1);
  // Taken on the loop's own thread with no pumping since Terminate, so any later increase is a
  // callback that should have been withheld.
  int progressAtAbort = progress;
  release = true;
  ASSERT_TRUE(Pump([&] { return op->HasTerminated(); }));
  EXPECT_TRUE(finished);  // the work was not cut short
  int ticks = counts.ticks;
  ASSERT_TRUE(Pump([&] { return counts.ticks > ticks; }));  // the timer goes on, delivering nothing
  PumpQuietly();
  EXPECT_EQ(progress, progressAtAbort);
  EXPECT_EQ(completions, 0);
  delete op;
}

TEST_F(Operation, TerminateAfterTheEndHasNoEffect) {
  TIdleProbe p(false);
  // Waiting with the loop running could deliver the completion before Terminate is called, and the
  // test would no longer cover a completion that is still pending.
  ASSERT_TRUE(AwaitWithoutLoop([&] { return p.op->HasTerminated(); }));
  p.op->Terminate();
  EXPECT_FALSE(p.op->Terminated());
  EXPECT_EQ(p.counts.aborts, 0);
  ASSERT_TRUE(Pump([&] { return p.completions > 0; }));  // the pending completion still comes
  PumpQuietly();
  EXPECT_EQ(p.completions, 1);
}

TEST_F(Operation, TerminateBeforeASuspendedStartSkipsTheWork) {
  TIdleProbe p(true, true);
  p.op->Terminate();
  p.op->Start();
  p.op->WaitFor();
  EXPECT_EQ(p.counts.runs, 0);
  // The worker has come and gone without entering the work, so the state never left ttPending.
  // HasTerminated therefore does not tell whether the thread is over; WaitFor and Finished do.
  EXPECT_EQ(p.op->ThreadState(), ttPending);
  EXPECT_FALSE(p.op->HasTerminated());
  PumpQuietly();
  EXPECT_EQ(p.completions + p.progress, 0);
}

TEST_F(Operation, SuspendedOperationWaitsForItsStart) {
  TIdleProbe p(true);
  PumpQuietly();
  EXPECT_EQ(p.counts.runs, 0);
  EXPECT_EQ(p.op->ThreadState(), ttPending);
  p.op->Start();
  ASSERT_TRUE(Pump([&] { return p.completions > 0; }));
  EXPECT_EQ(p.counts.runs, 1);
}

// Filled in by the hook and the guard on the worker. The two plain members need care: op must be
// set before the operation starts, and worker is written and read on the worker thread.
struct TGuardRecord {
  std::atomic<int> calls{0};
  std::atomic<int32_t> kind{0};
  std::atomic<bool> releasedOnWorker{false}, releasedBeforeEnd{false};
  std::thread::id worker;
  TOperationThread* op = nullptr;
};
// The hook receives only the apartment kind, so it finds the current record through this pointer.
// It must stay valid until the guard has been destroyed.
TGuardRecord* gGuardRecord = nullptr;

class TRecordingGuard : public IInterface {
 public:
  ~TRecordingGuard() override {
    // The destructor marks the moment the apartment is left. It must run on the thread that
    // entered it, and while HasTerminated is still false, so that whoever sees the end knows the
    // apartment has been left.
    gGuardRecord->releasedOnWorker = std::this_thread::get_id() == gGuardRecord->worker;
    gGuardRecord->releasedBeforeEnd = !gGuardRecord->op->HasTerminated();
  }
};

IInterfaceRef RecordingApartment(int32_t aKind) {
  gGuardRecord->calls++;
  gGuardRecord->kind = aKind;
  gGuardRecord->worker = std::this_thread::get_id();
  // No reference is kept here, so the guard dies as soon as the operation lets go of it.
  return std::make_shared<TRecordingGuard>();
}

TEST_F(Operation, ApartmentHookGetsTheKindWidenedWithItsSign) {
  struct Case {
    int8_t kind;  // -1 asks for none; 2 is what the ready-made operation asks for
    bool ready;
  };
  TCoInitializeProc previous = CoInitializeHook;
  // 0 is a kind like any other and must reach the hook; only -1 means none. -128 and 127 are the
  // limits of int8_t: widened without its sign, -128 would arrive as 128.
  for (Case c : {Case{2, true}, Case{-1, false}, Case{0, false}, Case{-128, false}, Case{127, false}}) {
    TGuardRecord record;
    gGuardRecord = &record;
    CoInitializeHook = RecordingApartment;
    std::atomic<bool> go{false};
    TOperationThread* op;
    TProbeCounts counts;
    auto work = [&] { AwaitFlag(go); };
    if (c.ready)
      op = new TOperationAnnonymousThread(work, TProc<>(), TProc<>(), true);
    else
      op = new TProbe(counts, work, TProc<>(), TProc<>(), true, c.kind);
    // The operation was created suspended so that this is in place before the worker runs; the
    // guard's destructor reads it.
    record.op = op;
    op->Start();
    go = true;
    op->WaitFor();
    // Put back only after WaitFor, when the worker can no longer need the recording hook.
    CoInitializeHook = previous;
    if (c.kind == -1) {
      EXPECT_EQ(record.calls, 0);
    } else {
      EXPECT_EQ(record.calls, 1) << int(c.kind);
      EXPECT_EQ(record.kind, int32_t(c.kind));
      EXPECT_TRUE(record.releasedOnWorker);
      EXPECT_TRUE(record.releasedBeforeEnd);
    }
    delete op;
  }
  gGuardRecord = nullptr;
}

TEST_F(Operation, DefaultApartmentHookEntersNothing) {
  // A plain bool is enough, because it is read only after WaitFor has returned.
  bool ran = false;
  auto op = new TOperationAnnonymousThread([&] { ran = true; }, TProc<>(), TProc<>(), false);
  op->WaitFor();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(op->HasTerminated());
  EXPECT_FALSE(op->ExceptionRaised());
  delete op;
}

TEST_F(Operation, ThrowableOtherThanExceptionLeavesTheStateRunning) {
  TCoInitializeProc previous = CoInitializeHook;
  for (int kind = 0; kind < 2; kind++) {
    TGuardRecord record;
    gGuardRecord = &record;
    CoInitializeHook = RecordingApartment;
    int progress = 0, completions = 0;
    TOperationAnnonymousThread* op = new TOperationAnnonymousThread(
        [kind] {
          // One value is no class at all, the other a standard exception that is not an Exception;
          // neither may be stored as the operation's own exception.
          if (kind == 0) throw 42;
          throw std::runtime_error("not ours");
        },
        [&] { completions++; }, [&] { progress++; }, true);
    record.op = op;
    op->Start();
    // Waits for Finished because the state stays at ttRunning in this case, so a wait for
    // HasTerminated would run into the deadline.
    ASSERT_TRUE(Pump([&] { return op->Finished(); }));
    CoInitializeHook = previous;
    int seen = progress;
    // Two more calls are asked for: a single one could still belong to a tick that was due when
    // the thread ended.
    ASSERT_TRUE(Pump([&] { return progress >= seen + 2; }));  // progress goes on
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(op->ThreadState(), ttRunning);
    EXPECT_FALSE(op->ExceptionRaised());
    EXPECT_TRUE(record.releasedOnWorker);
    ASSERT_TRUE(op->FatalException());
    if (kind == 0) {
      // Raising it again shows that FatalException kept the original type, although
      // ExceptionRaised says there is nothing stored.
      EXPECT_THROW(std::rethrow_exception(op->FatalException()), int);
    } else {
      EXPECT_THROW(std::rethrow_exception(op->FatalException()), std::runtime_error);
    }
    delete op;
  }
  gGuardRecord = nullptr;
}

TEST_F(Operation, ParameterlessConstructorIsNotImplemented) {
  try {
    std::unique_ptr<TOperationAnnonymousThread> op(new TOperationAnnonymousThread());
    FAIL() << "constructed";
  } catch (const EAssertionFailed& e) {
    // The text is compared whole, path and number included, so a change to either in the
    // constructor's message must be made here too.
    EXPECT_EQ(e.Message(), u"not implemented (InHouse\\Classes\\CQuorThread, line 261)");
  }
}

TEST_F(Operation, EventsGetTheOperationAsSender) {
  std::atomic<bool> release{false};
  TObject *completionSender = nullptr, *progressSender = nullptr;
  auto op = new TOperationAnnonymousThread([&] { AwaitFlag(release); },
                                           TNotifyEvent([&](TObject* s) { completionSender = s; }),
                                           TNotifyEvent([&](TObject* s) { progressSender = s; }), false);
  const std::unique_ptr<TOperationAnnonymousThread> ownsOp(op);  // on every way out, a failed ASSERT too
  ASSERT_TRUE(Pump([&] { return progressSender != nullptr; }));
  release = true;
  ASSERT_TRUE(Pump([&] { return completionSender != nullptr; }));
  // The sender arrives as a TObject pointer, so the operation is converted to the same type before
  // the addresses are compared.
  EXPECT_EQ(completionSender, static_cast<TObject*>(op));
  EXPECT_EQ(progressSender, static_cast<TObject*>(op));

  // Unassigned events give no callables, hence no timer.
  TProbeCounts counts;
  auto quiet = new TProbe(
      counts, [] {}, TProc<>(), TProc<>(), false);
  auto events = new TOperationAnnonymousThread([] {}, TNotifyEvent(), TNotifyEvent(), false);
  events->WaitFor();
  quiet->WaitFor();
  PumpQuietly();
  EXPECT_EQ(counts.ticks, 0);
  delete events;
  delete quiet;
}

TEST_F(Operation, CancelOnlyNotifies) {
  TProbeCounts counts;
  std::atomic<bool> release{false};
  int completions = 0;
  auto op = new TProbe(
      counts, [&] { AwaitFlag(release); }, [&] { completions++; }, TProc<>(), false);
  // Cancel reaches CancelOperation and nothing else: the operation is not marked as terminated, so
  // its completion is still delivered below.
  op->Cancel();
  EXPECT_EQ(counts.cancels, 1);
  EXPECT_FALSE(op->Terminated());
  EXPECT_EQ(counts.aborts, 0);
  release = true;
  ASSERT_TRUE(Pump([&] { return completions > 0; }));
  delete op;
}

TEST_F(Operation, DestroyWhileRunningTerminatesPlainlyAndWaits) {
  TRunsUntilTerminated r;
  ASSERT_TRUE(r.Running());
  // The destructor has to tell the work to terminate and then wait for it. Without the first step
  // the work would spin until its deadline and leave sawTerminated false.
  delete r.op;
  EXPECT_TRUE(r.sawTerminated);
  EXPECT_EQ(r.counts.aborts, 0);  // the plain Terminate, not the abort
  EXPECT_EQ(r.counts.destroyed, 1);
}

TEST_F(Operation, DestroyInsideTheCompletion) {
  TProbeCounts counts;
  TProbe* op = nullptr;
  // The object dies while its own timer handler is still on the stack, so the handler may not use
  // the operation once the completion has returned.
  op = new TProbe(
      counts, [] {}, [&] { delete op; }, TProc<>(), false);
  ASSERT_TRUE(Pump([&] { return counts.destroyed > 0; }));
  // Gives a leftover timer the time to fire at the destroyed object.
  PumpQuietly();
}

TEST_F(Operation, TerminateAndFree) {
  TRunsUntilTerminated r;
  ASSERT_TRUE(r.Running());
  r.op->TerminateAndFree();
  EXPECT_TRUE(r.sawTerminated);
  // Unlike a plain delete, this way goes through Terminate and so calls AbortOperation once.
  EXPECT_EQ(r.counts.aborts, 1);
  EXPECT_EQ(r.counts.destroyed, 1);

  // Never started: the work never runs, the object still goes.
  TProbeCounts suspended;
  (new TProbe(
       suspended, [] {}, [] {}, TProc<>(), true))
      ->TerminateAndFree();
  EXPECT_EQ(suspended.runs, 0);
  EXPECT_EQ(suspended.destroyed, 1);
}

TEST_F(Operation, OrphanCases) {
  // A null pointer is accepted and ignored.
  TOperationThread::Orphan(nullptr);

  {  // after the end: destroyed at once
    TProbeCounts counts;
    auto op = new TProbe(
        counts, [] {}, [] {}, [] {}, false);
    // Without the loop the completion is still pending at this point, and Orphan meets an
    // operation whose callbacks have not been delivered.
    ASSERT_TRUE(AwaitWithoutLoop([&] { return op->HasTerminated(); }));
    TOperationThread::Orphan(op);
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(counts.aborts, 0);
  }
  {  // while running: no callback follows; the worker destroys it when the work returns
    TProbeCounts counts;
    std::atomic<bool> release{false};
    int callbacks = 0;
    auto op = new TProbe(
        counts, [&] { AwaitFlag(release); }, [&] { callbacks++; }, [&] { callbacks++; }, false);
    ASSERT_TRUE(Pump([&] { return callbacks > 0; }));
    int seen = callbacks;
    TOperationThread::Orphan(op);
    EXPECT_EQ(counts.aborts, 1);
    PumpQuietly();
    // The work is still using its closure, so destruction has to wait until it returns, however
    // long the loop runs.
    EXPECT_EQ(counts.destroyed, 0);
    release = true;
    ASSERT_TRUE(Pump([&] { return counts.destroyed > 0; }));
    PumpQuietly();
    EXPECT_EQ(callbacks, seen);
    EXPECT_EQ(counts.destroyed, 1);
  }
  {  // terminated earlier and already over: the worker has passed its read, so Orphan destroys it
    TProbeCounts counts;
    std::atomic<bool> release{false};
    auto op = new TProbe(
        counts, [&] { AwaitFlag(release); }, TProc<>(), TProc<>(), false);
    op->Terminate();
    release = true;
    // Terminate may come before the worker reaches the work, which is then skipped and the state
    // stays pending. Finished becomes true either way; HasTerminated might not.
    ASSERT_TRUE(AwaitWithoutLoop([&] { return op->Finished(); }));
    TOperationThread::Orphan(op);
    EXPECT_EQ(counts.destroyed, 1);
  }
  {  // created suspended and never started: the worker skips the work and destroys it
    TProbeCounts counts;
    TOperationThread::Orphan(new TProbe(
        counts, [] {}, [] {}, TProc<>(), true));
    ASSERT_TRUE(Pump([&] { return counts.destroyed > 0; }));
    EXPECT_EQ(counts.runs, 0);
    EXPECT_EQ(counts.destroyed, 1);
  }
}

// Destroyed with the operation that holds it, as part of the work's closure.
struct TTracker {
  // Holds a reference to the counter, so the counter must outlive the operation and its worker.
  explicit TTracker(std::atomic<int>& aDestroyed) : fDestroyed(aDestroyed) {}
  ~TTracker() { fDestroyed++; }
  std::atomic<int>& fDestroyed;
};

// Spins because a sleep may overshoot by more than the few hundred microseconds that matter here.
// A time already past returns at once.
void SpinUntil(Clock::time_point aTime) {
  while (Clock::now() < aTime) {
  }
}

// Each operation is orphaned at a random moment around the end of its work:
// a little before, at, or after it, also once the worker has gone. Batches
// let the (slow) thread starts overlap.
TEST_F(Operation, OrphanAtRandomMomentsDestroysEachOnce) {
  constexpr int kOperations = 2000;
  constexpr int kBatch = 8;
  // vCount is not a variant but the number of them, used as the modulus when one is drawn.
  enum Variant { vPlain, vCallbacks, vRaises, vTerminatedFirst, vNeverStarted, vStartedLate, vCount };
  struct Slot {
    TOperationAnnonymousThread* op = nullptr;
    // -1 means not yet. The times are kept as plain tick counts so that they fit an atomic; the
    // main thread turns begun back into a time point.
    std::atomic<int64_t> begun{-1};  // when the work began and ended, in steady-clock ticks
    std::atomic<int64_t> ended{-1};
    Variant variant = vPlain;
    Clock::duration work{}, offset{};
    Clock::time_point when;
  };
  // Sized once and never resized, as the workers hold references to single slots.
  std::vector<Slot> all(kOperations);  // outlives every worker that reads it
  std::vector<std::atomic<int>> destroyed(kOperations);
  std::vector<std::atomic<bool>> orphaned(kOperations);
  std::atomic<int> lateCallbacks{0};
  // The fixed seed repeats the same variants and durations in each run; how the threads interleave
  // still differs.
  std::mt19937 random(20261221);
  int constructed = 0, goneAtOnce = 0, beforeEnd = 0, afterEnd = 0;
  auto started = Clock::now();

  for (int first = 0; first < kOperations; first += kBatch) {
    Slot* slots = &all[first];
    for (int k = 0; k < kBatch; k++) {
      int i = first + k;
      Slot& slot = slots[k];
      slot.variant = static_cast<Variant>(random() % vCount);
      slot.work = std::chrono::microseconds(100 + random() % 300);
      // Work lasts 100 to 399 microseconds and the offset runs from -200 to 99. Work of 250 with
      // -200 is orphaned 50 after it began; work of 100 with -200 gives a time already past, so it
      // is orphaned without delay.
      slot.offset = std::chrono::microseconds(static_cast<int>(random() % 300) - 200);
      // Shared, so that copies of the closure hold one tracker and the counter rises once, when
      // the last copy goes.
      auto tracker = std::make_shared<TTracker>(destroyed[i]);
      TProc<> proc = [tracker, &slot] {
        auto now = Clock::now();
        slot.begun = now.time_since_epoch().count();
        SpinUntil(now + slot.work);
        slot.ended = Clock::now().time_since_epoch().count();
        if (slot.variant == vRaises) throw Exception(u"failed");
      };
      tracker.reset();  // the operation's closure is the only holder
      TProc<> callback;
      if (slot.variant == vCallbacks || slot.variant == vRaises)
        callback = [&lateCallbacks, &orphaned, i] {
          // orphaned[i] is set by the thread that also runs the callbacks, just before it calls
          // Orphan, so a callback that finds it set came too late.
          if (orphaned[i]) lateCallbacks++;
        };
      bool suspended = slot.variant == vNeverStarted || slot.variant == vStartedLate;
      slot.op = new TOperationAnnonymousThread(std::move(proc), callback, callback, suspended);
      constructed++;
      if (slot.variant == vTerminatedFirst) slot.op->Terminate();
    }
    for (Slot& slot : std::span<Slot>(slots, kBatch))
      if (slot.variant == vStartedLate) slot.op->Start();
    for (Slot& slot : std::span<Slot>(slots, kBatch)) {
      if (slot.variant == vNeverStarted) {
        // This work never begins, so waiting for begun would only run into the deadline.
        slot.when = Clock::now();
        continue;
      }
      if (slot.variant == vTerminatedFirst) {  // the work may or may not run
        // With no certain start to measure from, the moment is reckoned from now instead of from
        // begun.
        slot.when = Clock::now() + slot.work + slot.offset;
        continue;
      }
      // The start is a matter of microseconds: yield, as a sleep may last a timer period.
      auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
      while (slot.begun.load() < 0 && Clock::now() < deadline) std::this_thread::yield();
      ASSERT_GE(slot.begun.load(), 0);
      slot.when = Clock::time_point(Clock::duration(slot.begun.load())) + slot.work + slot.offset;
    }
    std::vector<int> order(kBatch);
    for (int k = 0; k < kBatch; k++) order[k] = k;
    // One thread serves the whole batch, so it must go by due time: in index order, a slot due
    // late would hold up those due earlier. Indices are sorted because a Slot, with its atomics,
    // cannot be moved.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return slots[a].when < slots[b].when; });
    for (int k : order) {
      int i = first + k;
      SpinUntil(slots[k].when);
      // Set before the call, since the operation may already be gone when Orphan returns; the flag
      // lives outside it.
      orphaned[i] = true;
      // Where the worker was, roughly: before the end of the work, or past it.
      if (slots[k].ended.load() >= 0)
        afterEnd++;
      else
        beforeEnd++;
      TOperationThread::Orphan(slots[k].op);
      // 1 here means that Orphan destroyed the operation itself or that the worker did so in the
      // meantime.
      if (destroyed[i] == 1) goneAtOnce++;
    }
    // first grows by 8, so this runs after every eighth batch, or 64 operations, and lets due
    // timers fire among operations already orphaned.
    if (first % 64 == 0) ProcessMessages();
  }
  ASSERT_TRUE(Pump([&] {
    for (auto& d : destroyed)
      if (d.load() == 0) return false;
    return true;
  }));
  PumpMessagesUntil([] { return false; }, 100);  // room for a late double destruction to show
  // 0 would be an operation that was never destroyed, 2 one destroyed twice.
  for (int i = 0; i < kOperations; i++) ASSERT_EQ(destroyed[i].load(), 1) << "operation " << i;
  EXPECT_EQ(constructed, kOperations);
  EXPECT_EQ(lateCallbacks, 0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  // Shows on which side of the end the moments fell. The split depends on scheduling, so it is
  // printed and not checked.
  std::printf(
      "%d operations, orphaned %d before and %d after the work's end; %d gone when Orphan returned; %lld "
      "ms\n",
      kOperations, beforeEnd, afterEnd, goneAtOnce, static_cast<long long>(ms));
}

}  // namespace
