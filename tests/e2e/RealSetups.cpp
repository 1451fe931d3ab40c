// Tarvek with setups that nobody here wrote: an NSIS installer, an MSI that the
// system's msiexec installs, a batch file that the system's cmd.exe runs, and
// a shortcut that the system's shell resolves. Each runs in wait mode with a
// free mutex, as an update does once the updated program has gone.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/Shortcut.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/Wait.h"

namespace {

// msiexec under Wine takes several seconds.
constexpr uint32_t kDeadline = 60000;
const String kMsiexec = u"C:\\windows\\system32\\msiexec.exe";

// Environment variables set for one Tarvek (and so for what it starts), and
// taken back when the run is over.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::vector<std::pair<String, String>> aVariables)
      : fVariables(std::move(aVariables)) {
    for (const auto& [name, value] : fVariables) SetEnvironmentVariableW(WStr(name), WStr(value));
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& variable : fVariables) SetEnvironmentVariableW(WStr(variable.first), nullptr);
  }

 private:
  std::vector<std::pair<String, String>> fVariables;
};

struct Outcome {
  String text;                // the status text once it settled, or the last one seen
  std::vector<String> seen;   // every status text, in order, repeats folded
  std::vector<String> boxes;  // message boxes Tarvek showed (dismissed)
  bool reached = false;       // the wanted text showed within the deadline
  ChildProcess tarvek;
};

// Tarvek's command line for aCommand and aSetup with aArguments, a free mutex
// and no close message.
String TarvekTail(const String& aCommand, const String& aSetup, const std::vector<String>& aArguments) {
  String tail = aCommand + u" " + UniqueName(u"TarvekRealSetupMutex") + u" * " + Quoted(aSetup);
  for (const String& a : aArguments) tail += u" " + OnCommandLine(a);
  return tail;
}

// Tarvek in wait mode for aSetup with aArguments, watched until its status
// text is aWant or another outcome (or the deadline passes); started in
// aCurrentFolder when given.
Outcome RunThroughTarvek(const String& aSetup, const std::vector<String>& aArguments, const String& aWant,
                         std::vector<std::pair<String, String>> aEnvironment = {},
                         const String& aCurrentFolder = String()) {
  Outcome o;
  {
    ScopedEnvironment environment(std::move(aEnvironment));
    ChildStart start;
    start.currentFolder = aCurrentFolder;
    o.tarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), TarvekTail(u"wait", aSetup, aArguments),
                                   ChildLifetime::EndsWithOwner, start);
  }
  HWND window = FindTopLevelWindow(o.tarvek.Pid(), L"TfrmMain", kDeadline);
  if (!window) return o;
  WaitUntil(
      [&] {
        for (HWND box : MessageBoxesOf(o.tarvek.Pid())) {
          o.boxes.push_back(MessageBoxText(box));
          DismissMessageBox(box);
        }
        o.text = StaticText(window);
        if (o.seen.empty() || o.seen.back() != o.text) o.seen.push_back(o.text);
        return o.text == aWant || o.text == kComplete || o.text == kRestartNeeded || o.text == kFailed ||
               o.text == kNotFollowed;
      },
      kDeadline, 20);
  o.reached = o.text == aWant;
  return o;
}

// Closes Tarvek's window as a user does; Tarvek's exit code then.
uint32_t CloseAndExitCode(Outcome& o) {
  if (!o.tarvek.CloseWindow(kDeadline)) return 0xDEADDEAD;
  return o.tarvek.ExitCode();
}

std::string Seen(const Outcome& o) {
  std::string s;
  for (const String& t : o.seen) s += "[" + U8(t) + "] ";
  for (const String& b : o.boxes) s += "box: [" + U8(b) + "] ";
  return s;
}

