// TMutexEx and the single-instance mutex, against real named mutexes held by
// real processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <thread>

#include "InHouse/Classes/QuorUtil.Classes.Mutex.h"
#include "InHouse/Routines/MSingleInstance.h"
#include "InHouse/Routines/WinPas.Windows.h"
#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/Wait.h"

namespace {

// A MutexHolder process that owns aName until it is told to let go.
class Holder {
 public:
  Holder(const String& aMutexName, const String& aMode)
      : fProcess(ChildProcess::Start(BinPath(u"MutexHolder.exe"), Quoted(aMutexName) + u" " + fReady.Name() +
                                                                      u" " + fGo.Name() + u" " + aMode)) {}
  bool WaitOwned() { return fProcess.Pid() != 0 && fReady.Wait(30000); }
  void Go() { fGo.Set(); }
  ChildProcess& Process() { return fProcess; }

 private:
  NamedEvent fReady{UniqueName(u"ready")}, fGo{UniqueName(u"go")};
  ChildProcess fProcess;
};

// Acquires on a thread of its own, as the program does: the mutex is then
// abandoned when that thread ends instead of staying with the test's thread.
class Acquirer {
 public:
  explicit Acquirer(std::function<void()> aAcquire)
      : fThread([this, acquire = std::move(aAcquire)] {
          try {
            acquire();
            fAcquired = true;
          } catch (const Exception& e) {
            fError = StringToUtf8(e.Message());
            fFailed = true;
          }
        }) {}
  ~Acquirer() { fThread.join(); }
  bool Acquired() const { return fAcquired; }
  bool Done() const { return fAcquired || fFailed; }
  std::string Error() const { return fFailed ? fError : std::string(); }

 private:
  std::atomic<bool> fAcquired{false};
  std::atomic<bool> fFailed{false};
  std::string fError;
  std::thread fThread;
};

}  // namespace

TEST(TMutexEx, NewNameIsNotAlreadyExistingAndIsAcquiredAtOnce) {
  String name = UniqueName(u"TarvekTestMutex");
  SetLastError(ERROR_ALREADY_EXISTS);  // a stale value must not leak into the flag
  TMutexEx mutex(nullptr, false, name, false);
  EXPECT_FALSE(mutex.AlreadyExists());
  EXPECT_NE(mutex.Handle(), nullptr);
  Acquirer a([&] { mutex.Acquire(); });
  EXPECT_TRUE(WaitUntil([&] { return a.Done(); }, 10000));
  EXPECT_TRUE(a.Acquired()) << a.Error();
}

TEST(TMutex, ComWaitAcquiresAndTimesOut) {
  // No apartment on these threads: the COM wait must still behave as a wait.
  String name = UniqueName(u"TarvekTestMutex");
  TMutex mine(nullptr, false, name, true);
  mine.Acquire();
  std::atomic<int> result{-1};
  std::thread other([&] {
    TMutex theirs(nullptr, false, name, true);
    result = theirs.WaitFor(50);
  });
  other.join();
  EXPECT_EQ(result.load(), wrTimeout);
  mine.Release();
  EXPECT_EQ(mine.WaitFor(0), wrSignaled);
  mine.Release();
}

TEST(TMutexEx, SecondObjectOnOneNameSeesItExists) {
  String name = UniqueName(u"TarvekTestMutex");
  TMutexEx first(nullptr, false, name, false);
  TMutexEx second(nullptr, false, name, false);
  EXPECT_FALSE(first.AlreadyExists());
  EXPECT_TRUE(second.AlreadyExists());
  SetLastError(0);
  TMutexEx opened(SYNCHRONIZE | MUTEX_MODIFY_STATE, false, name, false);
  EXPECT_TRUE(opened.AlreadyExists()) << "an opened mutex existed before";
}

TEST(TMutexEx, EmptyNameMakesAnUnnamedMutexEachTime) {
  TMutexEx a(nullptr, false, String(), false);
  TMutexEx b(nullptr, false, String(), false);
  EXPECT_FALSE(a.AlreadyExists());
  EXPECT_FALSE(b.AlreadyExists());
  // Two unnamed mutexes are two objects: owning one leaves the other free.
  a.Acquire();
  Acquirer other([&] { b.Acquire(); });
  EXPECT_TRUE(WaitUntil([&] { return other.Done(); }, 10000));
  EXPECT_TRUE(other.Acquired()) << other.Error();
  a.Release();
}

