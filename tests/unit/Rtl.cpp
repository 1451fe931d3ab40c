// The run-time stand-ins that everything else stands on.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/TArray.h"
#include "Platform/Rtl/Timer.h"
#include "tests/support/LargestArray.h"

TEST(Format, Placeholders) {
  String s = u"x";
  struct Case {
    String fmt;
    std::vector<TVarRec> args;
    String want;
  };
  String caption = u"Failed.", name = u"E_FAIL";
  std::vector<Case> cases = {
      {u"%d", {-5}, u"-5"},
      {u"%x", {-1}, u"FFFFFFFF"},
      {u"%x", {255u}, u"FF"},
      {u" (0x%x)", {0x80004005u}, u" (0x80004005)"},
      {u"%d", {static_cast<int32_t>(0x80004005u)}, u"-2147467259"},
      {u"%s, %s", {s, u"y"}, u"x, y"},
      {u"%1:s (%0:s)", {name, caption}, u"Failed. (E_FAIL)"},
      {u"100%%", {}, u"100%"},
      {u"%s (%s, line %d)", {s, s, 39}, u"x (x, line 39)"},
      {u"%5d|%-3s|", {42, s}, u"   42|x  |"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(c.fmt, c.args.data(), c.args.size()), c.want) << StringToUtf8(c.fmt);
  EXPECT_THROW(Format(u"%d", {s}), EConvertError);
  EXPECT_THROW(Format(u"%s %s", {s}), EConvertError);
}

TEST(Assert, MessageForm) {
  try {
    Assert(false, u"InHouse\\Routines\\MSingleInstance", 39);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), u"Assertion failure (InHouse\\Routines\\MSingleInstance, line 39)");
  }
}

TEST(TArray, SharingAndCopyOnResize) {
  TArray<int> a{1, 2, 3};
  EXPECT_EQ(a.RefCount(), 1);
  TArray<int> b = a;
  EXPECT_EQ(a.RefCount(), 2);
  b[0] = 9;  // a write is seen by every holder
  EXPECT_EQ(a[0], 9);
  b.SetLength(4);  // a resize of a shared buffer copies first
  EXPECT_NE(a.Buffer(), b.Buffer());
  EXPECT_EQ(a.Length(), 3);
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(b[3], 0);
  b[1] = 7;
  EXPECT_EQ(a[1], 2);
  EXPECT_THROW(b.SetLength(-1), ERangeError);
  EXPECT_EQ(b.Length(), 4);
  b.SetLength(0);
  EXPECT_EQ(b.RefCount(), 0);
  EXPECT_EQ(b.Buffer(), nullptr);
}

TEST(TArray, GrowsOneAtATimeWithStrings) {
  TArray<String> a;
  for (int i = 0; i < 1000; ++i) {
    a.SetLength(a.Length() + 1);
    a[i] = IntToStr(i);
  }
  EXPECT_EQ(a.Length(), 1000);
  EXPECT_EQ(a[999], u"999");
  TArray<String> b = a;
  b.SetLength(2);
  EXPECT_EQ(a.Length(), 1000);
  EXPECT_EQ(b[1], u"1");
}

TEST(TArray, AppendPastTheLargestLengthIsARangeError) {
  TArray<TUntouchedByte> a = LargestArray();
  if (a.IsEmpty()) GTEST_SKIP() << "no room for the largest array";
  EXPECT_THROW(a.Append(TUntouchedByte('x')), ERangeError);
  EXPECT_EQ(a.Length(), INT32_MAX);
}

// A block is at most 2 GiB. Past that the array raises the platform's
// out-of-memory error; just below it, growing by one item still fits.
TEST(TArray, TheLargestBlockIsReachedAndNotPassed) {
  struct TUntouchedPage {  // 64 KiB whose construction and move write nothing
    TUntouchedPage() {}
    TUntouchedPage(const TUntouchedPage&) {}
    TUntouchedPage(TUntouchedPage&&) noexcept {}
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it copies nothing, so itself is no harm
    TUntouchedPage& operator=(const TUntouchedPage&) { return *this; }
    char bytes[65536];
  };
  constexpr int32_t kPagesInTheLargestBlock = 32768;
  TArray<TUntouchedPage> a;
  EXPECT_THROW(a.SetLength(kPagesInTheLargestBlock + 1), EOutOfMemory);
  EXPECT_EQ(a.Length(), 0);
  try {
    a.SetLength(kPagesInTheLargestBlock - 1);
  } catch (const EOutOfMemory&) {
    GTEST_SKIP() << "no room for a block of 2 GiB";
  }
  // The usual spare room would pass the largest block; it stops there instead.
  auto page = std::make_unique<TUntouchedPage>();
  EXPECT_NO_THROW(a.Append(*page));
  EXPECT_EQ(a.Length(), kPagesInTheLargestBlock);
  EXPECT_THROW(a.Append(*page), EOutOfMemory);
}

TEST(Timer, TicksOnTheCreatingThreadsLoop) {
  TTimer t;
  int ticks = 0;
  t.SetInterval(10);
  t.SetOnTimer([&](TObject*) { ++ticks; });
  EXPECT_TRUE(PumpMessagesUntil([&] { return ticks >= 3; }, 5000));
  t.SetEnabled(false);
  int seen = ticks;
  PumpMessagesUntil([] { return false; }, 50);
  EXPECT_EQ(ticks, seen);
}
