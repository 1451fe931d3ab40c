// The status window in the user's language. The suite runs once for each
// language of Tarvek's string tables and for languages that read another
// table (cmake/Tests.cmake): Wine takes the UI language from LC_ALL, which
// cmake/wine-run sets from TARVEK_WINE_LOCALE, and what the suite starts
// takes the suite's. TARVEK_TEST_TEXTS says what the run
// expects: "en" (also when unset), "de" or "ja", those texts exactly;
// "translated", the texts of the language's own table, none of them the
// English one. Every text is shown as Tarvek shows it and must fit the
// window; scripts/dpi-check runs the suite at 200 % too.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Win/ResourceString.h"
#include "Platform/Win/WideText.h"
#include "app/Strings.h"
#include "tests/support/CommandLine.h"
#include "tests/support/LiveRegionEvents.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/Shortcut.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/UpdatedProgram.h"

namespace {

// Under a CJK language Wine takes longer to start a program.
constexpr uint32_t kDeadline = 30000;

enum TStatus { sUsage, sWaiting, sUpdating, sComplete, sFailed, sNotFollowed, sRestart, sCount };
const char* const kStatusNames[sCount] = {"usage",           "waiting",      "updating",
                                          "update complete", "setup failed", "setup not followed",
                                          "restart needed"};
const unsigned kStatusIds[sCount] = {IDS_USAGE,           IDS_WAITING,      IDS_UPDATING,
                                     IDS_UPDATE_COMPLETE, IDS_SETUP_FAILED, IDS_SETUP_NOT_FOLLOWED,
                                     IDS_RESTART_NEEDED};
using TTexts = std::array<String, sCount>;

const TTexts kEnglish = {
    u"Tarvek Command MutexName CloseMessageName ExeFilePath",
    u"Waiting...",
    u"Updating Velmora...",
    u"Update complete.",
    u"Setup failed.",
    u"Setup started; its end cannot be followed.",
    u"Update complete. A restart will finish it.",
};
const TTexts kGerman = {
    u"Tarvek Befehl Mutexname Schließnachricht Programmpfad",
    u"Bitte warten...",
    u"Velmora wird aktualisiert...",
    u"Aktualisierung abgeschlossen.",
    u"Installation fehlgeschlagen.",
    u"Installation gestartet; ihr Ende lässt sich nicht verfolgen.",
    u"Aktualisierung abgeschlossen. Ein Neustart schließt sie ab.",
};
const TTexts kJapanese = {
    u"Tarvek コマンド ミューテックス名 終了メッセージ名 実行ファイルのパス",
    u"お待ちください...",
    u"Velmora を更新しています...",
    u"更新が完了しました。",
    u"セットアップに失敗しました。",
    u"セットアップを開始しましたが、終了を確認できません。",
    u"更新が完了しました。再起動すると反映されます。",
};

std::string U8(const String& s) { return StringToUtf8(s); }

std::string RunName() { return U8(EnvironmentVariable(u"TARVEK_TEST_TEXTS").value_or(u"en")); }

// The texts of the language's own table in Tarvek.exe, the product's name put in.
TTexts TextsOfTheTable() {
  TTexts texts;
  HMODULE exe = LoadLibraryExW(WStr(BinPath(u"Tarvek.exe")), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!exe) return texts;
  const std::vector<LANGID> order = ResourceLanguageOrder(PreferredUILanguages());
  for (int i = 0; i < sCount; ++i) texts[i] = LoadResourceString(exe, kStatusIds[i], order);
  FreeLibrary(exe);
  String& updating = texts[sUpdating];
  if (size_t at = updating.find(u"%s"); at != String::npos) updating.replace(at, 2, u"Velmora");
  return texts;
}

// What this run expects, or an empty table for a run name it does not know.
TTexts ExpectedTexts() {
  const std::string run = RunName();
  if (run == "en") return kEnglish;
  if (run == "de") return kGerman;
  if (run == "ja") return kJapanese;
  if (run == "translated") return TextsOfTheTable();
  return TTexts{};
}

// One Tarvek held at one status, with what it needs to stay there.
struct TShown {
  TStatus status;
  std::unique_ptr<UpdatedProgram> holder;  // holds the mutex while Tarvek waits
  String link;                             // the shortcut it was given
  ChildProcess tarvek;
  HWND window = nullptr;
};

String SetupTail(const String& aSetup) {
  return u"wait " + UniqueName(u"TarvekLanguageFree") + u" * " + aSetup;
}

std::unique_ptr<TShown> Show(TStatus aStatus) {
  auto s = std::make_unique<TShown>();
  s->status = aStatus;
  const String fakeSetup = Quoted(BinPath(u"FakeSetup.exe"));
  String tail;
  switch (aStatus) {
    case sUsage:
      break;
    case sWaiting:
      s->holder = std::make_unique<UpdatedProgram>(u"ignore");
      if (!s->holder->WaitReady()) return s;
      tail = u"wait " + s->holder->MutexName() + u" * C:\\Velmora\\Setup.exe";
      break;
    case sUpdating:  // the setup outlives the check; the job ends it with the suite
      tail = SetupTail(fakeSetup + u" --sleep 120000");
      break;
    case sComplete:
      tail = SetupTail(fakeSetup);
      break;
    case sFailed:
      tail = SetupTail(fakeSetup + u" --exit 3");
      break;
    case sNotFollowed:
      s->link = UniqueTempPath(u"language-setup") + u".lnk";
      if (!MakeShortcut(s->link, BinPath(u"FakeSetup.exe"), String())) return s;
      tail = SetupTail(Quoted(s->link));
      break;
    case sRestart:
      tail = SetupTail(fakeSetup + u" --exit 3010");
      break;
    case sCount:
      break;
  }
  s->tarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), tail);
  if (s->tarvek.Pid()) s->window = FindTopLevelWindow(s->tarvek.Pid(), L"TfrmMain", kDeadline);
  return s;
}

}  // namespace