// A UTF-16LE text file, such as NSIS writes, as lines.
std::vector<String> ReadUtf16Lines(const String& aPath) {
  std::string bytes = ReadFileBytes(aPath).value_or(std::string());
  String text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<Char>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  if (!text.empty() && text[0] == u'\xFEFF') text.erase(0, 1);
  std::vector<String> lines;
  for (size_t pos = 0, end; (end = text.find(u"\r\n", pos)) != String::npos; pos = end + 2)
    lines.push_back(text.substr(pos, end - pos));
  return lines;
}

// Whether a test package's payload.txt is in aFolder of the program files.
bool MsiPayloadInstalled(const String& aFolder) {
  for (const char16_t* variable : {u"ProgramFiles(x86)", u"ProgramFiles"})
    if (std::optional<String> dir = EnvironmentVariable(variable))
      if (FileExists(*dir + u"\\" + aFolder + u"\\payload.txt")) return true;
  return false;
}

// msiexec /x, quietly, with aProperties (Wine's msiexec removes from the
// folder they give, not from the one the package was installed into); its
// exit code.
uint32_t RemoveMsiPackage(const String& aPackage, const String& aProperties = String()) {
  ChildProcess remove = ChildProcess::Start(kMsiexec, u"/x " + Quoted(aPackage) + u" /qn" + aProperties);
  if (!remove.WaitExit(kDeadline)) return 0xDEADDEAD;
  return remove.ExitCode();
}

// The value of "key=value" among the lines; none when it is not there.
std::optional<String> Field(const std::vector<String>& aLines, const String& aKey) {
  for (const String& l : aLines)
    if (l.rfind(aKey + u"=", 0) == 0) return l.substr(aKey.size() + 1);
  return std::nullopt;
}

// aArguments, then aPrefix and aText as the words Tarvek's command line
// splits them into: an argument for each run between blanks, which Tarvek
// hands on bare, one blank apart.
std::vector<String> WithWords(std::vector<String> aArguments, const String& aPrefix, const String& aText) {
  String rest = aPrefix + aText;
  for (size_t blank; (blank = rest.find(u' ')) != String::npos; rest.erase(0, blank + 1))
    aArguments.push_back(rest.substr(0, blank));
  aArguments.push_back(rest);
  return aArguments;
}

bool HasLine(const std::vector<String>& aLines, const String& aLine) {
  for (const String& l : aLines)
    if (l == aLine) return true;
  return false;
}

}  // namespace

