// The platform thread class and lock.
#include "Platform/Rtl/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Rtl/SysUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs real threads to check how a TThread starts, ends, fails, is freed and is destroyed, and how
// TCriticalSection shuts other threads out. TWorker runs a callable supplied by the test as its
// Execute and can count its own destruction. Await polls for conditions and gives up after ten
// seconds, so a broken case fails instead of hanging. Atomics shared with a worker are declared
// before it, because its thread may use them until its destructor has waited.
bool Await(const std::function<bool()>& aDone) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!aDone()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class TWorker : public TThread {
 public:
  TWorker(bool aCreateSuspended, std::function<void(TWorker&)> aBody, std::atomic<int>* aDestroyed = nullptr)
      : TThread(aCreateSuspended), fBody(std::move(aBody)), fDestroyed(aDestroyed) {
    // Comes last, when fBody and fDestroyed are set, since from here on Execute may run on the new
    // thread and read them.
    AfterConstruction();
  }
  ~TWorker() override {
    // Has to happen in this destructor: once it is over, fBody is gone and Execute no longer
    // resolves to this class, so a thread still running would find neither.
    StopWorker();
    // Counted after the stop, so a raised count means the worker is done with fBody.
    if (fDestroyed) (*fDestroyed)++;
  }
  using TThread::ArmFreeOnTerminate;

 protected:
  void Execute() override {
    if (fBody) fBody(*this);
  }

 private:
  std::function<void(TWorker&)> fBody;
  // Owned by the test; null when the test does not count destructions.
  std::atomic<int>* fDestroyed;
};

TEST(TThread, SuspendedUntilStarted) {
  std::atomic<int> runs{0};
  TWorker w(true, [&](TWorker&) { runs++; });
  EXPECT_FALSE(w.Started());
  EXPECT_THROW(w.WaitFor(), Exception);  // would wait for good
  // Gives a thread that was started by mistake time to show itself in runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(runs, 0);
  w.Start();
  w.Resume();  // a second start does nothing
  w.WaitFor();
  // Waiting again for a finished thread returns instead of raising or blocking.
  w.WaitFor();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(w.Finished());
}

TEST(TThread, StartsAfterConstructionUnlessSuspended) {
  std::atomic<int> runs{0};
  TWorker w(false, [&](TWorker&) { runs++; });
  EXPECT_TRUE(w.Started());
  w.WaitFor();
  EXPECT_EQ(runs, 1);
}

TEST(TThread, TerminatedBeforeTheStartSkipsExecute) {
  std::atomic<int> runs{0};
  TWorker w(true, [&](TWorker&) { runs++; });
  w.Terminate();
  w.Start();
  w.WaitFor();
  EXPECT_EQ(runs, 0);
  // The thread still runs to its end; only the body is left out.
  EXPECT_TRUE(w.Finished());
}

TEST(TThread, EscapedThrowablesBecomeTheFatalException) {
  TWorker a(false, [](TWorker&) { throw Exception(u"boom"); });
  TWorker b(false, [](TWorker&) { throw std::runtime_error("not ours"); });
  TWorker c(false, [](TWorker&) { throw 7; });
  TWorker d(false, [](TWorker&) {});
  // WaitFor does not pass the worker's exception on. It is kept in FatalException, which is read
  // after the wait, when the thread can no longer change it.
  for (TWorker* w : {&a, &b, &c, &d}) w->WaitFor();
  try {
    std::rethrow_exception(a.FatalException());
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"boom");
  }
  EXPECT_THROW(std::rethrow_exception(b.FatalException()), std::runtime_error);
  EXPECT_THROW(std::rethrow_exception(c.FatalException()), int);
  EXPECT_FALSE(d.FatalException());
}

TEST(TThread, FreeOnTerminateSetDuringExecuteFreesTheObject) {
  std::atomic<int> destroyed{0};
  // The pointer is not kept, as the object may be gone at any moment; the counter outside it is
  // the only thing left to look at.
  new TWorker(
      false, [](TWorker& self) { self.SetFreeOnTerminate(true); }, &destroyed);
  EXPECT_TRUE(Await([&] { return destroyed == 1; }));
}

TEST(TThread, ArmingAfterTheEndLeavesTheObjectToTheCaller) {
  std::atomic<int> destroyed{0};
  std::atomic<bool> release{false};
  auto late = new TWorker(
      false, [](TWorker&) {}, &destroyed);
  ASSERT_TRUE(Await([&] { return late->Finished(); }));
  // Arming fails once the thread has finished, since nobody would be left to free the object; on
  // false the caller must delete it.
  EXPECT_FALSE(late->ArmFreeOnTerminate());
  EXPECT_FALSE(late->FreeOnTerminate());
  EXPECT_EQ(destroyed, 0);
  delete late;
  EXPECT_EQ(destroyed, 1);

  // The body waits for release, so the thread is certain to be unfinished when it is armed.
  auto early = new TWorker(
      false, [&](TWorker&) { Await([&] { return release.load(); }); }, &destroyed);
  EXPECT_TRUE(early->ArmFreeOnTerminate());
  release = true;  // the worker now owns it
  EXPECT_TRUE(Await([&] { return destroyed == 2; }));
}

TEST(TThread, DestructionTerminatesResumesAndWaits) {
  std::atomic<int> runs{0};
  std::atomic<bool> sawTerminated{false}, begun{false};
  {
    TWorker never(true, [&](TWorker&) { runs++; });
  }  // a worker never started: let through, skips Execute, joined
  EXPECT_EQ(runs, 0);
  {
    TWorker busy(false, [&](TWorker& self) {
      begun = true;
      Await([&] { return self.Terminated(); });
      sawTerminated = self.Terminated();
    });
    // Without this wait the destructor could set Terminated before Execute began; the body would
    // be skipped and sawTerminated would stay false.
    ASSERT_TRUE(Await([&] { return begun.load(); }));
  }
  EXPECT_TRUE(sawTerminated);
}

TEST(TThread, WaitForOnItsOwnWorkerRaises) {
  std::atomic<bool> raised{false};
  TWorker w(true, [&](TWorker& self) {
    try {
      // A thread waiting for its own end would never return, so the call has to raise at once.
      self.WaitFor();
    } catch (const Exception&) {
      raised = true;
    }
  });
  w.Start();
  w.WaitFor();
  EXPECT_TRUE(raised);
}

TEST(TCriticalSection, RecursiveAndExclusive) {
  TCriticalSection cs;
  cs.Enter();
  cs.Acquire();  // the same thread may enter again
  std::atomic<bool> other{true};
  // The attempt needs another thread: the lock is recursive, so the holder's own TryEnter would
  // succeed.
  std::thread([&] { other = cs.TryEnter(); }).join();
  EXPECT_FALSE(other);
  // Two entries need two exits; Release and Leave each undo one, whichever call made it.
  cs.Release();
  cs.Leave();
  std::thread([&] {
    other = cs.TryEnter();
    if (other) cs.Leave();
  }).join();
  EXPECT_TRUE(other);

  try {
    TScopedLock lock(cs);
    throw Exception(u"x");
  } catch (const Exception&) {
  }
  EXPECT_TRUE(cs.TryEnter());  // the guard let go while unwinding
  cs.Leave();

  int counter = 0;  // plain int: the lock is what keeps it whole
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; i++) {
        TScopedLock lock(cs);
        counter++;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
