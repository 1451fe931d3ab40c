// Arguments as the program that gets them reads them: a setup built for the
// ANSI code page (tests/helpers/AnsiSetup.exe, which records GetCommandLineA)
// and a batch file that cmd.exe runs (tests/setups/ArgumentsSetup.cmd, which
// records each %~n). Each row goes through Tarvek started by hand and through
// the three builds of the client header; what would not arrive as given is
// refused by both before anything starts. The suite runs in Wine's default
// locale (code page 1252) and as e2e.Arguments.ja_JP (932).
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "InHouse/Routines/WinPas.h"
#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/ResourceString.h"
#include "Platform/Win/WideText.h"
#include "app/Strings.h"
#include "tests/client/ClientBuilds.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Parallel.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"

namespace {

constexpr uint32_t kDeadline = 30000;
constexpr size_t kParallelRuns = 8;
constexpr uint32_t kFailedExitCode = 2;

// "Update complete." in the language of the run, from Tarvek's own table.
const String& CompleteText() {
  static const String text = [] {
    HMODULE exe = LoadLibraryExW(WStr(BinPath(u"Tarvek.exe")), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    String t = LoadResourceString(exe, IDS_UPDATE_COMPLETE, ResourceLanguageOrder(PreferredUILanguages()));
    FreeLibrary(exe);
    return t;
  }();
  return text;
}

std::string Joined(const std::vector<String>& aItems) {
  std::string s;
  for (const String& i : aItems) s += "[" + U8(i) + "] ";
  return s;
}

// aBytes read in aCodePage.
String Decoded(const std::string& aBytes, UINT aCodePage) {
  if (aBytes.empty()) return String();
  int n = MultiByteToWideChar(aCodePage, 0, aBytes.data(), static_cast<int>(aBytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(aCodePage, 0, aBytes.data(), static_cast<int>(aBytes.size()), wide.data(), n);
  return FromWStr(wide.c_str());
}

// Which item a refusal is about: the program's path, or an argument of the row.
constexpr int kPath = -1;

// A setup that records what it read in a file of its own.
struct Recorder {
  // Its own arguments, which stand before the row's, for a record in aLog
  // of a row of aCount arguments.
  std::vector<String> (*own)(const String& aLog, size_t aCount);
  // What it read of its path and the row's arguments; none when it left no record.
  std::optional<std::vector<String>> (*read)(const String& aLog);
};

// What one run gives and what it must come to.
struct Play {
  String target;
  const Recorder* setup;
  std::vector<String> arguments;
  bool refused = false;
  int item = kPath;                 // for a refusal
  String text;                      // the refusal as Tarvek's window shows it
  TarvekResult result = TARVEK_OK;  // the refusal as the header gives it
  std::vector<String> received;     // otherwise: what the setup reads
  bool byHand = true, throughHeader = true;
};

// One run of a play: its record, and the setup's own arguments for it.
struct Record {
  explicit Record(const Play& p) : own(p.setup->own(log, p.arguments.size())) {}
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() { DeleteFileIfAny(log); }
  String log = UniqueTempPath(u"arguments-setup");
  std::vector<String> own;
};

// The setup's record against what the play wants.
void CheckReceived(const Play& p, const Record& aRecord, std::vector<std::string>& aFaults) {
  std::optional<std::vector<String>> got = p.setup->read(aRecord.log);
  if (!got)
    aFaults.emplace_back("the setup left no record");
  else if (*got != p.received)
    aFaults.push_back("the setup read " + Joined(*got) + "; wanted " + Joined(p.received));
}

// How Tarvek's own splitting takes an item: in quotes where it holds white space.
String OnTarvekLine(const String& aItem) {
  for (Char c : aItem)
    if (c <= u' ') return Quoted(aItem);
  return aItem;
}

// Tarvek as a caller starts it: every fault found, as text.
std::vector<std::string> PlayByHand(const Play& p) {
  std::vector<std::string> faults;
  Record record(p);
  const String mutexName = UniqueName(u"ArgumentsMutex");
  // Held here, so that a Tarvek that did not refuse at once would wait.
  TKernelHandle held(p.refused ? CreateMutexW(nullptr, TRUE, WStr(mutexName)) : nullptr);
  String tail = u"wait " + mutexName + u" * " + OnTarvekLine(p.target);
  for (const String& a : record.own) tail += u" " + OnTarvekLine(a);
  for (const String& a : p.arguments) tail += u" " + OnTarvekLine(a);
  ChildProcess tarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), tail);
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  if (!window) return {"Tarvek shows no window"};
  String last;
  if (!WaitForStaticText(window, p.refused ? p.text : CompleteText(), kDeadline, &last))
    faults.push_back("Tarvek shows " + U8(last));
  if (!p.refused)
    CheckReceived(p, record, faults);
  else if (FileExists(record.log))
    faults.emplace_back("the setup ran");
  if (!tarvek.CloseWindow(kDeadline)) faults.emplace_back("Tarvek did not close");
  if (p.refused && tarvek.ExitCode() != kFailedExitCode)
    faults.push_back("exit code " + std::to_string(tarvek.ExitCode()));
  if (held) ReleaseMutex(held.Get());
  return faults;
}

// Tarvek through the header.
std::vector<std::string> PlayThrough(Build aBuild, const Play& p) {
  std::vector<std::string> faults;
  Record record(p);
  TarvekLaunch launch{};
  launch.mode = TARVEK_RUN_SETUP;
  const String mutexName = UniqueName(u"ArgumentsMutex");
  launch.mutexName = WStr(mutexName);
  launch.target = WStr(p.target);
  std::vector<String> all = record.own;
  all.insert(all.end(), p.arguments.begin(), p.arguments.end());
  HANDLE handle = nullptr;
  TarvekFault fault{};
  const ChildWatch children;
  TarvekResult r = StartThrough(aBuild, launch, all, &handle, &fault);
  ChildProcess tarvek = ChildProcess::Adopt(handle);
  if (p.refused) {
    if (r != p.result) faults.push_back("result " + U8(FromWStr(TarvekResultText(r))));
    TarvekItem item = p.item == kPath ? TARVEK_ITEM_TARGET : TARVEK_ITEM_ARGUMENT;
    if (fault.item != item) faults.push_back("the fault names item " + std::to_string(fault.item));
    if (p.item != kPath && fault.argument != record.own.size() + static_cast<size_t>(p.item))
      faults.push_back("the fault names argument " + std::to_string(fault.argument));
    if (handle) faults.emplace_back("a process handle came back");
    if (String started = children.Started(); !started.empty())
      faults.push_back("a process was started: " + U8(started));
    return faults;
  }
  if (r != TARVEK_OK) return {"refused: " + U8(FromWStr(TarvekResultText(r)))};
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  if (!window) return {"Tarvek shows no window"};
  String last;
  if (!WaitForStaticText(window, CompleteText(), kDeadline, &last))
    faults.push_back("Tarvek shows " + U8(last));
  CheckReceived(p, record, faults);
  PostCloseMessage(window);
  if (!tarvek.WaitExit(kDeadline)) faults.emplace_back("Tarvek did not close");
  return faults;
}

// Every play by hand and through each build; the refusals of the header,
// which check that nothing was started, one at a time before the rest.
void PlayAll(const std::vector<std::pair<std::string, Play>>& aPlays) {
  struct Run {
    size_t play;
    std::optional<Build> build;
    std::vector<std::string> faults = {};
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < aPlays.size(); ++i) {
    if (aPlays[i].second.byHand) runs.push_back({i, std::nullopt});
    if (aPlays[i].second.throughHeader)
      for (Build b : kBuilds) runs.push_back({i, b});
  }
  auto play = [&](Run& aRun) {
    const Play& p = aPlays[aRun.play].second;
    aRun.faults = aRun.build ? PlayThrough(*aRun.build, p) : PlayByHand(p);
  };
  for (Run& r : runs)
    if (r.build && aPlays[r.play].second.refused) play(r);
  ForEachInParallel(runs.size(), kParallelRuns, [&](size_t i) {
    if (!runs[i].build || !aPlays[runs[i].play].second.refused) play(runs[i]);
  });
  for (const Run& r : runs) {
    SCOPED_TRACE(aPlays[r.play].first + " (" + (r.build ? BuildName(*r.build) : std::string("by hand")) +
                 ")");
    std::string all;
    for (const std::string& f : r.faults) all += "\n  " + f;
    EXPECT_TRUE(r.faults.empty()) << all;
  }
}

// ---- The ANSI view ----

// AnsiSetup's record: its command line as GetCommandLineA gave it, read in
// its code page and split by the Microsoft rules; the program's name first.
std::optional<std::vector<String>> ReadAnsiCommandLine(const String& aLog) {
  std::optional<std::string> text = ReadFileBytes(aLog);
  if (!text) return std::nullopt;
  size_t acp = text->find("acp "), line = text->find("\r\nline ");
  if (acp != 0 || line == std::string::npos) return std::nullopt;
  auto codePage = static_cast<UINT>(std::stoul(text->substr(4, line - 4)));
  std::string hex = text->substr(line + 7, text->find("\r\n", line + 7) - line - 7), bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return SplitLikeTheSystem(Decoded(bytes, codePage));
}

const Recorder kAnsiSetup = {
    [](const String& aLog, size_t) {
      return std::vector<String>{u"--log", aLog};
    },
    [](const String& aLog) -> std::optional<std::vector<String>> {
      std::optional<std::vector<String>> argv = ReadAnsiCommandLine(aLog);
      if (argv && argv->size() >= 3) argv->erase(argv->begin() + 1, argv->begin() + 3);  // --log and the log
      return argv;
    },
};

// The character refused, and what the code page turns it into.
struct Refused {
  int item;
  const char16_t* character;
  const char16_t* becomes;
};
// Not refused: what the setup reads of the row's arguments (as given when
// empty), after its own path, which it reads as given.
struct Reads {
  std::vector<String> arguments = {};
};
using InCodePage = std::variant<Refused, Reads>;

struct AnsiRow {
  const char* name;
  std::vector<String> arguments;
  std::map<UINT, InCodePage> codePages;
  String folder = {};  // the setup in a folder of this name, not beside the suite
};

// Measured under Wine 8; the bytes each character becomes are the system's.
std::vector<AnsiRow> AnsiRows() {
  const String longer = String(200, u'l') + u"\uFF02" + String(99, u'z');
  return {
      {"a fullwidth quote, which 1252 makes a real one",
       {u"/S", u"a\uFF02 /EVIL \uFF02z"},
       {{1252, Refused{1, u"U+FF02", u"a double quote"}}, {932, Reads{}}}},
      {"a fullwidth backslash",
       {u"C:\\Dir\uFF3C", u"next"},
       {{1252, Refused{0, u"U+FF3C", u"a backslash"}}, {932, Reads{}}}},
      {"the yen sign, which 932 makes a backslash",
       {u"C:\\Program Files\\App\u00A5", u"next"},
       {{1252, Reads{}}, {932, Refused{0, u"U+00A5", u"a backslash"}}}},
      {"an ideographic space", {u"a\u3000b"}, {{1252, Refused{0, u"U+3000", u"a blank"}}, {932, Reads{}}}},
      {"an en space", {u"a\u2002b"}, {{1252, Refused{0, u"U+2002", u"a blank"}}, {932, Reads{{u"a?b"}}}}},
      {"a fullwidth ampersand", {u"R\uFF06D"}, {{1252, Refused{0, u"U+FF06", u"&"}}, {932, Reads{}}}},
      {"a fullwidth vertical line", {u"x\uFF5Cy"}, {{1252, Refused{0, u"U+FF5C", u"|"}}, {932, Reads{}}}},
      {"a fullwidth less-than sign", {u"\uFF1Cin"}, {{1252, Refused{0, u"U+FF1C", u"<"}}, {932, Reads{}}}},
      {"a fullwidth greater-than sign",
       {u"out\uFF1E"},
       {{1252, Refused{0, u"U+FF1E", u">"}}, {932, Reads{}}}},
      {"a fullwidth circumflex", {u"\uFF3E"}, {{1252, Refused{0, u"U+FF3E", u"^"}}, {932, Reads{}}}},
      {"the broken bar, which 932 makes a vertical line",
       {u"a\u00A6b"},
       {{1252, Reads{}}, {932, Refused{0, u"U+00A6", u"|"}}}},
      {"characters the code page lacks become question marks",
       {u"\u65E5\u672C\u8A9E", u"\U0001F600"},
       {{1252, Reads{{u"???", u"??"}}}, {932, Reads{{u"\u65E5\u672C\u8A9E", u"??"}}}}},
      {"look-alikes that change nothing in a command line",
       {u"\uFF05\uFF01", u"\u2044"},
       {{1252, Reads{{u"%!", u"/"}}}, {932, Reads{{u"\uFF05\uFF01", u"?"}}}}},
      {"a long argument is named shortened",
       {longer},
       {{1252, Refused{0, u"U+FF02", u"a double quote"}}, {932, Reads{}}}},
      {"a setup in a folder with a fullwidth quote",
       {u"/S"},
       {{1252, Refused{kPath, u"U+FF02", u"a double quote"}}, {932, Reads{}}},
       u"Ansi\uFF02Setup"},
      {"a setup in a folder with the yen sign",
       {u"/S"},
       {{1252, Reads{}}, {932, Refused{kPath, u"U+00A5", u"a backslash"}}},
       u"Ansi\u00A5Setup"},
  };
}

}  // namespace

TEST(Arguments, BestFitCharactersAreRefusedAndOthersReadAsTheCodePageHasThem) {
  const UINT codePage = GetACP();
  std::vector<AnsiRow> rows = AnsiRows();
  std::vector<std::unique_ptr<FileInFolder>> copies;
  std::vector<std::pair<std::string, Play>> plays;
  for (const AnsiRow& row : rows) {
    auto found = row.codePages.find(codePage);
    if (found == row.codePages.end()) continue;
    const bool refused = std::holds_alternative<Refused>(found->second);
    Play p;
    p.target = BinPath(u"AnsiSetup.exe");
    if (!row.folder.empty() && refused) {
      p.target = TempDir() + UniqueName(row.folder) + u"\\AnsiSetup.exe";  // refused before it is looked for
    } else if (!row.folder.empty()) {
      copies.push_back(std::make_unique<FileInFolder>(TempDir() + UniqueName(row.folder),
                                                      BinPath(u"AnsiSetup.exe"), u"AnsiSetup.exe"));
      if (!copies.back()->Made()) {
        // Wine in a locale that the C library lacks (ja_JP here) names no
        // file outside ASCII.
        std::printf("note: %s: no such folder can be made here (error %lu); the row is left out\n", row.name,
                    GetLastError());
        continue;
      }
      p.target = copies.back()->Path();
    }
    p.setup = &kAnsiSetup;
    p.arguments = row.arguments;
    if (const auto* no = std::get_if<Refused>(&found->second)) {
      p.refused = true;
      p.item = no->item;
      p.result = TARVEK_E_BEST_FIT;
      const bool path = no->item == kPath;
      p.text = u"The " + String(path ? u"path" : u"argument") + u" \"" +
               ShortenedForMessage(path ? p.target : row.arguments[static_cast<size_t>(no->item)]) +
               u"\" cannot be handed on: the ANSI code page " + IntToStr(codePage) + u" turns " +
               no->character + u" in it into " + no->becomes + u".";
    } else {
      const auto& reads = std::get<Reads>(found->second);
      p.received = reads.arguments.empty() ? row.arguments : reads.arguments;
      p.received.insert(p.received.begin(), p.target);
    }
    plays.emplace_back(row.name, p);
  }
  if (plays.empty()) GTEST_SKIP() << "no row says what code page " << codePage << " does";
  PlayAll(plays);
}

namespace {

// ---- The batch file ----

// aText in aCodePage.
std::string Encoded(const String& aText, UINT aCodePage) {
  if (aText.empty()) return std::string();
  int n = WideCharToMultiByte(aCodePage, 0, WStr(aText), static_cast<int>(aText.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(aCodePage, 0, WStr(aText), static_cast<int>(aText.size()), bytes.data(), n, nullptr,
                      nullptr);
  return bytes;
}

// ArgumentsSetup.cmd's record: each argument as "set" wrote it, in the
// console's (OEM) code page, after "ARG_=.".
std::optional<std::vector<String>> ReadBatchArguments(const String& aLog) {
  std::optional<std::string> text = ReadFileBytes(aLog);
  if (!text) return std::nullopt;
  std::vector<String> arguments;
  for (size_t pos = 0, end; (end = text->find("\r\n", pos)) != std::string::npos; pos = end + 2)
    if (text->compare(pos, 6, "ARG_=.") == 0)
      arguments.push_back(Decoded(text->substr(pos + 6, end - pos - 6), CP_OEMCP));
  return arguments;
}

// Its log and how many arguments to write: one more than the row has, which
// stays empty unless one was split in two.
const Recorder kBatchSetup = {
    [](const String& aLog, size_t aCount) {
      return std::vector<String>{aLog, IntToStr(static_cast<int64_t>(aCount) + 1)};
    },
    ReadBatchArguments,
};

struct BatchRow {
  const char* name;
  std::vector<String> arguments;
  std::optional<int> refused = {};  // the item refused: kPath or an argument
  const char16_t* why = nullptr;    // for a refusal
  String target = {};               // not the setup beside the suite
  // Where the header refuses what Tarvek takes: its result, for argument
  // *refused.
  TarvekResult headerRefuses = TARVEK_OK;
};

const char16_t* const kPercent = u"cmd.exe would read % in it as the start of a variable";
const char16_t* const kLineBreak = u"cmd.exe does not keep a line break in it";

std::vector<BatchRow> BatchRows(const String& aUpperCase) {
  return {
      {"where cmd.exe splits a batch file's arguments",
       {u"x=1", u"a,b", u"a;b", u"two words", u"a = b", u"/D=C:\\Dir", u"a\tb"}},
      {"what cmd.exe acts on", {u"a&b", u"x|y", u"<in", u"out>", u"^", u"R&D folder", u"&&", u"(a)", u"^&"}},
      {"! is text while delayed expansion is off", {u"!b", u"!INJ!", u"a!b!c"}},
      {"backslashes, at the end too", {u"C:\\Dir\\", u"\\\\server\\share\\", u"a\\\\b"}},
      {"switches and words that need no quotes", {u"/S", u"-norestart", u"--mode", u"*", u"#16", u"wait"}},
      {"blanks and control characters", {u"   ", u" leading", u"trailing ", u"\x01", u"\x1f"}},
      {"text beyond ASCII", {u"Gr\u00fc\u00dfe", u"\u65e5\u672c\u8a9e"}},
      {"a batch file named in upper case", {u"a,b", u"x=1"}, {}, nullptr, aUpperCase},
      {"a quoted folder ending in a backslash, which the header keeps refusing",
       {u"C:\\Program Files\\App\\"},
       0,
       nullptr,
       {},
       TARVEK_E_TRAILING_BACKSLASH},
      {"a variable", {u"/S", u"%INJ%"}, 1, kPercent},
      {"a lone percent sign", {u"100%"}, 0, kPercent},
      {"a line feed", {u"line\nbreak"}, 0, kLineBreak},
      {"a carriage return", {u"/S", u"cr\r"}, 1, kLineBreak},
      {"a batch file in a folder named like a variable",
       {u"/S"},
       kPath,
       kPercent,
       TempDir() + u"%INJ%\\ArgumentsSetup.cmd"},
  };
}

// An environment variable of this process, and so of Tarvek and of what it
// starts, while this lives.
class ScopedVariable {
 public:
  ScopedVariable(const String& aName, const String& aValue) : fName(aName) {
    SetEnvironmentVariableW(WStr(fName), WStr(aValue));
  }
  ~ScopedVariable() { SetEnvironmentVariableW(WStr(fName), nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  String fName;
};

}  // namespace

// cmd.exe expands %NAME% on the line that runs a batch file, in quotes too,
// and splits the batch file's arguments at blanks, "," ";" and "=": an
// argument that it would change is refused, and any other arrives in %~n as
// it was given. INJ is set as an attacker would set it: were %INJ% expanded,
// cmd.exe would run what follows its "&" and write the marker.
TEST(Arguments, BatchFileSetupGetsEachArgumentInItsPlaceAsGiven) {
  const String marker = UniqueTempPath(u"arguments-marker");
  ScopedVariable inject(u"INJ", u"x&echo pwned>\"" + marker + u"\"");
  FileInFolder upperCase(TempDir() + UniqueName(u"arguments-batch"), BinPath(u"ArgumentsSetup.cmd"),
                         u"ArgumentsSetup.BAT");
  ASSERT_TRUE(upperCase.Made());
  std::vector<std::pair<std::string, Play>> plays;
  for (const BatchRow& row : BatchRows(upperCase.Path())) {
    Play p;
    p.target = row.target.empty() ? BinPath(u"ArgumentsSetup.cmd") : row.target;
    p.setup = &kBatchSetup;
    p.arguments = row.arguments;
    if (row.refused && row.headerRefuses == TARVEK_OK) {
      p.refused = true;
      p.item = *row.refused;
      p.result = TARVEK_E_BATCH_FILE;
      const bool path = *row.refused == kPath;
      p.text = u"The " + String(path ? u"path" : u"argument") + u" \"" +
               ShortenedForMessage(path ? p.target : row.arguments[static_cast<size_t>(*row.refused)]) +
               u"\" cannot be handed to a batch file: " + row.why + u".";
    } else {
      // As cmd.exe writes them to its record, and one more, which stays empty.
      for (const String& a : row.arguments) p.received.push_back(Decoded(Encoded(a, CP_OEMCP), CP_OEMCP));
      p.received.emplace_back();
    }
    p.throughHeader = row.headerRefuses == TARVEK_OK;
    plays.emplace_back(row.name, p);
    if (row.headerRefuses != TARVEK_OK) {
      p.byHand = false;
      p.throughHeader = true;
      p.refused = true;
      p.item = *row.refused;
      p.result = row.headerRefuses;
      plays.emplace_back(std::string(row.name) + ", through the header", p);
    }
  }
  PlayAll(plays);
  EXPECT_FALSE(FileExists(marker)) << "cmd.exe ran what a variable held";
  DeleteFileIfAny(marker);
}