// Each status as Tarvek shows it, in the language of the run, and wrapped in
// the window's width within its height: the label is as high as its text
// broken into lines, and ends inside the client area.
TEST(Languages, EveryStatusIsInTheUsersLanguageAndFitsTheWindow) {
  const TTexts expected = ExpectedTexts();
  ASSERT_FALSE(expected[sWaiting].empty()) << "no texts for TARVEK_TEST_TEXTS=" << RunName();
  if (RunName() == "translated") {
    for (int i = 0; i < sCount; ++i)
      EXPECT_NE(expected[i], kEnglish[i]) << kStatusNames[i] << ": the language has no text of its own";
  }
  std::vector<std::unique_ptr<TShown>> shown;
  shown.reserve(sCount);
  for (int i = 0; i < sCount; ++i) shown.push_back(Show(static_cast<TStatus>(i)));

  std::string lines;
  int shownDpi = 0;
  for (const auto& s : shown) {
    SCOPED_TRACE(kStatusNames[s->status]);
    ASSERT_NE(s->window, nullptr);
    String last;
    EXPECT_TRUE(WaitForStaticText(s->window, expected[s->status], kDeadline, &last)) << U8(last);
    RECT client{};
    GetClientRect(s->window, &client);
    // The window is 477 wide at 96 dpi and scales with its screen.
    const int dpi = MulDiv(client.right, 96, 477);
    shownDpi = dpi;
    const HWND label = FindChildWindow(s->window, L"STATIC");
    const RECT lr = ChildRect(s->window, label);
    const int wrapped =
        TahomaTextHeight(last, MulDiv(-32, dpi, 96), client.right, DT_NOPREFIX | DT_EDITCONTROL);
    const int oneLine = TahomaTextHeight(u"Tarvek", MulDiv(-32, dpi, 96), client.right);
    EXPECT_EQ(lr.top, MulDiv(99, dpi, 96));
    EXPECT_EQ(lr.bottom - lr.top, wrapped) << "the label is not as high as its text";
    EXPECT_LE(lr.bottom, client.bottom) << "the text runs past the window's bottom edge: " << U8(last);
    lines += std::string(lines.empty() ? "" : ", ") + kStatusNames[s->status] + " " +
             std::to_string(oneLine > 0 ? wrapped / oneLine : 0);
  }
  std::printf("note: UI language %04X at %d dpi, lines of each text: %s\n", GetUserDefaultUILanguage(),
              shownDpi, lines.c_str());
  for (const auto& s : shown)
    if (!s->link.empty()) DeleteFileIfAny(s->link);
}

// A screen reader hears each status in the language shown: the name read in
// each live-region event is the text of that status.
TEST(Languages, AnnouncementsCarryTheTextsOfTheLanguage) {
  const TTexts expected = ExpectedTexts();
  ASSERT_FALSE(expected[sWaiting].empty()) << "no texts for TARVEK_TEST_TEXTS=" << RunName();
  LiveRegionEvents events;
  ASSERT_TRUE(events.Listening());
  UpdatedProgram updated;  // closes on the first close message
  ASSERT_TRUE(updated.WaitReady());
  // The setup takes long enough for the updating text to be read in its event.
  ChildProcess tarvek = ChildProcess::Start(
      BinPath(u"Tarvek.exe"), u"wait " + updated.MutexName() + u" " + updated.CloseMessageName() + u" " +
                                  Quoted(BinPath(u"FakeSetup.exe")) + u" --sleep 1500");
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  String last;
  ASSERT_TRUE(WaitForStaticText(window, expected[sComplete], kDeadline, &last)) << U8(last);
  const std::vector<String> want = {expected[sWaiting], expected[sUpdating], expected[sComplete]};
  std::vector<LiveRegionEvent> seen;
  WaitUntil(
      [&] {
        seen = events.Of(tarvek.Pid());
        return seen.size() >= want.size();
      },
      10000);
  std::vector<String> names;
  names.reserve(seen.size());
  for (const LiveRegionEvent& e : seen) names.push_back(e.name);
  if (LiveRegionEvents::NamesReadable()) {
    EXPECT_EQ(names, want);
  } else {
    std::printf("note: no accessible objects here, so the names read in the events are not compared\n");
    EXPECT_EQ(names.size(), want.size());
  }
}
