// client/TarvekClient.h against the real thing: Tarvek.exe started through
// the header (as built as C11, as C++17 and as C++20) runs FakeSetup.exe,
// which records what it received. Each row of arguments either arrives
// exactly, as the setup's Microsoft-rules split reads it, or is refused
// before anything starts. Then the single-instance mutex and the close
// message, as a program built on the header uses them.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <winioctl.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"
#include "tests/client/ClientBuilds.h"
#include "tests/client/ClientC.h"
#include "tests/client/ClientCxx17.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Parallel.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/Wait.h"

namespace {

// Bound for the waits on Tarvek's window, its texts and the exits of processes. A wait returns as
// soon as its condition holds, so the value costs time only in a run that fails.
constexpr uint32_t kDeadline = 30000;
constexpr size_t kParallelRuns = 8;
// Tarvek's own command line and the one it hands on, at most, without their NUL.
constexpr size_t kLongestLine = 32766;

// Every character up to the blank counts, so tabs, line breaks and other control characters do
// too. U+00A0 and U+2028 lie above it and do not: an argument holding only those is counted
// without quotes.
bool HasBlank(const String& s) {
  for (Char c : s)
    if (c <= u' ') return true;
  return false;
}

// The blank rule of HasBlank plus five characters that cmd.exe acts on. '%' is not among them, so
// "100%" is counted bare while "a&b" is counted with quotes. The two functions differ because the
// header's line and the line Tarvek hands on are quoted by different rules.
bool HandedOnQuoted(const String& s) {
  for (Char c : s)
    if (c <= u' ' || c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'^') return true;
  return false;
}

// What one run gives Tarvek; empty optionals take the run's defaults.
struct Given {
  String tarvek, mutexName, closeMessageName, target;
  std::vector<String> arguments = {};
};

// The file name at the end of a path.
String FileNameOf(const String& aPath) { return aPath.substr(aPath.find_last_of(u"\\/") + 1); }

// Where the header puts its copy of aTarvek: a folder of "Tarvek-" and 32
// hexadecimal digits in the temporary folder, and Tarvek's own file name.
// Empty when aStarted is not such a place.
String CopyFolderOf(const String& aStarted, const String& aTarvek) {
  // This relies on TempDir ending in a backslash. With a temporary folder of 5 characters, the
  // copy's folder ends at 5 + 7 + 32 = 44, and a full path to Tarvek.exe has 44 + 1 + 10 = 55.
  const String temp = TempDir(), prefix = u"Tarvek-";
  const size_t folder = temp.size() + prefix.size() + 32;
  // The length is compared first: once it matches, the index at the folder's end and the later
  // substr are within the string. All comparisons are exact, so a path that differs in case alone
  // gives an empty result.
  if (aStarted.size() != folder + 1 + FileNameOf(aTarvek).size() ||
      aStarted.compare(0, temp.size(), temp) != 0 ||
      aStarted.compare(temp.size(), prefix.size(), prefix) != 0 || aStarted[folder] != u'\\' ||
      aStarted.substr(folder + 1) != FileNameOf(aTarvek))
    return String();
  // Upper-case digits only, since that is how the header writes them. A folder with 'a' to 'f' is
  // not taken for one of its copies, which agrees with the clean-up test below.
  for (size_t i = temp.size() + prefix.size(); i < folder; ++i)
    if (!((aStarted[i] >= u'0' && aStarted[i] <= u'9') || (aStarted[i] >= u'A' && aStarted[i] <= u'F')))
      return String();
  return aStarted.substr(0, folder);
}

// The path of the exe that a process runs; empty when it cannot be read.
String ImageOf(HANDLE aProcess) {
  // Twice MAX_PATH leaves room for an image path longer than the classic limit. The length
  // variable gives the call its capacity and would otherwise have to be set before each use.
  wchar_t path[MAX_PATH * 2];
  DWORD n = MAX_PATH * 2;
  return QueryFullProcessImageNameW(aProcess, 0, path, &n) ? FromWStr(path) : String();
}

// The length of Tarvek's command line, as the system gets it: the quoted
// exe (the copy's path unless it starts in place), then each item after a
// blank, in quotes where it holds white space.
size_t TarvekLineLength(const Given& g, DWORD aFlags) {
  // The exe's part is the temporary folder, 7 for "Tarvek-", 32 digits, a backslash and the file
  // name, and then 2 for the quotes. The copy's random digits do not matter, as their number is
  // fixed, so the length is known before the start.
  size_t n = (aFlags & TARVEK_START_IN_PLACE ? g.tarvek.size()
                                             : TempDir().size() + 7 + 32 + 1 + FileNameOf(g.tarvek).size()) +
             2;
  // The first word is the one for TARVEK_RUN_SETUP, so a row that fills this line has to keep the
  // default mode. The close message name is counted as "*" when the row gives none, although the
  // launch then passes null.
  std::vector<String> items = {u"wait", g.mutexName, g.closeMessageName, g.target};
  items.insert(items.end(), g.arguments.begin(), g.arguments.end());
  for (const String& i : items) n += 1 + i.size() + (HasBlank(i) ? 2 : 0);
  return n;
}

// The length of the setup's command line, as Tarvek hands it on: the quoted
// path, a blank, and each argument followed by a blank, quoted as Tarvek quotes.
size_t HandedOnLength(const Given& g, DWORD) {
  // The 3 are two quotes and the blank after the path. An argument costs its length plus 1, or
  // plus 3 in quotes: "&" takes 4 here but only 2 in Tarvek's own line. So 6000 of them take 24000
  // characters here against 12000 there, and this line reaches its limit first. The unnamed
  // parameter gives both length functions one signature, which FillUp needs.
  size_t n = g.target.size() + 3;
  for (const String& a : g.arguments) n += a.size() + (HandedOnQuoted(a) ? 3 : 1);
  return n;
}

// A row whose line ends at a length: its arguments, then one more of 'a's
// that brings Tarvek's line, or the line handed on, to kLongestLine + aPast.
enum class Fill { None, TarvekLine, HandedOn };

// One case of the table. The defaults describe a plain run that succeeds, so a row names only what
// differs. Designated initializers have to follow the order of declaration, so moving a field here
// means reordering the rows that use it.
struct Row {
  const char* name;
  std::vector<String> arguments = {};
  TarvekResult expect = TARVEK_OK;
  TarvekItem item = TARVEK_ITEM_NONE;  // for a refusal
  // Counted from zero within the row alone. Refused adds the two arguments that each run puts in
  // front before it compares this with the fault.
  size_t argument = 0;                 // for TARVEK_ITEM_ARGUMENT: in `arguments`
  Fill fill = Fill::None;
  size_t past = 0;
  // An absent value takes the run's default, while an empty string is passed on as an empty name.
  // The rows for empty names depend on that difference.
  std::optional<String> mutexName = {}, closeMessageName = {}, target = {}, tarvek = {};
  TarvekMode mode = TARVEK_RUN_SETUP;
  std::optional<DWORD> systemError = {};  // for TARVEK_E_SYSTEM
  DWORD flags = 0;
};

// A setup in a folder whose name has blanks, and one whose path is 259
// characters long, the longest Tarvek takes.
FileInFolder& SetupInFolderWithBlanks() {
  // A function-local static, so the folder is made at the first call and later calls get the same
  // one. The test calls it to check that it was made before Rows asks for its path.
  static FileInFolder copy(TempDir() + u"client header " + UniqueName(u"setup"), BinPath(u"FakeSetup.exe"),
                           u"Fake Setup.exe");
  return copy;
}
FileInFolder& SetupWithLongestPath() {
  // The folder is filled up to 247 characters, the longest that CreateDirectoryW takes without a
  // long-path prefix. A backslash makes 248, and seven 's' with ".exe" add 11, which gives 259.
  // The unique part has to be shorter than 247, or the subtraction wraps around.
  static const String folder = TempDir() + UniqueName(u"client-header-longest-");
  static FileInFolder copy(folder + String(247 - folder.size(), u'd'), BinPath(u"FakeSetup.exe"),
                           String(259 - 248 - 4, u's') + u".exe");
  return copy;
}

// aText with 'm's after it up to aLength.
String PaddedTo(size_t aLength, const String& aText) { return aText + String(aLength - aText.size(), u'm'); }

std::vector<String> Many(size_t aCount, const String& aArgument) {
  return std::vector<String>(aCount, aArgument);
}

// Rows up to the second group have to reach the setup unchanged; the others have to fail with the
// stated code and item. Each row is played through every build, so a row added here needs no code
// of its own unless it sets a new kind of field.
std::vector<Row> Rows() {
  const String tooLongPath = u"C:\\" + String(253, u'p') + u".exe";  // 260 characters
  return {
      // Arrive.
      {.name = "plain switches", .arguments = {u"/quiet", u"-norestart", u"--mode=silent", u"x=1"}},
      {.name = "NSIS /S and a quoted /D=", .arguments = {u"/S", u"/D=C:\\Program Files\\Velmora"}},
      {.name = "NSIS /D= in words", .arguments = {u"/S", u"/D=C:\\Program", u"Files\\Velmora"}},
      {.name = "blanks", .arguments = {u"two words", u" leading", u"trailing ", u"   "}},
      {.name = "a tab and other control characters",
       .arguments = {u"a\tb", u"\t", u"line\nbreak", u"\r", u"\x01", u"\x1f"}},
      {.name = "non-ASCII",
       .arguments = {u"Gr\u00fc\u00dfe", u"\u65e5\u672c\u8a9e", u"\U0001F600 emoji", u"\u00a0no-break",
                     u"\u2028"}},
      {.name = "what cmd.exe acts on",
       .arguments = {u"a&b", u"x|y", u"<in", u"out>", u"^", u"R&D folder", u"&&", u"100%"}},
      {.name = "a bare argument ending in a backslash", .arguments = {u"C:\\Dir\\", u"next"}},
      {.name = "bare backslashes", .arguments = {u"C:\\Dir\\\\", u"\\", u"\\\\server\\share", u"a\\\\b"}},
      {.name = "backslashes in quotes, not at the end",
       .arguments = {u"C:\\Program Files\\App\\bin", u"a \\ b", u"\\\\ x"}},
      {.name = "a bare backslash before a quoted argument", .arguments = {u"C:\\Dir\\", u"two words", u"\\"}},
      {.name = "star, hash and switches that look like Tarvek's own",
       .arguments = {u"*", u"#16", u"wait", u"open", u"-", u"/"}},
      {.name = "many arguments", .arguments = Many(1000, u"/x")},
      {.name = "Tarvek's command line at the system's limit", .fill = Fill::TarvekLine},
      {.name = "the setup's command line at the system's limit",
       .arguments = Many(6000, u"&"),
       .fill = Fill::HandedOn},
      {.name = "Tarvek.exe named", .arguments = {u"/S"}, .tarvek = BinPath(u"Tarvek.exe")},
      {.name = "Tarvek.exe started in place", .arguments = {u"/S"}, .flags = TARVEK_START_IN_PLACE},
      {.name = "Tarvek's command line at the system's limit, started in place",
       .fill = Fill::TarvekLine,
       .flags = TARVEK_START_IN_PLACE},
      {.name = "a setup in a folder with blanks",
       .arguments = {u"/S"},
       .target = SetupInFolderWithBlanks().Path()},
      {.name = "a setup path of 259 characters",
       .arguments = {u"/S"},
       .target = SetupWithLongestPath().Path()},
      {.name = "a mutex name of 255 characters",
       .arguments = {u"/S"},
       .mutexName = PaddedTo(255, UniqueName(u"m"))},
      {.name = "a close message name with blanks",
       .arguments = {u"/S"},
       .closeMessageName = u"Velmora close " + UniqueName(u"message")},
      {.name = "a mutex name under Global\\",
       .arguments = {u"/S"},
       .mutexName = u"Global\\" + UniqueName(u"ClientHeaderMutex")},
      {.name = "a mutex name with blanks under Local\\",
       .arguments = {u"/S"},
       .mutexName = u"Local\\Client header " + UniqueName(u"mutex")},

      // Refused.
      {.name = "a quoted argument ending in a backslash",
       .arguments = {u"/S", u"C:\\Program Files\\App\\"},
       .expect = TARVEK_E_TRAILING_BACKSLASH,
       .item = TARVEK_ITEM_ARGUMENT,
       .argument = 1},
      // Two backslashes reach such a program as one: not exactly either.
      {.name = "a quoted argument ending in two backslashes",
       .arguments = {u"/D=C:\\Program Files\\App\\\\"},
       .expect = TARVEK_E_TRAILING_BACKSLASH,
       .item = TARVEK_ITEM_ARGUMENT},
      {.name = "cmd.exe's character and a trailing backslash",
       .arguments = {u"R&D\\"},
       .expect = TARVEK_E_TRAILING_BACKSLASH,
       .item = TARVEK_ITEM_ARGUMENT},
      {.name = "a tab and a trailing backslash",
       .arguments = {u"/S", u"/x", u"a\tb\\"},
       .expect = TARVEK_E_TRAILING_BACKSLASH,
       .item = TARVEK_ITEM_ARGUMENT,
       .argument = 2},
      {.name = "a double quote",
       .arguments = {u"say \"hi\""},
       .expect = TARVEK_E_DOUBLE_QUOTE,
       .item = TARVEK_ITEM_ARGUMENT},
      {.name = "a lone double quote",
       .arguments = {u"/S", u"\""},
       .expect = TARVEK_E_DOUBLE_QUOTE,
       .item = TARVEK_ITEM_ARGUMENT,
       .argument = 1},
      {.name = "an empty argument",
       .arguments = {u"/S", u""},
       .expect = TARVEK_E_EMPTY,
       .item = TARVEK_ITEM_ARGUMENT,
       .argument = 1},
      {.name = "Tarvek's command line one past the system's limit",
       .expect = TARVEK_E_COMMAND_LINE_TOO_LONG,
       .fill = Fill::TarvekLine,
       .past = 1},
      {.name = "the setup's command line one past the system's limit",
       .arguments = Many(6000, u"&"),
       .expect = TARVEK_E_PARAMETERS_TOO_LONG,
       .fill = Fill::HandedOn,
       .past = 1},
      {.name = "a setup path of 260 characters",
       .arguments = {u"/S"},
       .expect = TARVEK_E_PATH_TOO_LONG,
       .item = TARVEK_ITEM_TARGET,
       .target = tooLongPath},
      {.name = "a URL of 2,084 characters",
       .expect = TARVEK_E_PATH_TOO_LONG,
       .item = TARVEK_ITEM_TARGET,
       .target = u"https://example.invalid/" + String(2084 - 24, u'u'),
       .mode = TARVEK_OPEN_PROGRAM},
      {.name = "an empty setup path", .expect = TARVEK_E_EMPTY, .item = TARVEK_ITEM_TARGET, .target = u""},
      {.name = "a setup path with a double quote",
       .expect = TARVEK_E_DOUBLE_QUOTE,
       .item = TARVEK_ITEM_TARGET,
       .target = u"C:\\Setup\".exe"},
      {.name = "mutex name #0",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"#0"},
      {.name = "mutex name #49152",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"#49152"},
      {.name = "a mutex name of 256 characters",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = String(256, u'm')},
      // Tarvek would make these in a folder of the system's namespace, and
      // fail ("path not found", or another session's namespace).
      {.name = "a mutex name with a backslash",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"Velmora\\Instance"},
      {.name = "a mutex name ending in a backslash",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"Velmora\\"},
      {.name = "a backslash after Local\\",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"Local\\Velmora\\Instance"},
      {.name = "Global\\ alone",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"Global\\"},
      {.name = "a prefix the system does not read (lower case)",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"global\\Velmora"},
      {.name = "a session's namespace",
       .expect = TARVEK_E_MUTEX_NAME,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"Session\\1\\Velmora"},
      {.name = "an empty mutex name",
       .expect = TARVEK_E_EMPTY,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u""},
      {.name = "a mutex name with a double quote",
       .expect = TARVEK_E_DOUBLE_QUOTE,
       .item = TARVEK_ITEM_MUTEX_NAME,
       .mutexName = u"Velmora\"Mutex"},
      {.name = "an empty close message name",
       .expect = TARVEK_E_EMPTY,
       .item = TARVEK_ITEM_CLOSE_MESSAGE_NAME,
       .closeMessageName = u""},
      {.name = "a close message name with a double quote",
       .expect = TARVEK_E_DOUBLE_QUOTE,
       .item = TARVEK_ITEM_CLOSE_MESSAGE_NAME,
       .closeMessageName = u"\"Close\""},
      {.name = "no Tarvek.exe there",
       .expect = TARVEK_E_SYSTEM,
       .item = TARVEK_ITEM_TARVEK,
       .tarvek = BinDir() + u"\\No Tarvek here.exe",
       .systemError = ERROR_FILE_NOT_FOUND},
      {.name = "a Tarvek path with a double quote",
       .expect = TARVEK_E_DOUBLE_QUOTE,
       .item = TARVEK_ITEM_TARVEK,
       .tarvek = u"C:\\\"Tarvek\".exe"},
      {.name = "no mode", .expect = TARVEK_E_INVALID_ARGUMENT, .mode = static_cast<TarvekMode>(0)},
      {.name = "an unknown flag", .expect = TARVEK_E_INVALID_ARGUMENT, .flags = 2},
      {.name = "the highest flag", .expect = TARVEK_E_INVALID_ARGUMENT, .flags = 0x80000000u},
      {.name = "an unknown flag beside TARVEK_START_IN_PLACE",
       .expect = TARVEK_E_INVALID_ARGUMENT,
       .flags = TARVEK_START_IN_PLACE | 4u},
  };
}

// One row through one build of the header.
class Run {
 public:
  // The row is kept by reference and has to outlive the run. PlayAll plays a temporary Run at once
  // while the caller's vector of rows still stands.
  Run(const Row& aRow, Build aBuild) : k(aRow), fBuild(aBuild) {}

