// The whole job with real processes: Tarvek.exe waits for the updated
// program's mutex, then opens a program or runs a setup and reports the
// outcome. The helpers record what happened, with QueryPerformanceCounter
// stamps, so the order across processes can be checked.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "InHouse/Routines/WinPas.Windows.h"
#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Dde.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Parallel.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/UpdatedProgram.h"
#include "tests/support/Wait.h"

namespace {

constexpr uint32_t kDeadline = 30000;
// How long a settled state is watched for anything that should not follow.
// Two ticks of the broadcast timer.
constexpr uint32_t kSettleMs = 2500;
// Cases started at once; each is a handful of processes under one wineserver.
constexpr size_t kParallelCases = 8;

// Target::RelativeToCaller's ExeFilePath.
const String kRelativeSetup = u"setup\\FakeSetup.exe";

// The OS error a mutex name gets from the system; none when it is accepted.
std::optional<uint32_t> MutexNameError(const String& aName) {
  TKernelHandle h(CreateMutexW(nullptr, FALSE, WStr(aName)));
  DWORD code = GetLastError();
  if (h) return std::nullopt;
  return code;
}

enum class Holder { None, Closes, IgnoresThreeTimes, DiesHoldingIt, KilledHoldingIt, IgnoresUntilClosed };
enum class BadMutex { None, Backslash, HeldByEvent, TooLongForAMessageName, ReadAsANumber };
// What ExeFilePath names.
enum class Target {
  FakeSetup,
  Missing,
  LongPath,       // 300 characters, longer than any path the shell takes
  LongUrl,        // past the shell's URL limit
  NoAssociation,  // an existing document of a type nothing opens
  // FakeSetup.exe in a folder below Tarvek's current folder, which is the
  // caller's, named relative to it
  RelativeToCaller,
};
enum class CloseWhen { Never, Waiting, SetupRuns };
enum class Expect {
  Opened,    // the program is started once and Tarvek ends
  Complete,  // "Update complete."
  // "Update complete. A restart will finish it.", and the setup's exit code
  // (its --exit) as Tarvek's
  RestartNeeded,
  SetupFailed,   // "Setup failed."
  ShellError,    // an EWinErr text, and no box of the shell's; nothing started
  MutexRefused,  // the EOSError text of the mutex; nothing started
  Refused,       // the case's refusal text, no box; nothing started
  Closed,        // the user closed Tarvek (see CloseWhen)
};

// What a case gave Tarvek, for the text it expects.
struct Given {
  String mutexName, file, params;
  String folder;  // the working folder the setup or program is started in
};

// A setup starts in its own folder; where it is not there (or is no file),
// the shell's default is asked for.
String ExpectedFolder(const String& aFile) {
  DWORD attributes = GetFileAttributesW(WStr(aFile));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return NullStrMarker;
  return aFile.substr(0, aFile.find_last_of(u'\\'));
}

struct Case {
  const char* name;
  String command = u"wait";
  Holder holder = Holder::None;
  BadMutex badMutex = BadMutex::None;
  Target target = Target::FakeSetup;
  std::vector<String> setupOptions = {};  // FakeSetup's own options, one argument each
  std::vector<String> extra = {};         // more arguments for the started program
  bool logByEnvironment = false;          // no arguments at all: FakeSetup logs where the environment says
  bool listener = false;                  // a second window that only listens to the close message
  CloseWhen closeWhen = CloseWhen::Never;
  bool repostStart = false;  // the start message posted again, early, while waiting and after the outcome
  Expect expect = Expect::Complete;
  std::function<String(const Given&)> refusal = nullptr;  // the text of Expect::Refused
};

String HolderMode(Holder h) {
  switch (h) {
    case Holder::Closes:
      return u"close";
    case Holder::IgnoresThreeTimes:
      return u"skip:3";
    case Holder::DiesHoldingIt:
      return u"exit";
    case Holder::KilledHoldingIt:
      return u"kill";
    case Holder::IgnoresUntilClosed:
      return u"ignore";
    case Holder::None:
      break;
  }
  return String();
}

// Setting the environment for one child must not race another case's start.
std::mutex gEnvironmentLock;

// One row of the table, played through in phases. A phase that returns false
// has recorded why the case cannot go on.
class CaseRun {
 public:
  explicit CaseRun(const Case& aCase) : k(aCase) {}

  // Every fault found, as text; empty when the case passed.
  std::vector<std::string> Run() {
    try {
      Phases();
    } catch (const std::exception& e) {
      Fail(std::string("exception in the test: ") + e.what());
    }
    DeleteFileIfAny(fSetupLog);
    DeleteFileIfAny(fSetupEndLog);
    DeleteFileIfAny(fDocument);
    return fFaults;
  }