// NSIS reads its switches only bare: /S for a silent run, and /D=<folder>
// last, to the end of the line, blanks included.
TEST(RealSetups, NsisInstallerRunsSilentlyIntoTheFolderItIsGiven) {
  const String setup = BinPath(u"NsisTestSetup.exe");
  if (!FileExists(setup)) GTEST_SKIP() << "makensis was not found when the suite was built";
  const String folder = TempDir() + UniqueName(u"TarvekNsis");
  const String spaced = TempDir() + UniqueName(u"Tarvek NSIS");
  struct Case {
    const char* name;
    std::vector<String> arguments;  // as Tarvek's command line splits them
    String exitCode;                // the installer's, when not 0
    String want;
    String instdir;
    uint32_t tarvekExitCode;
  };
  // A folder with blanks is given as its words: Tarvek hands them on bare,
  // one blank apart, which is how NSIS reads the rest of the line.
  const std::vector<String> words = WithWords({u"/S"}, u"/D=", spaced);
  const std::vector<Case> cases = {
      {"silent, into a folder", {u"/S", u"/D=" + folder}, u"", kComplete, folder, 0},
      {"silent, into a folder with a blank", words, u"", kComplete, spaced, 0},
      {"silent, and the installer fails", {u"/S", u"/D=" + folder}, u"3", kFailed, folder, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const String log = UniqueTempPath(u"nsis");
    std::vector<std::pair<String, String>> environment = {{u"TARVEK_NSIS_LOG", log}};
    if (!k.exitCode.empty()) environment.emplace_back(u"TARVEK_NSIS_EXIT", k.exitCode);
    Outcome o = RunThroughTarvek(setup, k.arguments, k.want, environment);
    std::vector<String> lines = ReadUtf16Lines(log);
    EXPECT_EQ(Field(lines, u"silent"), String(u"1")) << "the installer did not run silently; its log: "
                                                     << U8(Field(lines, u"cmdline").value_or(u"(none)"));
    EXPECT_EQ(Field(lines, u"instdir"), k.instdir);
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_TRUE(o.boxes.empty()) << Seen(o);
    EXPECT_EQ(CloseAndExitCode(o), k.tarvekExitCode);
    DeleteFileIfAny(log);
  }
}

// NSIS reads an option of GetOptions (FileFunc.nsh) from its parameters up to
// the next " /": given as its words, a value with blanks arrives whole; given
// as one argument, which Tarvek quotes, the quote that opens it ends the
// option before it: that option's value runs on to the end of the line, and
// the quoted option is not found.
TEST(RealSetups, NsisInstallerReadsAnOptionWithBlanksGivenAsItsWords) {
  const String setup = BinPath(u"NsisTestSetup.exe");
  if (!FileExists(setup)) GTEST_SKIP() << "makensis was not found when the suite was built";
  TempFolder folder(u"Tarvek path with blanks");
  ASSERT_TRUE(folder.Made());
  const String logFile = folder.Path() + u"\\x.log";
  struct Case {
    const char* name;
    std::vector<String> arguments;
    bool arrives;
  };
  const std::vector<String> words = WithWords({u"/S", u"/MODE=quiet"}, u"/LOG=", logFile);
  const std::vector<Case> cases = {
      {"the option as its words", words, true},
      {"the option as one argument", {u"/S", u"/MODE=quiet", u"/LOG=" + logFile}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const String log = UniqueTempPath(u"nsis-options");
    Outcome o = RunThroughTarvek(setup, k.arguments, kComplete, {{u"TARVEK_NSIS_LOG", log}});
    std::vector<String> lines = ReadUtf16Lines(log);
    String cmdline = Field(lines, u"cmdline").value_or(u"(none)");
    EXPECT_TRUE(o.reached) << Seen(o);
    if (k.arrives) {
      EXPECT_EQ(Field(lines, u"mode"), String(u"quiet")) << U8(cmdline);
      EXPECT_EQ(Field(lines, u"logoption"), logFile) << U8(cmdline);
      EXPECT_TRUE(FileExists(logFile)) << "the setup made no file at the option's path";
    } else {
      EXPECT_EQ(Field(lines, u"mode"), u"quiet \"/LOG=" + logFile + u"\"") << U8(cmdline);
      EXPECT_EQ(Field(lines, u"logoption"), String()) << U8(cmdline);
      EXPECT_FALSE(FileExists(logFile)) << "the option arrived whole after all";
    }
    EXPECT_EQ(CloseAndExitCode(o), 0u);
    DeleteFileIfAny(log);
    DeleteFileIfAny(logFile);
  }
}

// An NSIS uninstaller copies itself into the temporary folder, starts the
// copy and returns at once, unless _?=<folder> stands last on its command line
// as bare words: then it runs where it is, and its end is the one that Tarvek
// waits for. A quoted _?= is no such word.
TEST(RealSetups, NsisUninstallerIsFollowedOnlyWithItsFolderAsBareWords) {
  const String installer = BinPath(u"NsisUninstallSetup.exe");
  if (!FileExists(installer)) GTEST_SKIP() << "makensis was not found when the suite was built";
  TempFolder folder(u"Tarvek NSIS uninstall");
  ASSERT_TRUE(folder.Made());
  ChildProcess install = ChildProcess::Start(installer, u"/S /D=" + folder.Path());
  ASSERT_TRUE(install.WaitExit(kDeadline));
  ASSERT_EQ(install.ExitCode(), 0u);
  const String uninstaller = folder.Path() + u"\\Uninstall.exe";
  ASSERT_TRUE(FileExists(uninstaller)) << "the installer wrote no uninstaller";
  struct Case {
    const char* name;
    std::vector<String> arguments;
    String want;
    uint32_t tarvekExitCode;
    bool inPlace;
  };
  const std::vector<String> words = WithWords({u"/S"}, u"_?=", folder.Path());
  const std::vector<Case> cases = {
      {"_?= as bare words", words, kFailed, 1, true},
      {"_?= as one argument, which Tarvek quotes", {u"/S", u"_?=" + folder.Path()}, kComplete, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const String log = UniqueTempPath(u"nsis-uninstall");
    // The uninstaller cannot finish before the gate is there: in place it is
    // open from the start, for the copy it opens once Tarvek has reported.
    const String gate = UniqueTempPath(u"nsis-gate");
    if (k.inPlace) {
      ASSERT_TRUE(WriteFileBytes(gate, "open", IfExists::Fail));
    }
    Outcome o = RunThroughTarvek(
        uninstaller, k.arguments, k.want,
        {{u"TARVEK_NSIS_LOG", log}, {u"TARVEK_NSIS_GATE", gate}, {u"TARVEK_NSIS_EXIT", u"7"}});
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_TRUE(o.boxes.empty()) << Seen(o);
    std::vector<String> lines = ReadUtf16Lines(log);
    if (k.inPlace) {
      EXPECT_TRUE(HasLine(lines, u"uninstalled")) << "Tarvek reported before the uninstaller had ended";
      EXPECT_EQ(Field(lines, u"exedir"), folder.Path());
    } else {
      EXPECT_FALSE(HasLine(lines, u"uninstalled")) << "the uninstaller did not return at once";
      EXPECT_TRUE(WriteFileBytes(gate, "open", IfExists::Fail));
      EXPECT_TRUE(WaitUntil([&] { return HasLine(ReadUtf16Lines(log), u"uninstalled"); }, kDeadline))
          << "the uninstaller's copy did not run to its end";
      lines = ReadUtf16Lines(log);
      EXPECT_NE(Field(lines, u"exedir"), folder.Path()) << "the uninstaller ran in place";
      EXPECT_EQ(StatusText(o.tarvek.Pid()).value_or(String()), kComplete)
          << "the copy's failure is never seen";
    }
    EXPECT_EQ(Field(lines, u"instdir"), folder.Path());
    EXPECT_EQ(CloseAndExitCode(o), k.tarvekExitCode);
    DeleteFileIfAny(log);
    DeleteFileIfAny(gate);
  }
}

// msiexec installs the package through the shell's association for .msi.
TEST(RealSetups, MsiPackageIsInstalledQuietlyByMsiexec) {
  const String package = BinPath(u"MsiTestSetup.msi");
  if (!FileExists(package)) GTEST_SKIP() << "wixl was not found when the suite was built";
  Outcome o = RunThroughTarvek(package, {u"/qn"}, kComplete);
  EXPECT_TRUE(o.reached) << Seen(o);
  EXPECT_TRUE(o.boxes.empty()) << Seen(o);
  EXPECT_TRUE(MsiPayloadInstalled(u"TarvekMsiTest")) << "the package's file is not installed";
  EXPECT_EQ(CloseAndExitCode(o), 0u);
  EXPECT_EQ(RemoveMsiPackage(package), 0u);
  EXPECT_FALSE(MsiPayloadInstalled(u"TarvekMsiTest")) << "msiexec /x left the package's file";
}

namespace {

// The major version of the Wine this runs under; 0 on Windows.
int WineMajorVersion() {
  using Version = const char*(__cdecl*)();
  auto version = reinterpret_cast<Version>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  return version ? atoi(version()) : 0;
}

}  // namespace

// msiexec takes a property as PROPERTY=value; /l*v writes its log. A value with
// a blank is where the msiexecs differ: Wine 8's reads the argument
// "PROPERTY=value", which Tarvek quotes, whole, and Wine 10's refuses that
// line (1639, invalid command line) and takes only PROPERTY="value", a quote
// inside an argument, which Tarvek cannot hand on. A batch file that writes
// the property so serves both. As words, the value ends at the first blank.
// A package given directly is started by the shell's association, which under
// Wine hands it none of Tarvek's arguments.
TEST(RealSetups, MsiexecGetsAPropertyWithABlankFromABatchFile) {
  const String package = BinPath(u"MsiTestSetup.msi");
  if (!FileExists(package)) GTEST_SKIP() << "wixl was not found when the suite was built";
  TempFolder parent(u"TarvekMsiProperty");
  ASSERT_TRUE(parent.Made());
  const String folder = parent.Path() + u"\\Program Files\\Velmora";
  const String property = u"INSTALLDIR=" + folder;
  // What msiexec /x needs to find the package's files in the folder again.
  const String removeProperty = u" INSTALLDIR=\"" + folder + u"\"";
  {
    SCOPED_TRACE("a batch file that writes the property for msiexec");
    const String msiLog = UniqueTempPath(u"msi-log");
    Outcome o = RunThroughTarvek(BinPath(u"MsiPropertySetup.cmd"), {package, folder, msiLog}, kComplete);
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_TRUE(o.boxes.empty()) << Seen(o);
    EXPECT_TRUE(FileExists(folder + u"\\payload.txt")) << "the package's file is not in " << U8(folder);
    EXPECT_TRUE(ReadFileBytes(msiLog).value_or(std::string()).size() > 0) << "msiexec wrote no log";
    EXPECT_EQ(CloseAndExitCode(o), 0u);
    EXPECT_EQ(RemoveMsiPackage(package, removeProperty), 0u);
    EXPECT_FALSE(FileExists(folder + u"\\payload.txt")) << "msiexec /x left the package's file";
    DeleteFileIfAny(msiLog);
  }
  {
    const bool readWhole = WineMajorVersion() == 8;
    SCOPED_TRACE(readWhole ? "msiexec as the setup, the property as one argument: read whole (Wine 8)"
                           : "msiexec as the setup, the property as one argument: refused (Wine 10)");
    const String msiLog = UniqueTempPath(u"msi-log");
    Outcome o = RunThroughTarvek(kMsiexec, {u"/i", package, u"/qn", u"/l*v", msiLog, property},
                                 readWhole ? kComplete : kFailed);
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_EQ(FileExists(folder + u"\\payload.txt"), readWhole) << U8(folder);
    EXPECT_EQ(CloseAndExitCode(o), readWhole ? 0u : 1u);
    if (readWhole) {
      EXPECT_EQ(RemoveMsiPackage(package, removeProperty), 0u);
    }
    EXPECT_FALSE(FileExists(folder + u"\\payload.txt")) << "msiexec /x left the package's file";
    DeleteFileIfAny(msiLog);
  }
  {
    SCOPED_TRACE("the property as its words");
    const String cut = parent.Path() + u"\\Program";
    Outcome o =
        RunThroughTarvek(kMsiexec, WithWords({u"/i", package, u"/qn"}, u"INSTALLDIR=", folder), kComplete);
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_FALSE(FileExists(folder + u"\\payload.txt")) << "the words made one value after all";
    EXPECT_TRUE(FileExists(cut + u"\\payload.txt")) << "the value did not end at the first blank";
    EXPECT_EQ(CloseAndExitCode(o), 0u);
    EXPECT_EQ(RemoveMsiPackage(package, u" INSTALLDIR=" + cut), 0u);
  }
  {
    SCOPED_TRACE("the package as the setup");
    Outcome o = RunThroughTarvek(package, {u"/qn", property}, kComplete);
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_FALSE(FileExists(folder + u"\\payload.txt")) << "the property arrived after all";
    EXPECT_TRUE(MsiPayloadInstalled(u"TarvekMsiTest")) << "the package is not in its own folder";
    EXPECT_EQ(CloseAndExitCode(o), 0u);
    EXPECT_EQ(RemoveMsiPackage(package), 0u);
  }
}

// A package that installed and needs a restart to finish makes msiexec return
// 3010 (ERROR_SUCCESS_REBOOT_REQUIRED), also when it is told not to restart:
// the update worked, and Tarvek says so, and hands the code on.
TEST(RealSetups, MsiPackageThatNeedsARestartIsReportedAsComplete) {
  const String package = BinPath(u"MsiRestartSetup.msi");
  if (!FileExists(package)) GTEST_SKIP() << "wixl was not found when the suite was built";
  struct Case {
    const char* name;
    std::vector<String> arguments;
  };
  const std::vector<Case> cases = {
      {"quietly", {u"/qn"}},
      {"quietly, told not to restart", {u"/qn", u"/norestart", u"REBOOT=ReallySuppress"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Outcome o = RunThroughTarvek(package, k.arguments, kRestartNeeded);
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_TRUE(o.boxes.empty()) << Seen(o);
    EXPECT_TRUE(MsiPayloadInstalled(u"TarvekMsiRestartTest")) << "the package's file is not installed";
    EXPECT_EQ(CloseAndExitCode(o), 3010u) << "msiexec's code, handed on";
    EXPECT_EQ(RemoveMsiPackage(package), 0u);
    EXPECT_FALSE(MsiPayloadInstalled(u"TarvekMsiRestartTest")) << "msiexec /x left the package's file";
  }
}

// cmd.exe reads & | < > ^ in a batch file's arguments as its own unless they
// stand in quotes: an argument holding them stays an argument.
TEST(RealSetups, BatchFileSetupGetsItsArgumentsAndRunsNothingElse) {
  const String log = UniqueTempPath(u"batch");
  const String injected = UniqueTempPath(u"injected");
  const String argument = u"a&echo.>" + injected;
  Outcome o = RunThroughTarvek(BinPath(u"BatchTestSetup.cmd"), {u"/S", argument}, kComplete,
                               {{u"TARVEK_BATCH_LOG", log}});
  EXPECT_TRUE(o.reached) << Seen(o);
  EXPECT_TRUE(WaitUntil([&] { return FileExists(log); }, kDeadline));
  EXPECT_FALSE(FileExists(injected)) << "cmd.exe ran a command out of an argument";
  String received = ReadTextFile(log);
  EXPECT_NE(received.find(Quoted(argument)), String::npos) << U8(received);
  EXPECT_EQ(CloseAndExitCode(o), 0u);
  DeleteFileIfAny(log);
  DeleteFileIfAny(injected);
}

// The shell starts a shortcut's target itself and gives no process back:
// Tarvek says the setup was started and claims no outcome, not even once the
// setup has failed.
TEST(RealSetups, ShortcutToASetupIsStartedButNotFollowed) {
  const String link = UniqueTempPath(u"setup") + u".lnk";
  const String log = UniqueTempPath(u"setup-log");
  const String endLog = UniqueTempPath(u"setup-end");
  ASSERT_TRUE(MakeShortcut(link, BinPath(u"FakeSetup.exe"),
                           u"--sleep 3000 --exit 5 --log " + log + u" --end-log " + endLog));
  Outcome o = RunThroughTarvek(link, {}, kNotFollowed);
  EXPECT_TRUE(o.reached) << Seen(o);
  EXPECT_TRUE(o.boxes.empty()) << Seen(o);
  EXPECT_TRUE(WaitUntil([&] { return ReadSetupEnd(endLog).has_value(); }, kDeadline))
      << "the shortcut's setup did not run to its end";
  EXPECT_EQ(ReadSetupStarts(log).size(), 1u) << "the setup was not started exactly once";
  Sleep(500);
  String after = StatusText(o.tarvek.Pid()).value_or(String());
  EXPECT_EQ(after, kNotFollowed) << "the text changed after the setup ended: " << U8(after);
  for (const String& t : o.seen)
    EXPECT_TRUE(t.empty() || t == u"Waiting..." || t == u"Updating Velmora..." || t == kNotFollowed)
        << "an outcome was claimed: " << Seen(o);
  EXPECT_EQ(CloseAndExitCode(o), 5u) << "the outcome is not known";
  DeleteFileIfAny(link);
  DeleteFileIfAny(log);
  DeleteFileIfAny(endLog);
}

// What Tarvek reports is the setup's exit code. A batch file hands on the
// code of its "exit /b"; regedit /s and rundll32's InstallHinfSection end with
// 0 whatever happens, even with no file to read, and reg import says when it
// failed.
TEST(RealSetups, OutcomeIsTheSetupsExitCode) {
  const String missing = TempDir() + UniqueName(u"TarvekMissing");
  const String system = u"C:\\windows\\system32\\";
  struct Case {
    const char* name;
    String setup;
    std::vector<String> arguments;
    std::vector<std::pair<String, String>> environment;
    String want;
    uint32_t tarvekExitCode;
  };
  const std::vector<Case> cases = {
      {"a batch file's exit /b 0",
       BinPath(u"BatchExitSetup.cmd"),
       {},
       {{u"TARVEK_BATCH_EXIT", u"0"}},
       kComplete,
       0},
      {"a batch file's exit /b 3",
       BinPath(u"BatchExitSetup.cmd"),
       {},
       {{u"TARVEK_BATCH_EXIT", u"3"}},
       kFailed,
       1},
      {"regedit /s of a missing file",
       u"C:\\windows\\regedit.exe",
       {u"/s", missing + u".reg"},
       {},
       kComplete,
       0},
      {"rundll32 setupapi,InstallHinfSection of a missing file",
       system + u"rundll32.exe",
       {u"setupapi,InstallHinfSection", u"DefaultInstall", u"128", missing + u".inf"},
       {},
       kComplete,
       0},
      {"reg import of a missing file", system + u"reg.exe", {u"import", missing + u".reg"}, {}, kFailed, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Outcome o = RunThroughTarvek(k.setup, k.arguments, k.want, k.environment);
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_TRUE(o.boxes.empty()) << Seen(o);
    EXPECT_EQ(CloseAndExitCode(o), k.tarvekExitCode);
  }
}

// A setup finds its own files by names relative to its folder, as when the
// user starts it from Explorer; Tarvek is started from another folder (the
// updated program's, say) and starts it in its own, in either mode.
TEST(RealSetups, BatchFileSetupRunsInItsOwnFolder) {
  const String setup = BinPath(u"BatchOwnFileSetup.cmd");
  const String read = u"[Beside the batch-file setup.]\r\n";
  TempFolder elsewhere(u"TarvekRealSetupCaller");
  ASSERT_TRUE(elsewhere.Made());
  {
    SCOPED_TRACE("wait mode");
    const String log = UniqueTempPath(u"batch-own-file");
    Outcome o = RunThroughTarvek(setup, {}, kComplete, {{u"TARVEK_BATCH_LOG", log}}, elsewhere.Path());
    EXPECT_TRUE(o.reached) << Seen(o);
    EXPECT_EQ(ReadTextFile(log), read);
    EXPECT_EQ(CloseAndExitCode(o), 0u);
    DeleteFileIfAny(log);
  }
  {
    SCOPED_TRACE("open mode");
    const String log = UniqueTempPath(u"batch-own-file");
    ChildProcess tarvek;
    {
      ScopedEnvironment environment({{u"TARVEK_BATCH_LOG", log}});
      ChildStart start;
      start.currentFolder = elsewhere.Path();
      tarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), TarvekTail(u"open", setup, {}),
                                   ChildLifetime::EndsWithOwner, start);
    }
    EXPECT_TRUE(tarvek.WaitExit(kDeadline)) << "Tarvek did not end after opening the setup";
    EXPECT_EQ(tarvek.ExitCode(), 0u);
    String got;
    EXPECT_TRUE(WaitUntil(
        [&] {
          got = ReadTextFile(log);
          return got.size() > 2 && got.substr(got.size() - 2) == u"\r\n";
        },
        kDeadline))
        << "the setup wrote nothing";
    EXPECT_EQ(got, read);
    DeleteFileIfAny(log);
  }
}