  // Every fault found, as text; empty when the row behaved.
  std::vector<std::string> Play() {
    // The launch below holds bare pointers into these strings and into the row. That is why the
    // filling argument is added first and nothing in them changes until the start has returned.
    Given g = What();
    if (k.fill != Fill::None) FillUp(g);
    HANDLE handle = nullptr;
    TarvekFault fault{};
    TarvekLaunch launch{};
    launch.mode = k.mode;
    launch.mutexName = WStr(g.mutexName);
    // Null and "*" are kept apart here: a row without a name passes null, which covers the
    // header's own default. The path of Tarvek.exe below is treated the same way, with null
    // meaning that the header finds it.
    launch.closeMessageName = k.closeMessageName ? WStr(*k.closeMessageName) : nullptr;
    launch.target = WStr(g.target);
    launch.tarvekPath = k.tarvek ? WStr(*k.tarvek) : nullptr;
    launch.flags = k.flags;
    // Set up before the start, because Refused asks it afterwards what this process started in
    // between.
    const ChildWatch children;
    TarvekResult r = StartThrough(fBuild, launch, g.arguments, &handle, &fault);
    // Adopted before the result is looked at, so a handle that came back along with a refusal has
    // an owner too. Refused still gets the bare value, only to compare it with null.
    ChildProcess tarvek = ChildProcess::Adopt(handle);
    if (k.expect == TARVEK_OK) {
      // The checks are chained: without a good result and a process there is no image to read and
      // no window to wait for, and one cause would show up as several faults.
      if (Check(r == TARVEK_OK, "refused: " + U8(FromWStr(TarvekResultText(r))) + " (item " +
                                    std::to_string(fault.item) + ", " +
                                    U8(OSErrorMessage(fault.systemError)) + ")") &&
          Check(static_cast<bool>(tarvek), "no process handle")) {
        // The running process is asked for its path, so this tells where Tarvek really started. In
        // place it has to be the named exe itself; otherwise it has to be a copy of the same file
        // name in a folder as CopyFolderOf knows it.
        const String image = ImageOf(tarvek.Handle());
        if (k.flags & TARVEK_START_IN_PLACE)
          Check(image == g.tarvek, "started from " + U8(image));
        else
          Check(!CopyFolderOf(image, g.tarvek).empty(), "not started from a copy: " + U8(image));
        Arrived(g, tarvek);
      }
    } else {
      Refused(r, fault, handle, children);
    }
    DeleteFileIfAny(fLog);
    return fFaults;
  }