 private:
  const Case& k;
  std::vector<std::string> fFaults;
  String fSetupLog = UniqueTempPath(u"setup");
  String fSetupEndLog = UniqueTempPath(u"setup-end");
  String fDocument = UniqueTempPath(u"document") + u".tvknoassoc";
  // Tarvek's current folder, when the case names the setup relative to it.
  std::optional<TempFolder> fCallerFolder;
  // What Tarvek is given to wait for and broadcast.
  String fMutexName = UniqueName(u"TarvekWorkflowMutex");
  String fCloseName = UniqueName(u"TarvekWorkflowClose");
  std::unique_ptr<UpdatedProgram> fHolder, fListener;
  std::optional<NamedEvent> fNameTaker;  // an event that holds the mutex's name
  std::function<bool(const String&)> fIsOutcome;
  ChildProcess fTarvek;
  HWND fWindow = nullptr;
  bool fEnded = false;         // Tarvek ended while it was watched
  size_t fListenerAtEnd = 0;   // close messages the listener had when the watch ended
  std::vector<String> fTexts;  // each status text seen, in order, repeats folded
  std::vector<String> fBoxes;  // texts of the message boxes dismissed
  std::set<HWND> fDismissed;

  void Phases() {
    if (!PrepareOtherSide() || !ChooseOutcome() || !StartTarvek()) return;
    // In open mode with a free mutex Tarvek may be gone before its window is found.
    if (!fWindow) return CheckOpened();
    if (!WatchUntilOutcome()) return;
    CheckOutcome();
    CheckOtherSide();
    CloseAfterOutcome();
  }

  void Fail(const std::string& aWhat) { fFaults.push_back(aWhat); }
  bool Check(bool aOk, const std::string& aWhat) {
    if (!aOk) Fail(aWhat);
    return aOk;
  }

  String SetupPath() const {
    switch (k.target) {
      case Target::FakeSetup:
        break;
      case Target::Missing:
        return BinDir() + u"\\no such setup " + IntToStr(GetCurrentThreadId()) + u".exe";
      case Target::LongPath:
        return u"C:\\" + String(292, u'p') + u".exe";
      case Target::LongUrl:
        return u"http://example.invalid/" + String(2100, u'u');
      case Target::NoAssociation:
        return fDocument;
      case Target::RelativeToCaller:
        return kRelativeSetup;
    }
    return BinPath(u"FakeSetup.exe");
  }

  std::vector<String> ArgumentsForProgram() const {
    std::vector<String> args;
    if (!k.logByEnvironment) args = {u"--log", fSetupLog, u"--end-log", fSetupEndLog};
    args.insert(args.end(), k.setupOptions.begin(), k.setupOptions.end());
    args.insert(args.end(), k.extra.begin(), k.extra.end());
    return args;
  }

  // What Tarvek hands on: each argument followed by one space, in quotes only
  // when it is empty or holds a blank, a control character or one of & | < > ^.
  String ExpectedParams() const {
    String p;
    for (const String& a : ArgumentsForProgram()) {
      bool quote = a.empty() || std::any_of(a.begin(), a.end(), [](Char c) {
                     return c <= u' ' || String(u"&|<>^").find(c) != String::npos;
                   });
      p += (quote ? Quoted(a) : a) + u" ";
    }
    return p;
  }

  // ---- the phases ----

  // The other side first: the updated program owns its mutex before Tarvek
  // starts; a listener, a name the system refuses, a document nothing opens.
  bool PrepareOtherSide() {
    if (k.target == Target::RelativeToCaller) {
      fCallerFolder.emplace(u"TarvekWorkflowCaller");
      if (!Check(fCallerFolder->Made() &&
                     CreateDirectoryW(WStr(fCallerFolder->Path() + u"\\setup"), nullptr) &&
                     CopyFileW(WStr(BinPath(u"FakeSetup.exe")),
                               WStr(fCallerFolder->Path() + u"\\" + kRelativeSetup), TRUE),
                 "could not make the caller's folder"))
        return false;
    }
    if (k.holder != Holder::None) {
      fHolder = std::make_unique<UpdatedProgram>(HolderMode(k.holder));
      if (!Check(fHolder->WaitReady(kDeadline),
                 "the updated program did not get ready: " + U8(fHolder->NotReady())))
        return false;
      fMutexName = fHolder->MutexName();
      fCloseName = fHolder->CloseMessageName();
    }
    if (k.listener) {
      fListener = std::make_unique<UpdatedProgram>(u"ignore", fCloseName);
      if (!Check(fListener->WaitReady(kDeadline),
                 "the listener did not get ready: " + U8(fListener->NotReady())))
        return false;
    }
    if (k.badMutex == BadMutex::Backslash) {
      fMutexName = u"NoSuchFolder\\" + fMutexName;
    } else if (k.badMutex == BadMutex::TooLongForAMessageName) {
      fMutexName += String(300, u'n');
    } else if (k.badMutex == BadMutex::ReadAsANumber) {
      fMutexName = u"#49152";  // the message registration reads it as a number past the last atom
    } else if (k.badMutex == BadMutex::HeldByEvent) {
      fNameTaker.emplace(fMutexName);
      if (!Check(fNameTaker->Valid(), "could not create the event")) return false;
    }
    if (k.target == Target::NoAssociation)
      return Check(WriteFileBytes(fDocument, "", IfExists::Fail), "could not create the document");
    return true;
  }