TEST(TMutexEx, InitialOwnerOwnsAndReleaseLetsAnotherThreadIn) {
  String name = UniqueName(u"TarvekTestMutex");
  TMutexEx owned(nullptr, true, name, false);
  TMutexEx waiter(nullptr, false, name, false);
  std::optional<Acquirer> a;
  a.emplace([&] { waiter.Acquire(); });
  Sleep(100);  // only to give a wrong early return a chance to show
  EXPECT_FALSE(a->Done());
  owned.Release();
  EXPECT_TRUE(WaitUntil([&] { return a->Done(); }, 10000));
  EXPECT_TRUE(a->Acquired()) << a->Error();
  a.reset();
  EXPECT_THROW(owned.Release(), EOSError) << "not owned any more";
}

TEST(TMutexEx, RefusedNamesRaiseTheOSError) {
  NamedEvent event(UniqueName(u"TarvekTestEvent"));
  const String& eventName = event.Name();
  ASSERT_TRUE(event.Valid());
  struct Case {
    String name;
    uint32_t code;
  };
  const Case cases[] = {
      {eventName, ERROR_INVALID_HANDLE},                             // the name belongs to an event
      {UniqueName(u"TarvekTest") + u"\\sub", ERROR_PATH_NOT_FOUND},  // no such namespace folder
  };
  for (const Case& c : cases) {
    try {
      TMutexEx mutex(nullptr, false, c.name, false);
      ADD_FAILURE() << "no exception for " << StringToUtf8(c.name);
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Message().rfind(u"OS error " + IntToStr(c.code) + u": ", 0), 0u)
          << StringToUtf8(e.Message());
      EXPECT_EQ(e.Message().find(u'\n'), String::npos);
    }
  }
}

TEST(TMutexEx, SessionPrefixWithABackslashIsAName) {
  String name = u"Local\\" + UniqueName(u"TarvekTestMutex");
  TMutexEx first(nullptr, false, name, false);
  TMutexEx second(nullptr, false, name, false);
  EXPECT_FALSE(first.AlreadyExists());
  EXPECT_TRUE(second.AlreadyExists());
}

TEST(TMutexEx, OpeningAMissingNameRaises) {
  EXPECT_THROW(TMutexEx(SYNCHRONIZE, false, UniqueName(u"TarvekTestMissing"), false), EOSError);
}

TEST(TMutexEx, HeldByAnotherProcessIsAcquiredOnlyAfterItLetsGo) {
  for (const char16_t* mode : {u"release", u"die"}) {
    SCOPED_TRACE(StringToUtf8(mode));
    String name = UniqueName(u"TarvekTestMutex");
    Holder holder(name, mode);
    ASSERT_TRUE(holder.WaitOwned());
    TMutexEx mutex(nullptr, false, name, false);
    EXPECT_TRUE(mutex.AlreadyExists());
    Acquirer a([&] { mutex.Acquire(); });
    Sleep(200);  // only to give a wrong early return a chance to show
    EXPECT_FALSE(a.Done());
    holder.Go();
    EXPECT_TRUE(WaitUntil([&] { return a.Done(); }, 30000));
    EXPECT_TRUE(a.Acquired()) << a.Error();
    if (std::u16string_view(mode) == u"release") {
      EXPECT_TRUE(holder.Process().Running()) << "it let go while still alive";
    } else {
      EXPECT_TRUE(holder.Process().WaitExit(30000));
    }
  }
}

// Each case starts from the unit's initial state; the finalise function is
// the way back to it.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    FinalizeMSingleInstance();
    SingleInstanceMessage = 0;
  }
  void TearDown() override { FinalizeMSingleInstance(); }
};

TEST_F(SingleInstance, NewNameRegistersTheMessageAndAcquiresAtOnce) {
  String name = UniqueName(u"TarvekTestInstance");
  InitSingleInstance(name);
  ASSERT_NE(SingleInstanceMutex, nullptr);
  EXPECT_FALSE(SingleInstanceMutex->AlreadyExists());
  EXPECT_EQ(SingleInstanceMessage, RegisterWindowMessageW(WStr(name)));
  EXPECT_GE(SingleInstanceMessage, 0xC000u);
  Acquirer a([] { AcquireSingleInstance(); });
  EXPECT_TRUE(WaitUntil([&] { return a.Done(); }, 10000));
  EXPECT_TRUE(a.Acquired()) << a.Error();
}