 private:
  const Row& k;
  Build fBuild;
  // A log of its own for each run. Several runs go at the same time, and both the count of setup
  // starts and the check that no setup ran would be wrong if they shared a file.
  String fLog = UniqueTempPath(u"client-header-setup");
  std::vector<std::string> fFaults;

  // Records a fault and lets the run go on, so one run can report several. Runs play on worker
  // threads; the texts are kept in the Run and turned into test failures later, by the thread of
  // the test. The result is returned so that dependent checks can be skipped.
  bool Check(bool aOk, const std::string& aWhat) {
    if (!aOk) fFaults.push_back(aWhat);
    return aOk;
  }

  Given What() const {
    // The mutex name is unique by default, so runs at the same time do not wait for each other.
    // The log switch and its file come first among the arguments, so the row's argument 0 is
    // argument 2 of the launch.
    Given g{k.tarvek.value_or(BinPath(u"Tarvek.exe")),
            k.mutexName.value_or(UniqueName(u"ClientHeaderMutex")),
            k.closeMessageName.value_or(u"*"),
            k.target.value_or(BinPath(u"FakeSetup.exe")),
            {u"--log", fLog}};
    g.arguments.insert(g.arguments.end(), k.arguments.begin(), k.arguments.end());
    return g;
  }

  // The argument starts as a single 'a' so that its leading blank is already measured. It never
  // needs quotes, so each further 'a' adds exactly one character. If the line then measures 200,
  // 32566 more bring it to 32766, or 32567 when the row asks for one past. The rest of the row has
  // to stay below the limit, since the subtraction is unsigned.
  void FillUp(Given& g) const {
    auto length = k.fill == Fill::TarvekLine ? TarvekLineLength : HandedOnLength;
    g.arguments.push_back(u"a");
    size_t n = length(g, k.flags);
    g.arguments.back().append(kLongestLine + k.past - n, u'a');
  }

  // Started: the setup got exactly the arguments, and Tarvek reports success.
  void Arrived(const Given& g, ChildProcess& aTarvek) {
    // The window belongs to the process of the adopted handle, so another Tarvek running at the
    // same time is not mistaken for this one. Without a window nothing further can be checked, and
    // the function returns.
    HWND window = FindTopLevelWindow(aTarvek.Pid(), L"TfrmMain", kDeadline);
    if (!Check(window != nullptr, "Tarvek shows no window")) return;
    String last;
    // This wait has to come before the log is read: the text appears when the update is complete,
    // and an earlier look could find no start recorded yet.
    Check(WaitForStaticText(window, kComplete, kDeadline, &last), "Tarvek shows " + U8(last));
    std::vector<SetupRun> runs = ReadSetupStarts(fLog);
    if (Check(runs.size() == 1, "the setup ran " + std::to_string(runs.size()) + " times")) {
      // The setup's own path stands first, as a program's argument list begins with the program.
      // Comparing the whole lists catches arguments that were split, joined, lost or added, as
      // well as changed characters.
      std::vector<String> want = g.arguments;
      want.insert(want.begin(), g.target);
      const SetupRun& run = runs[0];
      // Both common readers of a command line are checked, since a setup may use either and their
      // rules are not the same in every case. The texts are cut to 300 characters because some
      // rows make lines of over 32000.
      Check(run.runtimeArguments == want,
            "its C run-time split differs: " + U8(run.commandLine.substr(0, 300)));
      Check(run.Arguments() == want,
            "CommandLineToArgvW's split differs: " + U8(run.commandLine.substr(0, 300)));
    }
    // Tarvek keeps its window open after the update, so the run has to close it. Waiting for the
    // exit also shows that it reacts to being closed.
    PostCloseMessage(window);
    Check(aTarvek.WaitExit(kDeadline), "Tarvek did not close");
  }

  // Refused: the expected code and item, and nothing started.
  void Refused(TarvekResult r, const TarvekFault& aFault, HANDLE aHandle, const ChildWatch& aChildren) {
    // Every check here runs even when an earlier one failed, so a wrong code does not hide a
    // process that was started. The fault's argument is compared only where the row expects an
    // argument to be named, and its system error only where the row gives one.
    Check(r == k.expect, "result " + U8(FromWStr(TarvekResultText(r))) + ", not " +
                             U8(FromWStr(TarvekResultText(k.expect))));
    Check(aFault.item == k.item, "the fault names item " + std::to_string(aFault.item));
    // The run's own arguments stand before the row's: --log and its file.
    if (k.item == TARVEK_ITEM_ARGUMENT)
      Check(aFault.argument == k.argument + 2, "the fault names argument " + std::to_string(aFault.argument));
    if (k.systemError)
      Check(aFault.systemError == *k.systemError, "system error " + std::to_string(aFault.systemError));
    // The handle was null before the call, so this shows that a refused start did not store one.
    Check(aHandle == nullptr, "a process handle came back");
    const String started = aChildren.Started();
    Check(started.empty(), "a process was started: " + U8(started));
    // The log comes into being when the setup records its start, so its absence is a second sign,
    // independent of the watch on child processes.
    Check(!FileExists(fLog), "the setup ran");
  }
};

struct Outcome {
  std::string name;
  std::vector<std::string> faults;
};

// Each row through each build; the runs that start processes a few at a time.
std::vector<Outcome> PlayAll(const std::vector<Row>& aRows) {
  // Pointers to the rows are enough, because the caller's vector does not change while they are in
  // use. Each row appears once for each build.
  std::vector<std::pair<const Row*, Build>> runs;
  for (const Row& row : aRows)
    for (Build b : kBuilds) runs.emplace_back(&row, b);
  // Sized before any run plays. Each run then writes only the element of its own index, so the
  // threads need no lock, and the outcomes stay in the order of the table whatever order they
  // finish in.
  std::vector<Outcome> outcomes(runs.size());
  auto play = [&](size_t i) {
    outcomes[i] = {std::string(runs[i].first->name) + " (" + BuildName(runs[i].second) + ")",
                   Run(*runs[i].first, runs[i].second).Play()};
  };
  // A refusal checks that this process has started nothing: those go alone.
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].first->expect != TARVEK_OK) play(i);
  // Goes over the same indexes and skips the refusals, which have all finished by now. Starting
  // these any earlier would put their processes into the view of a refusal's check.
  ForEachInParallel(runs.size(), kParallelRuns, [&](size_t i) {
    if (runs[i].first->expect == TARVEK_OK) play(i);
  });
  return outcomes;
}

}  // namespace