  // Whether a status text is the case's outcome; false when the case cannot run.
  bool ChooseOutcome() {
    fIsOutcome = OutcomeTest();
    return Check(fIsOutcome != nullptr, "the system accepts the mutex name " + U8(fMutexName));
  }

  std::function<bool(const String&)> OutcomeTest() const {
    auto exactly = [](const String& want) { return [want](const String& t) { return t == want; }; };
    switch (k.expect) {
      case Expect::Complete:
        return exactly(kComplete);
      case Expect::RestartNeeded:
        return exactly(kRestartNeeded);
      case Expect::SetupFailed:
        return exactly(kFailed);
      case Expect::MutexRefused: {
        std::optional<uint32_t> code = MutexNameError(fMutexName);
        if (!code) return nullptr;
        return exactly(OSErrorMessage(*code));
      }
      case Expect::ShellError: {
        // The code is whatever last error the shell left (it
        // varies under Wine), so it is read back from the text, and the whole
        // text must then be the EWinErr message for it.
        String tail;
        if (k.command != u"wait")
          tail = u"open, " + SetupPath() + u", " + ExpectedParams() + u", " + ExpectedFolder(SetupPath());
        return [tail](const String& t) {
          size_t at = t.rfind(u" (0x");
          if (at == String::npos) return false;
          uint32_t code = static_cast<uint32_t>(std::wcstoul(WStr(t.substr(at + 4)), nullptr, 16));
          return code != 0 && t == EWinErr(code, tail).Message();
        };
      }
      case Expect::Refused:
        return exactly(k.refusal({fMutexName, SetupPath(), ExpectedParams(), ExpectedFolder(SetupPath())}));
      case Expect::Opened:
      case Expect::Closed:
        break;
    }
    return [](const String&) { return false; };
  }

