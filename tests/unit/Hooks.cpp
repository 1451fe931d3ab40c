// The trace, apartment and clock hooks and the two shared routines.
#include <gtest/gtest.h>

#include <climits>

#include "InHouse/Routines/MClock.h"
#include "InHouse/Routines/MCoInitialize.h"
#include "InHouse/Routines/MGenericTrace.h"
#include "InHouse/Routines/MMainThread.h"
#include "Platform/Rtl/System.h"

TEST(CompareInteger, OrdersByComparisonEvenAtThe32BitExtremes) {
  struct Case {
    int32_t a, b, expected;
  };
  // A subtraction would overflow on the first two and give the wrong sign.
  const Case cases[] = {
      {INT32_MIN, INT32_MAX, -1},
      {INT32_MAX, INT32_MIN, 1},
      {INT32_MIN, INT32_MIN, 0},
      {INT32_MAX, INT32_MAX, 0},
      {-1, 0, -1},
      {0, -1, 1},
      {INT32_MIN, 1, -1},
      {1, INT32_MIN, 1},
      {7, 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareInteger(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(DynArrayRefCount, CountsTheHoldersOfTheBuffer) {
  TArray<int> empty;
  EXPECT_EQ(DynArrayRefCount(empty), 0);
  TArray<int> one = {1, 2, 3};
  EXPECT_EQ(DynArrayRefCount(one), 1);
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a second holder is the point
    TArray<int> two = one;
    EXPECT_EQ(DynArrayRefCount(one), 2);
    EXPECT_EQ(DynArrayRefCount(two), 2);
  }
  EXPECT_EQ(DynArrayRefCount(one), 1);
  TArray<String> texts = {u"a"};
  TArray<String> copy = texts;
  EXPECT_EQ(DynArrayRefCount(texts), 2);
  copy.SetLength(2);  // the resizing holder gets a buffer of its own
  EXPECT_EQ(DynArrayRefCount(texts), 1);
  EXPECT_EQ(DynArrayRefCount(copy), 1);
}

TEST(Hooks, DefaultsDoNothing) {
  // The units were initialised by the suite's environment, as at program start.
  String text = u"failed: %s";
  const TVarRec arg(text);
  std::span<const TVarRec> args(&arg, 1);
  for (TTraceProc hook :
       {TraceHook, TraceInfoHook, TraceWarningHook, TraceEnterHook, TraceExitHook, TraceErrorHook}) {
    ASSERT_NE(hook, nullptr);
    EXPECT_NO_THROW(hook(text, args));
    EXPECT_NO_THROW(hook(String(), {}));
  }
  ASSERT_NE(ClockHook, nullptr);
  EXPECT_NO_THROW(ClockHook(u"mark"));
  ASSERT_NE(CoInitializeHook, nullptr);
  EXPECT_EQ(CoInitializeHook(2), nullptr) << "no apartment, so nothing to undo";
  EXPECT_EQ(CoInitializeHook(0), nullptr);
}

TEST(Hooks, InitialisationRestoresTheDefaults) {
  static int calls = 0;
  TTraceProc counting = [](const String&, std::span<const TVarRec>) { ++calls; };
  TraceErrorHook = counting;
  CoInitializeHook = [](int32_t) -> IInterfaceRef { return std::make_shared<IInterface>(); };
  TickCountHook = []() -> int64_t { return -5; };
  InitializeMGenericTrace();
  InitializeMCoInitialize();
  InitializeMClock();
  TraceErrorHook(u"x", {});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(CoInitializeHook(2), nullptr);
  EXPECT_GE(TickCountHook(), 0);
}

TEST(TickCountHook, IsTheSystemCountWidenedWithoutSign) {
  ASSERT_NE(TickCountHook, nullptr);
  // Read the system count on both sides, retrying across a wrap of the 32-bit count.
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint32_t before = SystemTickCount32();
    int64_t ticks = TickCountHook();
    uint32_t after = SystemTickCount32();
    if (after < before) continue;
    EXPECT_GE(ticks, 0);
    EXPECT_LE(ticks, int64_t{UINT32_MAX}) << "never beyond the 32-bit count";
    EXPECT_GE(ticks, int64_t{before});
    EXPECT_LE(ticks, int64_t{after});
    return;
  }
  FAIL() << "the tick count kept wrapping";
}

TEST(MainThreadRecords, BothHoldTheThreadThatRanInitialisation) {
  EXPECT_EQ(MainThreadId, CurrentThreadId());
  EXPECT_EQ(ClockMainThreadId, CurrentThreadId());
}