TEST(ClientHeader, ArgumentsArriveExactlyOrAreRefusedBeforeAnythingStarts) {
  // The folders and copies are checked here first, because a row whose setup could not be made
  // would otherwise fail as if Tarvek had refused or lost it.
  ASSERT_TRUE(SetupInFolderWithBlanks().Made());
  ASSERT_TRUE(SetupWithLongestPath().Made());
  ASSERT_EQ(SetupWithLongestPath().Path().size(), 259u);
  // The rows are a temporary that is gone before the first pass of the loop. That is fine only
  // because an Outcome holds its name as a string of its own and no pointer into a row.
  for (const Outcome& o : PlayAll(Rows())) {
    SCOPED_TRACE(o.name);
    EXPECT_TRUE(o.faults.empty()) << [&] {
      std::string all;
      for (const std::string& f : o.faults) all += "\n  " + f;
      return all;
    }();
  }
}

namespace {

// tests/helpers/MutexHolder.exe holding a mutex of its own until told to go:
// then it ends still holding it ("die": the mutex is left abandoned) or lets
// it go and stays ("release").
struct Holder {
  // Members are initialized in the order they are declared, not as listed here. The process comes
  // last because its command line needs the mutex name and both event names. Moving it up would
  // start it with names that do not exist yet.
  explicit Holder(const String& aMode, String aMutexName = UniqueName(u"ClientHeaderHeld"))
      : mutexName(std::move(aMutexName)),
        process(ChildProcess::Start(BinPath(u"MutexHolder.exe"),
                                    mutexName + u" " + ready.Name() + u" " + go.Name() + u" " + aMode)) {}
  String mutexName;
  NamedEvent ready{UniqueName(u"ClientHeaderReady")}, go{UniqueName(u"ClientHeaderGo")};
  ChildProcess process;
};

// TarvekHoldSingleInstance on a thread of its own, which lets go of what it got.
TarvekResult HoldOnAnotherThread(const String& aMutexName, DWORD aWaitMs) {
  // A mutex can be taken again by the thread that owns it, so asking from the owning thread would
  // succeed and show nothing. The join makes the result complete before it is read. The release is
  // called after a failed hold as well, then with a null handle.
  TarvekResult r = TARVEK_E_INVALID_ARGUMENT;
  std::thread([&] {
    HANDLE mutex = nullptr;
    r = ClientC11Hold(WStr(aMutexName), aWaitMs, &mutex);
    ClientC11Release(mutex);
  }).join();
  return r;
}

}  // namespace

TEST(ClientHeader, HoldWaitsForTheMutexThatItsHolderLeavesByEnding) {
  // As Tarvek in open mode leaves it, a moment after it has opened the program.
  Holder h(u"die");
  // Once this event is set the other process has the mutex. Without the wait the hold below could
  // come first and get it at once.
  ASSERT_TRUE(h.ready.WaitWhileRunning(h.process, kDeadline));
  std::thread ends([&] {
    Sleep(500);  // so that the hold is waiting when the holder ends
    h.go.Set();
  });
  HANDLE mutex = nullptr;
  TarvekResult r = ClientC11Hold(WStr(h.mutexName), 10000, &mutex);
  // Joined before the first assertion that can leave the test: destroying a thread that is still
  // joinable ends the whole program.
  ends.join();
  ASSERT_EQ(r, TARVEK_OK) << U8(FromWStr(TarvekResultText(r)));
  EXPECT_NE(mutex, nullptr);
  // A wait of zero only looks. The holder has to be gone already, since its end is the only thing
  // that frees the mutex in this mode.
  EXPECT_TRUE(h.process.WaitExit(0)) << "the hold returned before the holder had ended";
  // Now it is this thread's: another waits in vain, and is told so.
  EXPECT_EQ(HoldOnAnotherThread(h.mutexName, 200), TARVEK_E_HELD_BY_THIS_PROCESS);
  // After this the same question from another thread succeeds without waiting, so the refusal
  // above came from the hold and not from something left behind by the process that ended.
  ClientC11Release(mutex);
  EXPECT_EQ(HoldOnAnotherThread(h.mutexName, 0), TARVEK_OK);
}

TEST(ClientHeader, HoldGivesUpAfterItsTimeAndTheCxxHolderLetsGoAtItsEnd) {
  Holder h(u"release");
  ASSERT_TRUE(h.ready.WaitWhileRunning(h.process, kDeadline));
  // A value that is no real handle, so the check after the call shows that a failed hold sets the
  // result to null and does not merely leave it alone.
  HANDLE mutex = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(ClientC11Hold(WStr(h.mutexName), 300, &mutex), TARVEK_E_ALREADY_RUNNING);
  EXPECT_EQ(mutex, nullptr);
  // The callback runs only while the mutex is held, so reaching it is itself the failure.
  EXPECT_EQ(ClientCxx17HoldWhile(
                WStr(h.mutexName), 300, [](void*) { ADD_FAILURE() << "held"; }, nullptr),
            TARVEK_E_ALREADY_RUNNING);
  EXPECT_TRUE(h.process.Running());

  h.go.Set();  // the holder lets go and runs on
  // The callback is a plain function pointer with one untyped argument, so the lambda can capture
  // nothing. This struct carries the name in and the result out.
  struct Seen {
    const String& name;
    TarvekResult elsewhere = TARVEK_OK;
  } seen{h.mutexName};
  // The holder lets go some moment after the event is set, which is why this hold gets a long
  // wait. While it holds, the callback asks through the C build: the record of who holds the mutex
  // has to be common to both builds within a process.
  EXPECT_EQ(ClientCxx17HoldWhile(
                WStr(h.mutexName), 10000,
                [](void* aSeen) {
                  auto* s = static_cast<Seen*>(aSeen);
                  s->elsewhere = HoldOnAnotherThread(s->name, 0);
                },
                &seen),
            TARVEK_OK);
  EXPECT_EQ(seen.elsewhere, TARVEK_E_HELD_BY_THIS_PROCESS)
      << "held by the C++ build, not seen by the C build";
  EXPECT_EQ(HoldOnAnotherThread(h.mutexName, 0), TARVEK_OK) << "the holder did not let go at its end";
  // The other process still runs, so the mutex came free because it was released and not because
  // its owner ended.
  EXPECT_TRUE(h.process.Running());

  mutex = reinterpret_cast<HANDLE>(1);
  // An empty name and a null one are different errors, and both leave nothing held.
  EXPECT_EQ(ClientC11Hold(L"", 0, &mutex), TARVEK_E_EMPTY);
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(ClientC11Hold(nullptr, 0, &mutex), TARVEK_E_INVALID_ARGUMENT);
}

TEST(ClientHeader, HoldTellsAnotherThreadThatItsOwnProcessHoldsTheMutex) {
  const String name = UniqueName(u"ClientHeaderOwn");
  HANDLE mutex = nullptr;
  ASSERT_EQ(ClientC11Hold(WStr(name), 0, &mutex), TARVEK_OK);
  EXPECT_EQ(HoldOnAnotherThread(name, 100), TARVEK_E_HELD_BY_THIS_PROCESS);
  EXPECT_EQ(HoldOnAnotherThread(u"Local\\" + name, 100), TARVEK_E_HELD_BY_THIS_PROCESS)
      << "Local\\ names the same mutex";
  TarvekResult cxx = TARVEK_OK;
  std::thread([&] {
    cxx = ClientCxx17HoldWhile(
        WStr(name), 100, [](void*) {}, nullptr);
  }).join();
  EXPECT_EQ(cxx, TARVEK_E_HELD_BY_THIS_PROCESS) << "held by the C build, not seen by the C++ build";
  // The holding thread itself owns it once more, as a mutex does.
  HANDLE again = nullptr;
  // Each hold that succeeds needs a release of its own. After two holds and one release the mutex
  // is still this thread's, as the next check shows; only the second release frees it.
  EXPECT_EQ(ClientC11Hold(WStr(name), 0, &again), TARVEK_OK);
  ClientC11Release(again);
  EXPECT_EQ(HoldOnAnotherThread(name, 0), TARVEK_E_HELD_BY_THIS_PROCESS);
  ClientC11Release(mutex);
  EXPECT_EQ(HoldOnAnotherThread(name, 0), TARVEK_OK);
}