  // Tarvek with the case's command line, and its window. True with no window
  // only when it opened the program and ended before its window was found.
  bool StartTarvek() {
    String tail = k.command + u" " + fMutexName + u" " + fCloseName + u" " + Quoted(SetupPath());
    for (const String& a : ArgumentsForProgram()) tail += u" " + OnCommandLine(a);
    ChildStart start;
    if (fCallerFolder) start.currentFolder = fCallerFolder->Path();
    if (k.logByEnvironment) {
      std::lock_guard<std::mutex> lock(gEnvironmentLock);
      SetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", WStr(fSetupLog));
      fTarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), tail, ChildLifetime::EndsWithOwner, start);
      SetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", nullptr);
    } else {
      fTarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), tail, ChildLifetime::EndsWithOwner, start);
    }
    if (!Check(fTarvek.Pid() != 0, U8(fTarvek.StartFailure()))) return false;
    fWindow = FindTopLevelWindow(fTarvek.Pid(), L"TfrmMain", kDeadline);
    if (!fWindow && !fTarvek.Running() && k.expect == Expect::Opened) return true;
    return Check(fWindow != nullptr, "no window");
  }

  // Follows the status text until the case's outcome shows or Tarvek ends,
  // closing the window or posting the start message again where the case says.
  bool WatchUntilOutcome() {
    if (k.repostStart) RepostStart(3);  // right behind Tarvek's own post
    bool closed = false, repostedWhileWaiting = false;
    const bool waitsForExit = k.expect == Expect::Opened || k.expect == Expect::Closed;
    ULONGLONG start = GetTickCount64();
    for (;;) {
      if (!fTarvek.Running()) {
        fEnded = true;
        break;
      }
      DismissBoxes();
      Observe();
      if (!waitsForExit && fIsOutcome(fTexts.back())) break;
      // A final text that is not this case's outcome: report it at once.
      if (fTexts.back() == kComplete || fTexts.back() == kRestartNeeded || fTexts.back() == kFailed) {
        Fail("ended with the wrong outcome; seen: " + Seen());
        return false;
      }
      if (k.repostStart && !repostedWhileWaiting && fTexts.back() == kWaiting) {
        RepostStart(3);
        repostedWhileWaiting = true;
      }
      if (!closed && k.closeWhen == CloseWhen::Waiting && fTexts.back() == kWaiting) {
        PostCloseMessage(fWindow);
        closed = true;
      }
      if (!closed && k.closeWhen == CloseWhen::SetupRuns && fTexts.back() == kUpdating &&
          !ReadSetupStarts(fSetupLog).empty()) {
        PostCloseMessage(fWindow);
        closed = true;
      }
      if (GetTickCount64() - start > kDeadline) {
        Fail("no outcome within the deadline; seen: " + Seen());
        return false;
      }
      Sleep(5);
    }
    if (fListener) fListenerAtEnd = fListener->Log().closes.size();
    return true;
  }

  void CheckOutcome() {
    switch (k.expect) {
      case Expect::Opened:
        Check(fEnded, "Tarvek did not end");
        CheckOpened();
        break;
      case Expect::Closed:
        CheckClosed();
        break;
      default:
        CheckFinalText();
        break;
    }
  }

  // The updated program was asked to close and did; a listener hears nothing
  // once the wait is over.
  void CheckOtherSide() {
    CheckHolder();
    if (fListener) {
      Sleep(kSettleMs);
      size_t after = fListener->Log().closes.size();
      Check(after == fListenerAtEnd, "close messages went on after the wait had ended: " +
                                         std::to_string(fListenerAtEnd) + " then " + std::to_string(after));
    }
  }

  // The outcome stays until the user closes the window, and then Tarvek ends
  // with the outcome's exit code.
  void CloseAfterOutcome() {
    if (k.expect == Expect::Opened || k.expect == Expect::Closed) return;
    PostCloseMessage(fWindow);
    if (!Check(fTarvek.WaitExit(kDeadline),
               "Tarvek did not end when its window was closed after the outcome"))
      return;
    CheckExitCode(k.expect == Expect::Complete        ? 0
                  : k.expect == Expect::RestartNeeded ? SetupExitCode()
                  : k.expect == Expect::SetupFailed   ? 1
                                                      : 2);
  }

  // The exit code the case gives FakeSetup.
  uint32_t SetupExitCode() const {
    auto at = std::find(k.setupOptions.begin(), k.setupOptions.end(), u"--exit");
    if (at == k.setupOptions.end() || at + 1 == k.setupOptions.end()) return 0;
    return static_cast<uint32_t>(std::wcstoul(WStr(*(at + 1)), nullptr, 0));
  }

  void CheckExitCode(uint32_t aWant) {
    Check(fTarvek.ExitCode() == aWant, "exit code " + std::to_string(fTarvek.ExitCode()) + ", not " +
                                           std::to_string(aWant) + "; seen: " + Seen());
  }

  // ---- what the phases use ----

  void DismissBoxes() {
    for (HWND box : MessageBoxesOf(fTarvek.Pid())) {
      if (!fDismissed.insert(box).second) continue;
      fBoxes.push_back(MessageBoxText(box));
      DismissMessageBox(box);
    }
  }

  // Any process can post Tarvek's private start message to its window.
  void RepostStart(int aTimes) {
    for (int i = 0; i < aTimes; ++i) PostMessageW(fWindow, WM_APP + 1, 0, 0);
  }

  void Observe() {
    String text = StaticText(fWindow);
    if (fTexts.empty() || fTexts.back() != text) fTexts.push_back(text);
  }

  std::string Seen() const {
    std::string s;
    for (const String& t : fTexts) s += "[" + U8(t) + "] ";
    if (!fBoxes.empty()) s += "boxes:";
    for (const String& b : fBoxes) s += " [" + U8(b) + "]";
    return s;
  }

  // Texts allowed on the way to an outcome.
  void CheckTextsOnTheWay(const std::vector<String>& aAllowed) {
    for (const String& t : fTexts)
      if (std::find(aAllowed.begin(), aAllowed.end(), t) == aAllowed.end())
        Fail("unexpected status text [" + U8(t) + "]; seen: " + Seen());
  }

  void CheckOpened() {
    Check(fTarvek.WaitExit(kDeadline), "Tarvek did not end after opening the program");
    CheckExitCode(0);
    Check(fBoxes.empty(), "a message box appeared: " + Seen());
    CheckTextsOnTheWay({String(), kWaiting});
    if (!Check(WaitUntil([&] { return !ReadSetupStarts(fSetupLog).empty(); }, kDeadline),
               "the program was not started"))
      return;
    CheckStartedOnce();
  }

  void CheckFinalText() {
    Check(!fEnded, "Tarvek ended; seen: " + Seen());
    const String final = fTexts.back();
    if (k.repostStart) RepostStart(3);
    Sleep(kSettleMs);
    Check(fTarvek.Running(), "the window did not stay open after the outcome");
    Check(StaticText(fWindow) == final, "the outcome text changed to [" + U8(StaticText(fWindow)) + "]");
    Check(std::find(fTexts.begin(), fTexts.end(), kComplete) == fTexts.end() || final == kComplete,
          "success was reported on the way: " + Seen());
    const bool setupRuns =
        k.expect == Expect::Complete || k.expect == Expect::RestartNeeded || k.expect == Expect::SetupFailed;
    if (setupRuns) {
      CheckTextsOnTheWay({String(), kWaiting, kUpdating, final});
      // The setup sleeps when the case says so, long enough to be seen running.
      if (std::find(k.setupOptions.begin(), k.setupOptions.end(), u"--sleep") != k.setupOptions.end())
        Check(std::find(fTexts.begin(), fTexts.end(), kUpdating) != fTexts.end(),
              "\"Updating Velmora...\" was not shown; seen: " + Seen());
      Check(fBoxes.empty(), "a message box appeared: " + Seen());
      CheckStartedOnce();
      if (!k.logByEnvironment) Check(ReadSetupEnd(fSetupEndLog).has_value(), "the setup did not end");
    } else {
      CheckTextsOnTheWay({String(), kWaiting, kUpdating, final});
      Check(ReadSetupStarts(fSetupLog).empty(), "something was started");
      // The shell is asked for no box of its own: Tarvek's text tells.
      Check(fBoxes.empty(), "a message box appeared: " + Seen());
    }
  }

  void CheckClosed() {
    Check(fEnded, "Tarvek did not end when its window was closed");
    // Nothing was started yet, or the setup's outcome is not known.
    CheckExitCode(k.closeWhen == CloseWhen::Waiting ? 4 : 5);
    if (k.closeWhen == CloseWhen::Waiting) {
      // Let the updated program go now: a Tarvek still waiting would start something.
      if (fHolder) {
        HWND w = FindTopLevelWindow(fHolder->Process().Pid(), L"UpdatedProgram", kDeadline);
        if (w) PostCloseMessage(w);
        Check(fHolder->Process().WaitExit(kDeadline), "the updated program did not end");
      }
      Sleep(kSettleMs);
      Check(ReadSetupStarts(fSetupLog).empty(), "something was started after the window was closed");
    } else {
      Check(!ReadSetupEnd(fSetupEndLog).has_value(), "the setup had ended before Tarvek did");
      Check(WaitUntil([&] { return ReadSetupEnd(fSetupEndLog).has_value(); }, kDeadline),
            "the setup did not run on to its end");
      CheckStartedOnce();
    }
  }

  // One start, with the expected command line, after the mutex was let go.
  void CheckStartedOnce() {
    // Tarvek has ended by now; a second start it made would have been logged.
    if (k.expect == Expect::Opened) Sleep(kSettleMs);
    std::vector<SetupRun> runs = ReadSetupStarts(fSetupLog);
    if (!Check(runs.size() == 1, "the program was started " + std::to_string(runs.size()) + " times")) return;
    const String& line = runs[0].commandLine;
    std::vector<String> argv = runs[0].Arguments();
    std::vector<String> want = ArgumentsForProgram();
    want.insert(want.begin(), SetupPath());
    // A path relative to the caller reaches the program as given or as the
    // file found for it.
    if (fCallerFolder && !argv.empty() && argv[0] == fCallerFolder->Path() + u"\\" + kRelativeSetup)
      want[0] = argv[0];
    Check(argv == want, "the program's arguments differ: " + U8(line));
    Check(runs[0].runtimeArguments == want, "the arguments its C run-time split differ: " + U8(line));
    String params = runs[0].Parameters();
    if (want.size() == 1)
      Check(params.find_first_not_of(u' ') == String::npos, "parameters where none were given: " + U8(line));
    else
      Check(params == ExpectedParams(), "the parameter text differs: [" + U8(params) + "]");
    if (fHolder)
      Check(fHolder->Log().releaseQpc != 0 && runs[0].qpc > fHolder->Log().releaseQpc,
            "the program started before the updated program had let the mutex go");
  }

  void CheckHolder() {
    if (!fHolder || k.closeWhen == CloseWhen::Waiting) return;
    Check(fHolder->Process().WaitExit(kDeadline), "the updated program did not end");
    UpdatedProgramLog log = fHolder->Log();
    Check(!log.closes.empty(), "the updated program received no close message");
    for (const auto& c : log.closes)
      Check(c.wParam == 0 && c.lParam == 0, "a close message with non-zero parameters");
    if (k.holder == Holder::IgnoresThreeTimes) {
      // Three seconds of close messages ignored: the broadcast had to go on
      // until the fourth one ended it.
      Check(log.closes.size() == 4,
            "the updated program received " + std::to_string(log.closes.size()) + " close messages, not 4");
      Check(log.exited, "the updated program did not end on a close message");
    }
  }
};