TEST_F(SingleInstance, HeldByAnotherProcessWaitsForItToLetGo) {
  for (const char16_t* mode : {u"release", u"die"}) {
    SCOPED_TRACE(StringToUtf8(mode));
    FinalizeMSingleInstance();
    String name = UniqueName(u"TarvekTestInstance");
    Holder holder(name, mode);
    ASSERT_TRUE(holder.WaitOwned());
    InitSingleInstance(name);
    ASSERT_NE(SingleInstanceMutex, nullptr);
    EXPECT_TRUE(SingleInstanceMutex->AlreadyExists());
    Acquirer a([] { AcquireSingleInstance(); });
    Sleep(200);  // only to give a wrong early return a chance to show
    EXPECT_FALSE(a.Done());
    holder.Go();
    EXPECT_TRUE(WaitUntil([&] { return a.Done(); }, 30000));
    EXPECT_TRUE(a.Acquired()) << a.Error();
  }
}

TEST_F(SingleInstance, EmptyNameUsesTheProgramsFileNameForTheMessageOnly) {
  InitSingleInstance(String());
  ASSERT_NE(SingleInstanceMutex, nullptr);
  EXPECT_FALSE(SingleInstanceMutex->AlreadyExists());
  EXPECT_EQ(SingleInstanceMessage, RegisterWindowMessageW(L"win_SingleInstance.exe"));
  Acquirer a([] { AcquireSingleInstance(); });
  EXPECT_TRUE(WaitUntil([&] { return a.Done(); }, 10000));
  EXPECT_TRUE(a.Acquired()) << a.Error();
}

TEST_F(SingleInstance, SecondInitFailsTheLine39AssertionAndKeepsTheFirstMutex) {
  InitSingleInstance(UniqueName(u"TarvekTestInstance"));
  TMutexEx* first = SingleInstanceMutex;
  uint32_t message = SingleInstanceMessage;
  String raised;  // stays empty unless the assertion fails
  try {
    InitSingleInstance(UniqueName(u"TarvekTestOther"));
  } catch (const EAssertionFailed& e) {
    raised = e.Message();
  }
  EXPECT_EQ(raised, u"Assertion failure (InHouse\\Routines\\MSingleInstance, line 39)");
  EXPECT_EQ(SingleInstanceMutex, first);
  EXPECT_EQ(SingleInstanceMessage, message);
}

TEST_F(SingleInstance, AcquireBeforeInitFailsTheLine89Assertion) {
  try {
    AcquireSingleInstance();
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), u"Assertion failure (InHouse\\Routines\\MSingleInstance, line 89)");
  }
  EXPECT_EQ(SingleInstanceMutex, nullptr);
}

TEST_F(SingleInstance, RefusedMutexLeavesTheMessageSetAndNoMutex) {
  {
    NamedEvent event(UniqueName(u"TarvekTestEvent"));
    const String& name = event.Name();
    ASSERT_TRUE(event.Valid());
    EXPECT_THROW(InitSingleInstance(name), EOSError);
    EXPECT_EQ(SingleInstanceMutex, nullptr);
    EXPECT_EQ(SingleInstanceMessage, RegisterWindowMessageW(WStr(name)));
  }
  // Nothing was left half made: the unit can still be initialised.
  InitSingleInstance(UniqueName(u"TarvekTestInstance"));
  EXPECT_NE(SingleInstanceMutex, nullptr);
}

TEST_F(SingleInstance, FinalisationClosesWithoutReleasing) {
  String name = UniqueName(u"TarvekTestInstance");
  InitSingleInstance(name);
  // A second handle keeps the named object alive once the unit closes its own.
  TKernelHandle other(CreateMutexW(nullptr, FALSE, WStr(name)));
  ASSERT_TRUE(other.Valid());
  std::atomic<DWORD> whileOwnerLives{0};
  std::thread owner([&] {
    AcquireSingleInstance();
    FinalizeMSingleInstance();
    // Closed but not released: another thread cannot have it yet.
    std::thread waiter([&] { whileOwnerLives = WaitForSingleObject(other.Get(), 200); });
    waiter.join();
  });
  owner.join();
  EXPECT_EQ(SingleInstanceMutex, nullptr);
  EXPECT_EQ(whileOwnerLives.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  // The owner has ended, so the mutex was abandoned.
  EXPECT_EQ(WaitForSingleObject(other.Get(), 10000), static_cast<DWORD>(WAIT_ABANDONED));
  ReleaseMutex(other.Get());
}