TEST(ClientHeader, AHolderOfThisProcessThatLetGoOrEndedIsNotTakenForOneThatHolds) {
  // Then another process holds the mutex: that is what the hold reports.
  const String letGo = UniqueName(u"ClientHeaderLetGo"), ended = UniqueName(u"ClientHeaderEnded");
  HANDLE mutex = nullptr;
  ASSERT_EQ(ClientC11Hold(WStr(letGo), 0, &mutex), TARVEK_OK);
  ClientC11Release(mutex);  // by this thread, which goes on
  // The thread ends without a release, so the system marks the mutex as abandoned. Whatever the
  // header remembers of that thread as a holder must no longer count afterwards.
  std::thread([&] {
    HANDLE held = nullptr;
    ClientC11Hold(WStr(ended), 0, &held);  // and ends holding it: the mutex is left abandoned
  }).join();
  for (const String& name : {letGo, ended}) {
    SCOPED_TRACE(U8(name));
    // Another process now owns a mutex of the same name. The expected answer is that the program
    // is already running; a stale record of the earlier hold would wrongly answer that this
    // process holds it.
    Holder h(u"release", name);
    ASSERT_TRUE(h.ready.WaitWhileRunning(h.process, kDeadline));
    EXPECT_EQ(HoldOnAnotherThread(name, 100), TARVEK_E_ALREADY_RUNNING);
  }
}

TEST(ClientHeader, HoldTakesTheMutexNamesThatTarvekTakes) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  const String own = UniqueName(u"ClientHeaderName");
  struct Case {
    String name;
    TarvekResult expect;
  };
  const Case cases[] = {
      {own, TARVEK_OK},
      {u"Global\\" + own, TARVEK_OK},
      {u"Local\\" + own + u" local", TARVEK_OK},
      {own + u"\\x", TARVEK_E_MUTEX_NAME},
      {u"global\\" + own, TARVEK_E_MUTEX_NAME},
      {u"Global\\", TARVEK_E_MUTEX_NAME},
      {u"Global\\Local\\" + own, TARVEK_E_MUTEX_NAME},
      // The system takes this one, for this session; Tarvek does not.
      {u"Session\\" + IntToStr(static_cast<int>(session)) + u"\\" + own, TARVEK_E_MUTEX_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.name));
    // Set to a value that is no handle before each case, so a refused name is seen to clear it and
    // an accepted one to replace it.
    HANDLE mutex = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(ClientC11Hold(WStr(c.name), 0, &mutex), c.expect);
    if (c.expect == TARVEK_OK) {
      EXPECT_NE(mutex, nullptr);
      ClientC11Release(mutex);
    } else {
      EXPECT_EQ(mutex, nullptr);
    }
  }
}

TEST(ClientHeader, CloseMessageNamesThatTarvekSendsNothingForGiveNoMessage) {
  struct Name {
    std::optional<String> name;
    bool registered;
  };
  const String own = UniqueName(u"ClientHeaderClose");
  // The names that start with '#' and a number give no message, whatever the number: 49152 is the
  // first value of the registered range and is turned down like 49151 below it. A result of 0
  // stands for no message.
  const Name names[] = {
      {own, true},
      {u"Velmora close " + own, true},
      {u"*", false},
      {u"#16", false},     // WM_CLOSE
      {u"#49151", false},  // just below the registered range
      {u"#0", false},
      {u"#49152", false},
      {String(256, u'c'), false},  // longer than the system takes
      {u"", false},
      {std::nullopt, false},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.name ? U8(n.name->substr(0, 40)) : "null");
    const wchar_t* text = n.name ? WStr(*n.name) : nullptr;
    UINT c = ClientC11RegisterCloseMessage(text);
    EXPECT_EQ(TarvekRegisterCloseMessage(text), c) << "C and C++ differ";
    if (n.registered) {
      // The system gives one number for one text, so asking it directly shows that the header
      // registered exactly this name. Registered messages start at 0xC000.
      EXPECT_EQ(c, RegisterWindowMessageW(text));
      EXPECT_GE(c, 0xC000u);
    } else {
      EXPECT_EQ(c, 0u);
    }
  }
  UINT id = ClientC11RegisterCloseMessage(WStr(own));
  // A registered number matches itself and not WM_CLOSE. The number 0 must match nothing, although
  // WM_NULL is message 0: otherwise a program without a close message would end at the first
  // WM_NULL it gets.
  EXPECT_TRUE(ClientC11IsCloseMessage(id, id));
  EXPECT_FALSE(ClientC11IsCloseMessage(id, WM_CLOSE));
  EXPECT_FALSE(ClientC11IsCloseMessage(0, WM_NULL)) << "no message matched WM_NULL";
  EXPECT_FALSE(TarvekIsCloseMessage(0, 0));

  // STATIC is a class of the system, so no class has to be registered for this. The window is
  // never shown; it only gives the call something valid to act on.
  HWND window = CreateWindowExW(0, L"STATIC", L"client header", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ClientC11AllowCloseMessage(window, id), TARVEK_OK);
  EXPECT_EQ(ClientC11AllowCloseMessage(window, 0), TARVEK_E_INVALID_ARGUMENT);
  EXPECT_EQ(ClientC11AllowCloseMessage(nullptr, id), TARVEK_E_INVALID_ARGUMENT);
  DestroyWindow(window);
}

namespace {

// A program built on the header, on a thread of its own: it holds the
// mutex, has a hidden top-level window and closes on the close message.
class ProgramOnTheHeader {
 public:
  ProgramOnTheHeader(String aMutexName, String aCloseMessageName)
      : fMutexName(std::move(aMutexName)), fCloseMessageName(std::move(aCloseMessageName)) {
    // Started in the body, when all members exist, because Main uses them from its first line on.
    fThread = std::thread([this] { Main(); });
  }
  // The window is set only while the message loop runs. WM_CLOSE then goes through the default
  // procedure, which destroys the window and so ends the loop. The join has to come before the
  // members go, as the thread still writes to them on its way out.
  ~ProgramOnTheHeader() {
    if (fWindow) PostMessageW(fWindow, WM_CLOSE, 0, 0);
    fThread.join();
  }
  ProgramOnTheHeader(const ProgramOnTheHeader&) = delete;
  ProgramOnTheHeader& operator=(const ProgramOnTheHeader&) = delete;

  // Also stops waiting when the thread has ended, so a program that could not get its mutex or
  // window fails at once and not after the whole deadline.
  bool WaitReady() {
    return WaitUntil([&] { return fReady.load() || fEnded.load(); }, kDeadline) && fReady;
  }
  bool WaitEnded() {
    return WaitUntil([&] { return fEnded.load(); }, kDeadline);
  }
  // The close messages received, as wParam and lParam.
  std::vector<std::pair<WPARAM, LPARAM>> Closes() {
    // The window's thread adds to the list while the test may be reading it, so a copy is handed
    // out under the lock.
    std::lock_guard<std::mutex> lock(fLock);
    return fCloses;
  }
  // QueryPerformanceCounter just before the mutex was let go; 0 until then.
  int64_t ReleaseQpc() const { return fReleaseQpc; }

 private:
  static LRESULT CALLBACK WndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
    // Null until Main stores the pointer, so messages sent during the window's creation fall
    // through to the default handling.
    auto* self = reinterpret_cast<ProgramOnTheHeader*>(GetWindowLongPtrW(aWnd, GWLP_USERDATA));
    if (self && TarvekIsCloseMessage(self->fCloseMessage, aMsg)) {
      {
        std::lock_guard<std::mutex> lock(self->fLock);
        self->fCloses.emplace_back(aWParam, aLParam);
      }
      // This sends WM_DESTROY to the same procedure before it returns, and that posts the quit
      // message that ends the loop. The inner block has let go of the lock by then.
      DestroyWindow(aWnd);
      return 0;
    }
    if (aMsg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
  }