// The rows whose name holds TARVEK_CASE, or all rows when it is not set (see
// the comment at the table).
std::vector<const Case*> ChosenCases(const std::vector<Case>& aTable) {
  std::optional<String> part = EnvironmentVariable(u"TARVEK_CASE");
  std::vector<const Case*> chosen;
  for (const Case& c : aTable)
    if (!part || Utf8ToString(c.name).find(*part) != String::npos) chosen.push_back(&c);
  return chosen;
}

void RunCases(const std::vector<Case>& aTable) {
  std::vector<const Case*> cases = ChosenCases(aTable);
  if (cases.size() < aTable.size())
    for (const Case* c : cases) std::printf("chosen by TARVEK_CASE: %s\n", c->name);
  if (cases.empty()) {
    ADD_FAILURE() << "no case's name holds TARVEK_CASE=\""
                  << U8(EnvironmentVariable(u"TARVEK_CASE").value_or(String())) << "\"";
    return;
  }
  std::vector<std::vector<std::string>> faults(cases.size());
  ForEachInParallel(cases.size(), kParallelCases, [&](size_t i) { faults[i] = CaseRun(*cases[i]).Run(); });
  for (size_t i = 0; i < cases.size(); ++i)
    for (const std::string& f : faults[i]) ADD_FAILURE() << cases[i]->name << ": " << f;
}

}  // namespace

