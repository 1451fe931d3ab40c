// The portable part of the Win32 routines: how last-error codes are sorted,
// also by threads that outlive the unit, and how long texts are shown.
#include "InHouse/Routines/WinPas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(LastErrorKind, SortsTheSameBeforeDuringAndAfterTheUnitsLife) {
  auto expectTable = [] {
    EXPECT_EQ(LastErrorKind(0), ileSuccess);
    EXPECT_EQ(LastErrorKind(2), ileFileNotFound);
    EXPECT_EQ(LastErrorKind(5), ileAccessDenied);
    EXPECT_EQ(LastErrorKind(32), ileSharingViolation);
    EXPECT_EQ(LastErrorKind(87), ileAllOthers);
  };
  // A setup's worker may check its last error after the window has closed
  // and the units have been finalised; it reads from a thread of its own
  // while this one frees and rebuilds the tables.
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread worker([&] {
    while (!stop.load())
      if (LastErrorKind(0) != ileSuccess || LastErrorKind(2) != ileFileNotFound) ++wrong;
  });
  for (int i = 0; i < 200; ++i) {
    FinalizeWinPas();
    expectTable();
    InitializeWinPas();
  }
  stop = true;
  worker.join();
  EXPECT_EQ(wrong.load(), 0);
  ASSERT_NE(IgnoreLastErrorMap, nullptr);
  EXPECT_EQ(IgnoreLastErrorMap->Count(), 4);
  expectTable();
}

TEST(ShortenedForMessage, KeepsStartAndEndOfALongText) {
  const String hundred = u"C:\\" + String(93, u'a') + u".exe";
  ASSERT_EQ(hundred.size(), 100u);
  EXPECT_EQ(ShortenedForMessage(hundred), hundred);
  EXPECT_EQ(ShortenedForMessage(String()), String());

  const String path = u"C:\\Start\\" + String(300, u'm') + u"\\setup.exe";
  const String shown = ShortenedForMessage(path);
  EXPECT_EQ(shown.size(), 100u);
  EXPECT_EQ(shown.substr(0, 9), u"C:\\Start\\");
  EXPECT_EQ(shown.substr(shown.size() - 10), u"\\setup.exe");
  EXPECT_NE(shown.find(u"m...m"), String::npos);

  // A pair of surrogates (U+1F600) never loses one half at either cut.
  const String face = u"\U0001F600";
  for (size_t at = 40; at < 60; ++at) {
    String text(300, u'x');
    text.replace(at, 2, face);
    text.replace(text.size() - at, 2, face);
    const String s = ShortenedForMessage(text);
    EXPECT_LE(s.size(), 100u) << at;
    auto high = [&](size_t i) { return i < s.size() && s[i] >= 0xD800 && s[i] <= 0xDBFF; };
    auto low = [&](size_t i) { return i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF; };
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_FALSE(high(i) && !low(i + 1)) << "a lone high half at " << i << ", cut near " << at;
      EXPECT_FALSE(low(i) && (i == 0 || !high(i - 1))) << "a lone low half at " << i << ", cut near " << at;
    }
  }
}