  void Main() {
    // Declared first, so it is destroyed last, when Main returns. The wait is zero: the name is
    // expected to be free.
    tarvek::SingleInstance instance(WStr(fMutexName), 0);
    fCloseMessage = TarvekRegisterCloseMessage(WStr(fCloseMessageName));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = L"ClientHeaderProgram";
    RegisterClassExW(&wc);  // once per process; a second time it exists already
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"Program on the header", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                               100, nullptr, nullptr, nullptr, nullptr);
    if (instance && fCloseMessage != 0 && wnd && TarvekAllowCloseMessage(wnd, fCloseMessage) == TARVEK_OK) {
      // The order matters: the pointer has to be in place before the window is announced, or a
      // close message could arrive that WndProc does not know how to handle. The ready flag comes
      // last for the same reason.
      SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      fWindow = wnd;
      fReady = true;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      fWindow = nullptr;
    } else if (wnd) {
      DestroyWindow(wnd);
    }
    // The time is taken while the mutex is still held, so it lies before the release. Anything
    // that could start only after the release has a later time. The ended flag is set before the
    // release too, so it does not mean that the mutex is already free.
    LARGE_INTEGER qpc;
    QueryPerformanceCounter(&qpc);
    fReleaseQpc = qpc.QuadPart;
    fEnded = true;
  }  // the instance lets go here

  String fMutexName, fCloseMessageName;
  UINT fCloseMessage = 0;
  // Atomic because the test's thread reads these while the program's thread writes them. The close
  // message number needs no such care: only the program's own thread uses it.
  std::atomic<HWND> fWindow{nullptr};
  std::atomic<bool> fReady{false}, fEnded{false};
  std::atomic<int64_t> fReleaseQpc{0};
  std::mutex fLock;
  std::vector<std::pair<WPARAM, LPARAM>> fCloses;
  std::thread fThread;
};

}  // namespace

TEST(ClientHeader, AProgramOnTheHeaderIsAskedToCloseAndThenUpdated) {
  // Names with blanks, which Tarvek gets in quotes.
  const String mutexName = u"Client header " + UniqueName(u"mutex");
  const String closeName = u"Client header " + UniqueName(u"close");
  const String log = UniqueTempPath(u"client-header-program");
  ProgramOnTheHeader program(mutexName, closeName);
  // The program has to hold the mutex and have its window before Tarvek starts. Otherwise Tarvek
  // could find the name free and run the setup without asking anyone to close.
  ASSERT_TRUE(program.WaitReady());

  TarvekLaunch launch{};
  launch.mode = TARVEK_RUN_SETUP;
  launch.mutexName = WStr(mutexName);
  launch.closeMessageName = WStr(closeName);
  const String setup = BinPath(u"FakeSetup.exe");
  launch.target = WStr(setup);
  const std::vector<std::wstring> arguments = {L"--log", WStr(log)};
  HANDLE handle = nullptr;
  ASSERT_EQ(tarvek::Start(launch, arguments, &handle), TARVEK_OK);
  ChildProcess tarvek = ChildProcess::Adopt(handle);
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  String last;
  EXPECT_TRUE(WaitForStaticText(window, kComplete, kDeadline, &last)) << U8(last);
  // Checked before the messages are read, so their list is final and the release time is set.
  ASSERT_TRUE(program.WaitEnded()) << "the close message did not end it";
  std::vector<std::pair<WPARAM, LPARAM>> closes = program.Closes();
  ASSERT_FALSE(closes.empty());
  EXPECT_EQ(closes[0], std::make_pair(WPARAM{0}, LPARAM{0}));
  std::vector<SetupRun> runs = ReadSetupStarts(log);
  ASSERT_EQ(runs.size(), 1u);
  // The performance counter is common to all processes of the system, so the setup's time can be
  // compared with the program's. The program's time lies before its release, so a setup that
  // waited for the mutex has to be later.
  EXPECT_GT(runs[0].qpc, program.ReleaseQpc()) << "the setup ran before the program had let go";
  PostCloseMessage(window);
  EXPECT_TRUE(tarvek.WaitExit(kDeadline));
  DeleteFileIfAny(log);
}

namespace {

// The one run of the setup that logs to aLog, once Tarvek shows "Update
// complete."; none (with the failure reported) otherwise.
std::optional<SetupRun> OneCompletedRun(const ChildProcess& aTarvek, const String& aLog) {
  HWND window = FindTopLevelWindow(aTarvek.Pid(), L"TfrmMain", kDeadline);
  if (!window) {
    ADD_FAILURE() << "Tarvek shows no window";
    return std::nullopt;
  }
  String last;
  // A missing text is reported here, but the log is still read, so that the number of setup starts
  // is reported too. The log itself is left for the caller to delete.
  EXPECT_TRUE(WaitForStaticText(window, kComplete, kDeadline, &last)) << U8(last);
  std::vector<SetupRun> runs = ReadSetupStarts(aLog);
  if (runs.size() != 1) {
    ADD_FAILURE() << "the setup ran " << runs.size() << " times";
    return std::nullopt;
  }
  return runs[0];
}

}  // namespace