// One table, its rows run in parallel. One row alone, or a few: TARVEK_CASE
// set to a part of their names, for example
//   TARVEK_CASE="dies holding" ctest --test-dir build/windows -R e2e.Workflow --output-on-failure
// (GTEST_FILTER=Workflow.From* leaves out the other test of the suite as well).
TEST(Workflow, FromTheCommandLineToTheOutcome) {
  const std::vector<String> slow = {u"--sleep", u"1500"};
  // Refused before the shell sees them, with the long part shortened.
  auto tooLongFile = [](const Given& g) {
    return EWinErr(ERROR_FILENAME_EXCED_RANGE,
                   u"open, " + ShortenedForMessage(g.file) + u", " + g.params + u", " + g.folder)
        .Message();
  };
  auto tooLongParams = [](const Given& g) {
    return EWinErr(ERROR_FILENAME_EXCED_RANGE,
                   u"open, " + g.file + u", " + ShortenedForMessage(g.params) + u", " + g.folder)
        .Message();
  };
  auto registrationRefused = [](const Given& g) {
    return EWinErr(ERROR_INVALID_PARAMETER,
                   u"registering the window message \"" + ShortenedForMessage(g.mutexName) + u"\"")
        .Message();
  };
  // 22,000 characters on Tarvek's own command line, 44,000 once handed on:
  // each "&" goes in quotes.
  const std::vector<String> manyArguments(11000, u"&");
  RunCases({
      {.name = "open mode, mutex free", .command = u"open", .expect = Expect::Opened},
      {.name = "wait mode, mutex free", .setupOptions = slow, .expect = Expect::Complete},
      {.name = "updated program closes, then the setup runs", .holder = Holder::Closes, .setupOptions = slow},
      {.name = "updated program closes, then the program opens",
       .command = u"open",
       .holder = Holder::Closes,
       .expect = Expect::Opened},
      {.name = "updated program dies holding the mutex",
       .holder = Holder::DiesHoldingIt,
       .setupOptions = slow},
      {.name = "updated program is killed holding the mutex",
       .command = u"open",
       .holder = Holder::KilledHoldingIt,
       .expect = Expect::Opened},
      {.name = "close message ignored three times (3 s)",
       .holder = Holder::IgnoresThreeTimes,
       .setupOptions = slow,
       .listener = true},
      {.name = "setup exit code 0", .setupOptions = {u"--exit", u"0"}},
      {.name = "setup exit code 1", .setupOptions = {u"--exit", u"1"}, .expect = Expect::SetupFailed},
      {.name = "setup exit code 0xFFFFFFFF",
       .setupOptions = {u"--exit", u"0xFFFFFFFF", u"--sleep", u"1500"},
       .listener = true,
       .expect = Expect::SetupFailed},
      // 3010 and 1641 are msiexec's: installed, and a restart will finish
      // it, or has been started; their neighbours are failures.
      {.name = "setup exit code 3010, a restart is needed",
       .setupOptions = {u"--exit", u"3010"},
       .expect = Expect::RestartNeeded},
      {.name = "setup exit code 1641, the setup started a restart",
       .setupOptions = {u"--exit", u"1641"},
       .expect = Expect::RestartNeeded},
      {.name = "setup exit code 3011", .setupOptions = {u"--exit", u"3011"}, .expect = Expect::SetupFailed},
      {.name = "setup exit code 1640", .setupOptions = {u"--exit", u"1640"}, .expect = Expect::SetupFailed},
      {.name = "wait mode, setup missing", .target = Target::Missing, .expect = Expect::ShellError},
      {.name = "wait mode, a document nothing opens",
       .target = Target::NoAssociation,
       .expect = Expect::Refused,
       .refusal = [](const Given&) { return EWinErr(ERROR_NO_ASSOCIATION, String()).Message(); }},
      {.name = "open mode, file missing",
       .command = u"open",
       .target = Target::Missing,
       .extra = {u"two words", u"x"},
       .expect = Expect::ShellError},
      {.name = "wait mode, setup named relative to the caller's folder", .target = Target::RelativeToCaller},
      {.name = "open mode, program named relative to the caller's folder",
       .command = u"open",
       .target = Target::RelativeToCaller,
       .expect = Expect::Opened},
      {.name = "\"Wait\" is open mode", .command = u"Wait", .expect = Expect::Opened},
      {.name = "\"WAIT\" is open mode",
       .command = u"WAIT",
       .holder = Holder::Closes,
       .expect = Expect::Opened},
      {.name = "extra arguments with spaces, open mode",
       .command = u"open",
       .extra = {u"two words", u"C:\\Program Files\\Velmora", u"/S"},
       .expect = Expect::Opened},
      {.name = "extra arguments with spaces, wait mode", .extra = {u"two words", u"/S"}},
      {.name = "installer switches and a folder ending in a backslash, wait mode",
       .extra = {u"/S", u"C:\\Folder\\", u"two words", u"a&b", u"/D=C:\\Dir"}},
      {.name = "installer switches and a folder ending in a backslash, open mode",
       .command = u"open",
       .extra = {u"/S", u"C:\\Folder\\", u"/D=C:\\Dir"},
       .expect = Expect::Opened},
      {.name = "no extra arguments, open mode",
       .command = u"open",
       .logByEnvironment = true,
       .expect = Expect::Opened},
      {.name = "no extra arguments, wait mode", .logByEnvironment = true},
      {.name = "mutex name with a backslash",
       .badMutex = BadMutex::Backslash,
       .listener = true,
       .expect = Expect::MutexRefused},
      {.name = "mutex name held by an event, open mode",
       .command = u"open",
       .badMutex = BadMutex::HeldByEvent,
       .expect = Expect::MutexRefused},
      {.name = "closed while waiting, wait mode",
       .holder = Holder::IgnoresUntilClosed,
       .closeWhen = CloseWhen::Waiting,
       .expect = Expect::Closed},
      {.name = "closed while waiting, open mode",
       .command = u"open",
       .holder = Holder::IgnoresUntilClosed,
       .closeWhen = CloseWhen::Waiting,
       .expect = Expect::Closed},
      {.name = "closed while the setup runs",
       .setupOptions = {u"--sleep", u"5000"},
       .closeWhen = CloseWhen::SetupRuns,
       .expect = Expect::Closed},
      {.name = "start message posted again, mutex free",
       .setupOptions = slow,
       .repostStart = true,
       .expect = Expect::Complete},
      {.name = "start message posted again while the updated program runs",
       .holder = Holder::IgnoresThreeTimes,
       .repostStart = true,
       .expect = Expect::Complete},
      {.name = "wait mode, path too long for the shell",
       .target = Target::LongPath,
       .expect = Expect::Refused,
       .refusal = tooLongFile},
      {.name = "open mode, path too long for the shell",
       .command = u"open",
       .target = Target::LongPath,
       .expect = Expect::Refused,
       .refusal = tooLongFile},
      {.name = "open mode, URL too long for the shell",
       .command = u"open",
       .target = Target::LongUrl,
       .expect = Expect::Refused,
       .refusal = tooLongFile},
      {.name = "wait mode, arguments do not fit a command line",
       .extra = manyArguments,
       .expect = Expect::Refused,
       .refusal = tooLongParams},
      {.name = "open mode, arguments do not fit a command line",
       .command = u"open",
       .extra = manyArguments,
       .expect = Expect::Refused,
       .refusal = tooLongParams},
      {.name = "open mode, a document nothing opens",
       .command = u"open",
       .target = Target::NoAssociation,
       .expect = Expect::Refused,
       .refusal =
           [](const Given& g) {
             return EWinErr(ERROR_NO_ASSOCIATION, u"open, " + g.file + u", " + g.params + u", " + g.folder)
                 .Message();
           }},
      {.name = "mutex name too long for a message name",
       .badMutex = BadMutex::TooLongForAMessageName,
       .expect = Expect::Refused,
       .refusal = registrationRefused},
      {.name = "mutex name that a message name reads as a number",
       .badMutex = BadMutex::ReadAsANumber,
       .expect = Expect::Refused,
       .refusal = registrationRefused},
  });
}

