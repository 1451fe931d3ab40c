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

#include <algorithm>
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
#include "tests/support/StatusTexts.h"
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

// That aText fits aWindow: the label stands below the panel, as high as its
// text broken into lines at the window's width, and ends inside the client
// area. The lines of the text.
int ExpectFits(HWND aWindow, const String& aText) {
  RECT client{};
  GetClientRect(aWindow, &client);
  // The window is 477 wide at 96 dpi and scales with its screen.
  const int dpi = MulDiv(client.right, 96, 477);
  const HWND label = FindChildWindow(aWindow, L"STATIC");
  const RECT lr = ChildRect(aWindow, label);
  const int wrapped =
      TahomaTextHeight(aText, MulDiv(-32, dpi, 96), client.right, DT_NOPREFIX | DT_EDITCONTROL);
  const int oneLine = TahomaTextHeight(u"Tarvek", MulDiv(-32, dpi, 96), client.right);
  EXPECT_EQ(lr.top, MulDiv(99, dpi, 96));
  EXPECT_EQ(lr.bottom - lr.top, wrapped) << "the label is not as high as its text";
  EXPECT_LE(lr.bottom, client.bottom) << "the text runs past the window's bottom edge: " << U8(aText);
  return oneLine > 0 ? wrapped / oneLine : 0;
}

// The dpi the window is shown at.
int WindowDpi(HWND aWindow) {
  RECT client{};
  GetClientRect(aWindow, &client);
  return MulDiv(client.right, 96, 477);
}

// A copy of Tarvek.exe in the temporary folder under another product's name,
// as a rebranded release has it: string IDS_PRODUCT_NAME, alone in its
// table of no language. Removed when this goes.
class RenamedTarvek {
 public:
  explicit RenamedTarvek(const String& aName) : fPath(UniqueTempPath(u"TarvekRenamed") + u".exe") {
    if (!CopyFileW(WStr(BinPath(u"Tarvek.exe")), WStr(fPath), TRUE)) return;
    // The table holds 16 texts, each its length and its characters; the name is the first.
    std::vector<wchar_t> table(1 + aName.size() + 15, L'\0');
    table[0] = static_cast<wchar_t>(aName.size());
    std::copy(aName.begin(), aName.end(), table.begin() + 1);
    HANDLE update = BeginUpdateResourceW(WStr(fPath), FALSE);
    if (!update) return;
    const bool changed =
        UpdateResourceW(update, RT_STRING, MAKEINTRESOURCEW(IDS_PRODUCT_NAME / 16 + 1),
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), table.data(),
                        static_cast<DWORD>(table.size()) * static_cast<DWORD>(sizeof(wchar_t)));
    fMade = EndUpdateResourceW(update, !changed) && changed;
  }
  ~RenamedTarvek() { DeleteFileIfAny(fPath); }
  RenamedTarvek(const RenamedTarvek&) = delete;
  RenamedTarvek& operator=(const RenamedTarvek&) = delete;
  bool Made() const { return fMade; }
  const String& Path() const { return fPath; }

 private:
  String fPath;
  bool fMade = false;
};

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
    ASSERT_NE(s->window, nullptr) << U8(s->tarvek.StartFailure())
                                  << (s->holder ? U8(s->holder->NotReady()) : std::string());
    String last;
    EXPECT_TRUE(WaitForStaticText(s->window, expected[s->status], kDeadline, &last)) << U8(last);
    shownDpi = WindowDpi(s->window);
    lines += std::string(lines.empty() ? "" : ", ") + kStatusNames[s->status] + " " +
             std::to_string(ExpectFits(s->window, last));
  }
  std::printf("note: UI language %04X at %d dpi, lines of each text: %s\n", GetUserDefaultUILanguage(),
              shownDpi, lines.c_str());
  for (const auto& s : shown)
    if (!s->link.empty()) DeleteFileIfAny(s->link);
}

// The longest names the build takes (64 characters) in the sentence of the
// run's language: one of words, as a product's name is; one word, wider than
// a line, which breaks at the window's edge; and ideographs, each as wide as
// the font is high. More lines than the window has room for make it taller;
// it stays as wide as ever, so the lines are the ones measured.
TEST(Languages, TheLongestProductNamesFitTheWindow) {
  const TTexts expected = ExpectedTexts();
  ASSERT_FALSE(expected[sUpdating].empty()) << "no texts for TARVEK_TEST_TEXTS=" << RunName();
  const String& updating = expected[sUpdating];
  const size_t at = updating.find(u"Velmora");
  ASSERT_NE(at, String::npos) << U8(updating);
  const std::vector<String> names = {u"Velmora Studio Professional Edition for Workgroups 2026 (x64) EN",
                                     String(64, u'W'), String(64, u'\u4E2D')};
  struct TRun {
    std::unique_ptr<RenamedTarvek> exe;
    String text;
    ChildProcess tarvek;
    HWND window = nullptr;
  };
  std::vector<TRun> runs(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(names[i].size(), 64u);
    runs[i].exe = std::make_unique<RenamedTarvek>(names[i]);
    ASSERT_TRUE(runs[i].exe->Made()) << U8(runs[i].exe->Path());
    runs[i].text = String(updating).replace(at, 7, names[i]);
    // The setup outlives the check; the job ends it with the suite.
    runs[i].tarvek = ChildProcess::Start(runs[i].exe->Path(),
                                         SetupTail(Quoted(BinPath(u"FakeSetup.exe")) + u" --sleep 120000"));
  }
  std::string lines;
  for (TRun& r : runs) {
    SCOPED_TRACE(U8(r.text));
    r.window = FindTopLevelWindow(r.tarvek.Pid(), L"TfrmMain", kDeadline);
    ASSERT_NE(r.window, nullptr);
    String last;
    EXPECT_TRUE(WaitForStaticText(r.window, r.text, kDeadline, &last)) << U8(last);
    lines += std::string(lines.empty() ? "" : ", ") + std::to_string(ExpectFits(r.window, last));
  }
  std::printf("note: UI language %04X at %d dpi, lines of the longest names: %s\n",
              GetUserDefaultUILanguage(), WindowDpi(runs[0].window), lines.c_str());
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
  // The setup runs until the updating text has been read in its event: on a
  // busy machine the listener reads it seconds after it was raised.
  NamedEvent setupMayEnd(UniqueName(u"TarvekLanguagesSetupEnds"));
  ChildProcess tarvek = ChildProcess::Start(
      BinPath(u"Tarvek.exe"), u"wait " + updated.MutexName() + u" " + updated.CloseMessageName() + u" " +
                                  Quoted(BinPath(u"FakeSetup.exe")) + u" --wait-for " + setupMayEnd.Name());
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return events.Of(tarvek.Pid()).size() >= 2; }, kDeadline))
      << "no event for the updating text";
  setupMayEnd.Set();
  String last;
  ASSERT_TRUE(WaitForStaticText(window, expected[sComplete], kDeadline, &last)) << U8(last);
  const std::vector<String> want = {expected[sWaiting], expected[sUpdating], expected[sComplete]};
  std::vector<LiveRegionEvent> seen;
  WaitUntil(
      [&] {
        seen = events.Of(tarvek.Pid());
        return seen.size() >= want.size();
      },
      kDeadline);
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