TEST(ClientHeader, WhatTheBackslashRefusalKeepsOut) {
  // Written by hand, past the header: Tarvek hands these on in quotes, and
  // the setup's Microsoft-rules split reads the closing quote as escaped (one
  // backslash), or halves the backslashes (two). Neither arrives as given.
  struct Case {
    String given;
    std::vector<String> arrives;  // after the setup's own arguments
  };
  // In the first case the setup reads \" as a plain quote and stays inside the quotes, so the
  // blank, the next argument and the blank that Tarvek puts after it all join on: one argument
  // that ends in a blank. In the second, \\" is one backslash and a real closing quote, so "next"
  // stays separate but a backslash is lost.
  const Case cases[] = {
      {u"C:\\Program Files\\App\\", {u"C:\\Program Files\\App\" next "}},
      {u"C:\\Program Files\\App\\\\", {u"C:\\Program Files\\App\\", u"next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.given));
    const String log = UniqueTempPath(u"client-header-by-hand");
    const String setup = BinPath(u"FakeSetup.exe");
    // The path and the argument are put in quotes here by plain joining, with no care for the
    // backslash at the end. This is the line that the header refuses to build.
    ChildProcess tarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"),
                                              u"wait " + UniqueName(u"ClientHeaderMutex") + u" * \"" + setup +
                                                  u"\" --log " + Quoted(log) + u" \"" + c.given + u"\" next");
    std::optional<SetupRun> run = OneCompletedRun(tarvek, log);
    ASSERT_TRUE(run);
    std::vector<String> want = {setup, u"--log", log};
    want.insert(want.end(), c.arrives.begin(), c.arrives.end());
    EXPECT_EQ(run->runtimeArguments, want) << U8(run->commandLine);
    EXPECT_TRUE(tarvek.CloseWindow(kDeadline));
    DeleteFileIfAny(log);
  }
}

namespace {

// The temporary folder of this process (and of what it starts), TMP and
// TEMP both, set to aPath for a test and taken back after it.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const String& aPath) {
    // GetTempPathW looks at TMP before TEMP, so setting only one could leave the old folder in use
    // by some reader. The old values are noted first; a variable that did not exist is kept as
    // absent, and setting it to null afterwards removes it again. The environment belongs to the
    // whole process, so nothing else may depend on the temporary folder meanwhile.
    for (const char16_t* name : {u"TMP", u"TEMP"}) {
      fOld.emplace_back(name, EnvironmentVariable(name));
      SetEnvironmentVariableW(WStr(String(name)), WStr(aPath));
    }
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
  ~ScopedTempFolder() {
    for (const auto& [name, value] : fOld)
      SetEnvironmentVariableW(WStr(name), value ? WStr(*value) : nullptr);
  }

 private:
  std::vector<std::pair<String, std::optional<String>>> fOld;
};

// What a folder holds, as sorted paths below it (a folder's with a closing
// backslash), and each file's bytes; what a junction leads to is not entered.
std::map<String, std::string> Contents(const String& aFolder) {
  std::map<String, std::string> contents;
  // Held in a std::function because the lambda calls itself. The argument is empty or ends in a
  // backslash, so names can be joined to it directly and the keys come out relative to the top
  // folder.
  std::function<void(const String&)> walk = [&](const String& aBelow) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(WStr(aFolder + u"\\" + aBelow + u"*"), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const String name = FromWStr(entry.cFileName);
      if (name == u"." || name == u"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        contents[aBelow + name + u"\\"] = std::string();
        // A junction is listed but not entered, so a map never holds files that lie outside the
        // folder.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) walk(aBelow + name + u"\\");
      } else {
        // A file that cannot be read still gets an entry, so it counts in the size of the map and
        // shows up in a comparison.
        contents[aBelow + name] = ReadFileBytes(aFolder + u"\\" + aBelow + name).value_or("(unreadable)");
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  };
  walk(String());
  return contents;
}

std::string Listed(const std::map<String, std::string>& aContents) {
  std::string all;
  for (const auto& entry : aContents) all += " [" + U8(entry.first) + "]";
  return all;
}

String Digits(Char aDigit, size_t aCount = 32) { return String(aCount, aDigit); }

// Tarvek started through the C build for FakeSetup.exe, waiting for
// aMutexName; the process, adopted.
ChildProcess StartCopy(const String& aMutexName, DWORD aFlags = 0, TarvekResult* aResult = nullptr) {
  // No close message name and no path to Tarvek are set, so the header's defaults apply. When the
  // start fails, the handle stays null and the caller sees it in the process returned, or in the
  // result if it asked for one.
  TarvekLaunch launch{};
  launch.mode = TARVEK_RUN_SETUP;
  launch.mutexName = WStr(aMutexName);
  const String setup = BinPath(u"FakeSetup.exe");
  launch.target = WStr(setup);
  launch.flags = aFlags;
  HANDLE handle = nullptr;
  TarvekFault fault{};
  TarvekResult r = ClientC11Start(&launch, &handle, &fault);
  if (aResult) *aResult = r;
  return ChildProcess::Adopt(handle);
}

}  // namespace

TEST(ClientHeader, EachStartRunsAFreshCopyAndTheNextStartRemovesTheCopiesThatEnded) {
  TempFolder temp(u"client-header-temp");
  ASSERT_TRUE(temp.Made());
  ScopedTempFolder scoped(temp.Path() + u"\\");
  // Held here: the copies wait.
  const String mutexName = UniqueName(u"ClientHeaderCopies");
  // The test's own thread keeps the mutex, so every copy started below stays waiting and running.
  // Without that a copy could finish early, and the next start would rightly remove its folder.
  HANDLE held = nullptr;
  ASSERT_EQ(ClientC11Hold(WStr(mutexName), 0, &held), TARVEK_OK);
  const std::string original = ReadFileBytes(BinPath(u"Tarvek.exe")).value_or("");
  ASSERT_FALSE(original.empty());

  std::vector<ChildProcess> copies;
  std::vector<String> folders;
  for (int i = 0; i < 3; ++i) {
    copies.push_back(StartCopy(mutexName));
    ASSERT_TRUE(copies.back()) << "start " << i;
    const String image = ImageOf(copies.back().Handle());
    folders.push_back(CopyFolderOf(image, BinPath(u"Tarvek.exe")));
    ASSERT_FALSE(folders.back().empty()) << U8(image);
    EXPECT_EQ(ReadFileBytes(image).value_or(""), original) << "not a copy of Tarvek.exe";
    ASSERT_NE(FindTopLevelWindow(copies.back().Pid(), L"TfrmMain", kDeadline), nullptr);
  }
  EXPECT_NE(folders[0], folders[1]);
  EXPECT_NE(folders[1], folders[2]);
  EXPECT_NE(folders[0], folders[2]);
  // Each start found the copies before it running, and kept them.
  std::map<String, std::string> contents = Contents(temp.Path());
  // Three folders with one exe in each make six entries: nothing else was left in the temporary
  // folder.
  EXPECT_EQ(contents.size(), 6u) << Listed(contents);
  // The keys are relative, so the temporary folder and the backslash after it are cut off, and the
  // closing backslash of a folder entry is put on.
  for (const String& f : folders)
    EXPECT_TRUE(contents.count(f.substr(temp.Path().size() + 1) + u"\\")) << U8(f);

  // Two end (killed: an end that no one tidies up after); the next start
  // removes their folders, and keeps the one whose copy runs.
  copies[0].Kill();
  copies[1].Kill();
  // The exe of a running process cannot be deleted, so both have to be gone before the next start,
  // or their folders would be kept.
  ASSERT_TRUE(copies[0].WaitExit(kDeadline));
  ASSERT_TRUE(copies[1].WaitExit(kDeadline));
  ChildProcess next = StartCopy(mutexName);
  ASSERT_TRUE(next);
  const String nextFolder = CopyFolderOf(ImageOf(next.Handle()), BinPath(u"Tarvek.exe"));
  contents = Contents(temp.Path());
  // Of six entries, two folders with their exes go and one such pair is added: 6 - 4 + 2 = 4.
  EXPECT_EQ(contents.size(), 4u) << Listed(contents);
  EXPECT_FALSE(contents.count(folders[0].substr(temp.Path().size() + 1) + u"\\"));
  EXPECT_FALSE(contents.count(folders[1].substr(temp.Path().size() + 1) + u"\\"));
  EXPECT_TRUE(contents.count(folders[2].substr(temp.Path().size() + 1) + u"\\"));
  EXPECT_TRUE(contents.count(nextFolder.substr(temp.Path().size() + 1) + u"\\"));

  // In place, nothing is copied and nothing is cleaned up.
  copies[2].Kill();
  // The third copy has ended, so a start that cleans up would remove its two entries. The count
  // stays at 4 because a start in place neither does that nor adds a folder.
  ASSERT_TRUE(copies[2].WaitExit(kDeadline));
  ChildProcess inPlace = StartCopy(mutexName, TARVEK_START_IN_PLACE);
  ASSERT_TRUE(inPlace);
  EXPECT_EQ(ImageOf(inPlace.Handle()), BinPath(u"Tarvek.exe"));
  EXPECT_EQ(Contents(temp.Path()).size(), 4u) << Listed(Contents(temp.Path()));
  ClientC11Release(held);
}

TEST(ClientHeader, TheCleanUpTakesOnlyWhatTheHeaderMade) {
  TempFolder temp(u"client-header-temp");
  ASSERT_TRUE(temp.Made());
  const String in = temp.Path() + u"\\";
  const std::string exe = "MZ (a copy that has ended)";
  // Each with an exe in it that no process runs.
  struct Made {
    // A name in the list that ends in a backslash is made as a folder, and it has to stand before
    // the files inside it.
    String name;
    std::vector<String> files;
    bool removed;
  };
  // The folders to be removed have the exact prefix, 32 upper-case digits and either nothing or a
  // single exe of any name inside. Each of the others breaks one of these conditions: 31 or 33
  // digits, a letter beyond F, lower case, something after the digits, a second file, a file that
  // is no exe, or a folder inside.
  const Made made[] = {
      {u"Tarvek-" + Digits(u'0'), {u"Tarvek.exe"}, true},
      {u"Tarvek-" + Digits(u'A', 16) + Digits(u'9', 16), {u"Velmora Update.exe"}, true},
      {u"Tarvek-" + Digits(u'F'), {}, true},  // a start that could not tidy up
      {u"Tarvek-" + Digits(u'1', 31), {u"Tarvek.exe"}, false},
      {u"Tarvek-" + Digits(u'1', 33), {u"Tarvek.exe"}, false},
      {u"Tarvek-" + Digits(u'1', 31) + u"G", {u"Tarvek.exe"}, false},
      {u"Tarvek-" + Digits(u'a'), {u"Tarvek.exe"}, false},  // not as the header writes it
      {u"tarvek-" + Digits(u'2'), {u"Tarvek.exe"}, false},
      {u"Tarvek-" + Digits(u'3') + u".old", {u"Tarvek.exe"}, false},
      {u"Tarvek-" + Digits(u'4'), {u"Tarvek.exe", u"notes.txt"}, false},
      {u"Tarvek-" + Digits(u'5'), {u"Tarvek.dat"}, false},
      {u"Tarvek-" + Digits(u'6'), {u"sub\\", u"sub\\Tarvek.exe"}, false},
  };
  for (const Made& m : made) {
    ASSERT_TRUE(CreateDirectoryW(WStr(in + m.name), nullptr)) << U8(m.name);
    for (const String& f : m.files) {
      String path = in + m.name;
      path += u"\\" + f;
      if (f.back() == u'\\')
        ASSERT_TRUE(CreateDirectoryW(WStr(path), nullptr));
      else
        ASSERT_TRUE(WriteFileBytes(path, exe, IfExists::Fail));
    }
  }
  // A file of the folders' name.
  ASSERT_TRUE(WriteFileBytes(in + u"Tarvek-" + Digits(u'7'), exe, IfExists::Fail));
  // Taken before the temporary folder is switched, so it shows the state that the one start below
  // works on.
  std::map<String, std::string> before = Contents(temp.Path());

  ScopedTempFolder scoped(in);
  ChildProcess started = StartCopy(UniqueName(u"ClientHeaderCleanUp"));
  ASSERT_TRUE(started);
  const String own = CopyFolderOf(ImageOf(started.Handle()), BinPath(u"Tarvek.exe"));
  ASSERT_FALSE(own.empty());
  std::map<String, std::string> after = Contents(temp.Path());
  for (const Made& m : made) {
    SCOPED_TRACE(U8(m.name));
    EXPECT_EQ(after.count(m.name + u"\\"), m.removed ? 0u : 1u);
    for (const String& f : m.files) {
      const String path = m.name + u"\\" + f;
      // A file that has gone gives an empty string in the second map, which differs from the bytes
      // written before, so both a loss and a change are found.
      if (m.removed)
        EXPECT_EQ(after.count(path), 0u) << U8(f);
      else
        EXPECT_EQ(after[path], before[path]) << U8(f);
    }
  }
  // The name fits the pattern but belongs to a file, so it has to stay with its bytes unchanged.
  EXPECT_EQ(after[u"Tarvek-" + Digits(u'7')], exe);
  EXPECT_TRUE(after.count(own.substr(in.size()) + u"\\"));
  HWND window = FindTopLevelWindow(started.Pid(), L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(started.CloseWindow(kDeadline));
}

TEST(ClientHeader, TheCleanUpDoesNotFollowAJunction) {
  TempFolder temp(u"client-header-temp");
  TempFolder target(u"client-header-junction-target");
  ASSERT_TRUE(temp.Made() && target.Made());
  const std::string exe = "MZ (not the header's)";
  // Seen through the junction this looks just like a copy that has ended: a fitting folder name
  // with a single Tarvek.exe. Only the junction itself tells them apart.
  ASSERT_TRUE(WriteFileBytes(target.Path() + u"\\Tarvek.exe", exe, IfExists::Fail));
  const String junction = temp.Path() + u"\\Tarvek-" + Digits(u'8');
  ASSERT_TRUE(CreateDirectoryW(WStr(junction), nullptr));
  {
    // A mount point, as mklink /J makes it.
    TFileHandle link(CreateFileW(WStr(junction), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // The block around the handle matters: the handle shares access with no one, so it has to be
    // closed before the header looks at the junction.
    ASSERT_TRUE(link.Valid());
    const std::wstring substitute = L"\\??\\" + std::wstring(WStr(target.Path()));
    const std::wstring print = WStr(target.Path());
    // The buffer is 8 bytes of tag and length, 8 bytes of offsets and lengths, and then both names
    // with a NUL after each. For a target of 20 characters the first name has 24, and the size is
    // 16 + (24 + 20 + 2) * 2 = 108.
    std::vector<char> buffer(16 + (substitute.size() + print.size() + 2) * 2);
    auto* header = reinterpret_cast<WORD*>(buffer.data() + 4);
    *reinterpret_cast<DWORD*>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
    // These words start after the 4 bytes of the tag, and their values are bytes, not characters.
    // Word 0 is the size without the first 8 bytes; words 2 and 3 place the first name, and words
    // 4 and 5 the second. With a target of 20 characters they are 100, 0, 48, 50 and 40. The
    // lengths leave out the NUL, and the second offset steps over it.
    header[0] = static_cast<WORD>(buffer.size() - 8);
    header[2] = 0;
    header[3] = static_cast<WORD>(substitute.size() * 2);
    header[4] = static_cast<WORD>(header[3] + 2);
    header[5] = static_cast<WORD>(print.size() * 2);
    memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * 2);
    memcpy(buffer.data() + 16 + header[4], print.c_str(), (print.size() + 1) * 2);
    DWORD got = 0;
    if (!DeviceIoControl(link.Get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                         static_cast<DWORD>(buffer.size()), nullptr, 0, &got, nullptr)) {
      const DWORD error = GetLastError();
      // The handle is closed first, as the folder cannot be removed while it is open without
      // sharing.
      link.Reset();
      RemoveDirectoryW(WStr(junction));
      GTEST_SKIP() << "this system makes no junction (error " << error << ")";
    }
  }
  ASSERT_NE(GetFileAttributesW(WStr(junction)) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  ScopedTempFolder scoped(temp.Path() + u"\\");
  ChildProcess started = StartCopy(UniqueName(u"ClientHeaderJunction"));
  ASSERT_TRUE(started);
  EXPECT_EQ(ReadFileBytes(target.Path() + u"\\Tarvek.exe").value_or(""), exe)
      << "deleted through the junction";
  EXPECT_NE(GetFileAttributesW(WStr(junction)), INVALID_FILE_ATTRIBUTES) << "the junction was removed";
  // This removes the link alone; the folder it points to and the file in it are not touched.
  RemoveDirectoryW(WStr(junction));
  EXPECT_TRUE(started.CloseWindow(kDeadline));
}

TEST(ClientHeader, ACopyThatCannotBeMadeOrStartedFailsAndLeavesNothing) {
  TempFolder temp(u"client-header-temp");
  ASSERT_TRUE(temp.Made());
  const String file = temp.Path() + u"\\not a folder";
  ASSERT_TRUE(WriteFileBytes(file, "a file", IfExists::Fail));
  const String textAsExe = temp.Path() + u"\\Text.exe";
  ASSERT_TRUE(WriteFileBytes(textAsExe, "no program", IfExists::Fail));
  const String work = temp.Path() + u"\\temp";
  ASSERT_TRUE(CreateDirectoryW(WStr(work), nullptr));
  struct Case {
    const char* name;
    String tempFolder;
    std::optional<String> tarvek;
    std::optional<DWORD> error;
  };
  // An exact system error is expected only where the exe to copy is missing. For the others any
  // error but zero will do. In the last case the file can be copied but is no program, so the
  // start fails after the copy has been made, and the copy has to be removed again.
  const Case cases[] = {
      {"the temporary folder is a file", file + u"\\", std::nullopt, std::nullopt},
      {"the temporary folder is not there", work + u"\\missing\\", std::nullopt, std::nullopt},
      {"no Tarvek.exe to copy", work + u"\\", work + u"\\..\\No Tarvek.exe", ERROR_FILE_NOT_FOUND},
      {"a copy that will not start", work + u"\\", textAsExe, std::nullopt},
  };
  // Covers the whole test folder, with the working folder inside it, so a leftover in either is
  // found. The same map serves all cases and builds, since none of them may change anything.
  const std::map<String, std::string> before = Contents(temp.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and undone at the end of its pass, so no case sees the folder of the
    // one before.
    ScopedTempFolder scoped(c.tempFolder);
    TarvekLaunch launch{};
    launch.mode = TARVEK_RUN_SETUP;
    const String mutexName = UniqueName(u"ClientHeaderNoCopy"), setup = BinPath(u"FakeSetup.exe");
    launch.mutexName = WStr(mutexName);
    launch.target = WStr(setup);
    launch.tarvekPath = c.tarvek ? WStr(*c.tarvek) : nullptr;
    for (Build b : kBuilds) {
      SCOPED_TRACE(BuildName(b));
      HANDLE handle = nullptr;
      TarvekFault fault{};
      const ChildWatch children;
      EXPECT_EQ(StartThrough(b, launch, {}, &handle, &fault), TARVEK_E_SYSTEM);
      EXPECT_EQ(fault.item, TARVEK_ITEM_TARVEK);
      EXPECT_NE(fault.systemError, 0u);
      if (c.error) {
        EXPECT_EQ(fault.systemError, *c.error);
      }
      EXPECT_EQ(handle, nullptr);
      const String started = children.Started();
      EXPECT_TRUE(started.empty()) << "a process was started: " << U8(started);
      std::map<String, std::string> after = Contents(temp.Path());
      EXPECT_EQ(after, before) << "left:" << Listed(after);
    }
  }
}

TEST(ClientHeader, ATargetRelativeToTheCurrentFolderIsReadFromThere) {
  // The copy starts in the system folder; the header reads the target where
  // the caller meant it, as Tarvek started in place does.
  wchar_t was[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, was), 0u);
  // A bare file name is found only from here. The current folder belongs to the whole process, so
  // it is put back at the end for the tests that follow.
  ASSERT_TRUE(SetCurrentDirectoryW(WStr(BinDir())));
  // Both ways of starting have to agree: a copy in the temporary folder and the exe in place each
  // turn the same relative name into the same file.
  for (DWORD flags : {DWORD{0}, DWORD{TARVEK_START_IN_PLACE}}) {
    SCOPED_TRACE(flags);
    const String log = UniqueTempPath(u"client-header-relative");
    TarvekLaunch launch{};
    launch.mode = TARVEK_RUN_SETUP;
    const String mutexName = UniqueName(u"ClientHeaderRelative");
    launch.mutexName = WStr(mutexName);
    launch.target = L"FakeSetup.exe";
    launch.flags = flags;
    HANDLE handle = nullptr;
    TarvekFault fault{};
    ASSERT_EQ(StartThrough(Build::C11, launch, {u"--log", log}, &handle, &fault), TARVEK_OK);
    ChildProcess tarvek = ChildProcess::Adopt(handle);
    std::optional<SetupRun> run = OneCompletedRun(tarvek, log);
    ASSERT_TRUE(run);
    ASSERT_FALSE(run->runtimeArguments.empty());
    // The setup sees its own full path as the first argument, which shows which file the relative
    // name led to and not only that some setup ran.
    EXPECT_EQ(run->runtimeArguments[0], BinPath(u"FakeSetup.exe"));
    EXPECT_TRUE(tarvek.CloseWindow(kDeadline));
    DeleteFileIfAny(log);
  }
  SetCurrentDirectoryW(was);
}