// The shell serves the setup request through a running DDE server and starts
// no process: Tarvek says the setup was started and claims no outcome.
TEST(Workflow, ShellServesTheSetupWithoutANewProcess) {
  String stem = UniqueName(u"tvk");
  stem.erase(std::remove(stem.begin(), stem.end(), u'-'), stem.end());
  String extension = u"." + stem;
  String fallbackLog = UniqueTempPath(u"dde-fallback");
  DdeFileType type(extension, u"TarvekTestDde" + stem, fallbackLog);
  ASSERT_TRUE(type.Ok());
  DdeOpenServer server(u"TarvekTestDde" + stem, kDeadline);
  ASSERT_TRUE(server.Registered());

  String document = UniqueTempPath(u"document") + extension;
  ASSERT_TRUE(WriteFileBytes(document, "", IfExists::Fail));

  ChildProcess tarvek = ChildProcess::Start(
      BinPath(u"Tarvek.exe"), u"wait " + UniqueName(u"TarvekWorkflowMutex") + u" * " + Quoted(document));
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  String last;
  EXPECT_TRUE(WaitForStaticText(window, kNotFollowed, kDeadline, &last)) << U8(last);
  EXPECT_GE(DdeOpenServer::Executes(), 1) << "the request did not reach the DDE server";
  EXPECT_FALSE(FileExists(fallbackLog)) << "the shell started a process after all";
  for (HWND box : MessageBoxesOf(tarvek.Pid())) {
    ADD_FAILURE() << "a message box: " << U8(MessageBoxText(box));
    DismissMessageBox(box);
  }
  EXPECT_TRUE(tarvek.Running());
  PostCloseMessage(window);
  EXPECT_TRUE(tarvek.WaitExit(kDeadline));
  EXPECT_EQ(tarvek.ExitCode(), 5u) << "the outcome is not known";
  DeleteFileIfAny(document);
  DeleteFileIfAny(fallbackLog);
}

// Tarvek is started from the updated program's folder, as its current one, and
// that folder is what the setup replaces or removes. Once Tarvek has read its
// command line it holds no such folder: the folder can be removed while
// Tarvek waits (a folder that a process has as its current one cannot).
TEST(Workflow, HoldsNotTheCallersFolderWhileItWaits) {
  UpdatedProgram updated(u"ignore");
  ASSERT_TRUE(updated.WaitReady());
  TempFolder caller(u"TarvekWorkflowCaller");
  ASSERT_TRUE(caller.Made());
  ChildStart start;
  start.currentFolder = caller.Path();
  ChildProcess tarvek = ChildProcess::Start(
      BinPath(u"Tarvek.exe"), u"wait " + updated.MutexName() + u" * " + Quoted(BinPath(u"FakeSetup.exe")),
      ChildLifetime::EndsWithOwner, start);
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  String last;
  ASSERT_TRUE(WaitForStaticText(window, kWaiting, kDeadline, &last)) << U8(last);
  DWORD error = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (RemoveDirectoryW(WStr(caller.Path()))) return true;
        error = GetLastError();
        return false;
      },
      5000))
      << "the caller's folder is still in use (error " << error << ")";
  EXPECT_TRUE(tarvek.Running());
  EXPECT_EQ(StaticText(window), kWaiting);
  PostCloseMessage(window);
  EXPECT_TRUE(tarvek.WaitExit(kDeadline));
  EXPECT_EQ(tarvek.ExitCode(), 4u);
}
