// The end of the session, as the system announces it to Tarvek's window from
// another process: first WM_QUERYENDSESSION (may the session end?), then
// WM_ENDSESSION (it ends, or the end was cancelled). Nothing is started into
// an ending session, a running setup keeps it from ending, the exit code says
// where the job stood, and only what the system sends counts.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <dde.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
// A put-off ends by itself within about 35 s, then the start follows.
constexpr uint32_t kPutOffDeadline = 60000;
// Long enough for a start that should not happen to be logged.
constexpr uint32_t kSettleMs = 2500;
// A mutex won while the session may end stays unused at least this long:
// were it used, the start would come within a poll or two (100 ms each).
constexpr uint32_t kHeldBackMs = 1000;
constexpr size_t kParallelCases = 6;

// Where the job stands when the system asks.
enum class Phase {
  Waiting,
  SetupRuns,
  // The setup's process has ended and the question comes at once, before
  // Tarvek's poll (every 100 ms) can have seen the end.
  SetupJustEnded,
  AfterOutcome,
  // Open mode: the shell's call is inside a DDE conversation whose server
  // holds its answer.
  ShellCallRuns,
};
// How a message reaches Tarvek: sent, as the system sends it; posted, as any
// program can; or not at all.
enum class Delivery { Sent, Posted, None };
// What the system says after its question.
enum class Then {
  Nothing,  // the question alone, as when another program refused the end
  Ends,     // WM_ENDSESSION TRUE: the session ends
  Cancels,  // WM_ENDSESSION FALSE: the end was cancelled
};
// When the updated program lets its mutex go, while Tarvek waits.
enum class Release { BeforeTheAnswer, BetweenQuestionAndEnd, AfterTheEnd };

struct Case {
  const char* name;
  String command = u"wait";
  Phase phase = Phase::Waiting;
  Delivery question = Delivery::Sent;
  Then then = Then::Nothing;
  Delivery end = Delivery::Sent;  // how the WM_ENDSESSION of `then` comes
  Release release = Release::AfterTheEnd;
  // Once Tarvek's wait has won the mutex and left it abandoned, a new copy of
  // the program takes it, before the end; it lets go only when closed.
  bool newCopy = false;
  bool setupFails = false;
  bool answer = true;        // Tarvek's answer to a sent question
  String textAtAnswer = {};  // the window's text the moment the answer is in; not checked when empty
  bool starts = false;       // the setup or program is started at last
  // The question put the job off: the start comes kHeldBackMs or more after
  // the mutex was let go.
  bool putOff = false;
  String finalText = {};  // what the window shows at the end; empty when Tarvek ended
  uint32_t exitCode = 0;
  int runs = 1;  // a row that plays a race is run this many times
};

LRESULT SendAsTheSystem(HWND aWindow, UINT aMsg, WPARAM aWParam, bool* aAnswered = nullptr) {
  DWORD_PTR result = 0;
  LRESULT ok = SendMessageTimeoutW(aWindow, aMsg, aWParam, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result);
  if (aAnswered) *aAnswered = ok != 0;
  return static_cast<LRESULT>(result);
}

// Sends as the system does, waiting for the answer, while Tarvek's thread is
// inside the shell's DDE conversation. Wine's DDE client waits there for
// posted messages only, and takes the sent ones waiting for it when a posted
// DDE message wakes it (as a conversation's traffic does); one posted to
// Tarvek's own window, which ignores it, wakes it without touching the
// conversation. The wake-ups come from a thread of their own, as the sender
// waits.
LRESULT SendIntoTheShellsCall(HWND aWindow, UINT aMsg, WPARAM aWParam, const ChildProcess& aTarvek,
                              bool* aAnswered = nullptr) {
  std::atomic<bool> answered{false};
  std::thread waker([&] {
    WaitUntil(
        [&] {
          if (answered || !aTarvek.Running()) return true;
          PostMessageW(aWindow, WM_DDE_INITIATE, 0, 0);
          return false;
        },
        10000, 20);
  });
  DWORD_PTR result = 0;
  const bool ok =
      SendMessageTimeoutW(aWindow, aMsg, aWParam, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result) != 0;
  answered = true;
  waker.join();
  if (aAnswered) *aAnswered = ok;
  return static_cast<LRESULT>(result);
}

// A sent message is taken before the posted ones; its answer comes once the
// window's thread is back in its message loop. A few round trips give the
// posted message queued before them its turn.
void PostAsAnyone(HWND aWindow, UINT aMsg, WPARAM aWParam) {
  PostMessageW(aWindow, aMsg, aWParam, ENDSESSION_LOGOFF);
  for (int i = 0; i < 3; ++i) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(aWindow, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
  }
}

// The reason the system shows for aWindow, on a system that keeps such
// reasons and lets them be read (Wine 8 and Wine 10 keep none:
// ShutdownBlockReasonCreate fails with error 120); none elsewhere.
std::optional<String> BlockReason(HWND aWindow) {
  using QueryFn = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(user32 ? GetProcAddress(user32, "ShutdownBlockReasonQuery") : nullptr));
  if (!query) return std::nullopt;
  wchar_t buffer[256] = {};
  DWORD size = 256;
  if (!query(aWindow, buffer, &size)) return String();
  return FromWStr(buffer);
}

int64_t QpcNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

int64_t QpcPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// The FakeSetup.exe that aParent started, while it runs; empty when there is none.
ChildProcess SetupProcessOf(uint32_t aParent) {
  for (uint32_t pid : ChildProcessIds(aParent)) {
    ChildProcess p = ChildProcess::Open(pid);
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (p && QueryFullProcessImageNameW(static_cast<HANDLE>(p.Handle()), 0, image, &size)) {
      String path = FromWStr(image);
      const String name = u"\\FakeSetup.exe";
      if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
        return p;
    }
  }
  return {};
}

void CloseProgram(UpdatedProgram& aProgram) {
  if (HWND w = FindTopLevelWindow(aProgram.Process().Pid(), L"UpdatedProgram", kDeadline))
    PostCloseMessage(w);
}

class SessionRun {
 public:
  explicit SessionRun(const Case& aCase) : k(aCase) {}

  std::vector<std::string> Run() {
    try {
      Play();
    } catch (const std::exception& e) {
      Fail(std::string("exception in the test: ") + e.what());
    }
    DeleteFileIfAny(fLog);
    DeleteFileIfAny(fEndLog);
    if (!fDocument.empty()) DeleteFileIfAny(fDocument);
    return fFaults;
  }

 private:
  // A start stamped before `qpc` is a fault, told as `what`.
  struct NoStartBefore {
    int64_t qpc = 0;
    std::string what;
  };

  const Case& k;
  std::vector<std::string> fFaults;
  String fLog = UniqueTempPath(u"session-setup");
  String fEndLog = UniqueTempPath(u"session-setup-end");
  NamedEvent fSetupMayEnd{UniqueName(u"TarvekSessionSetupEnds")};
  UpdatedProgram fHolder{u"ignore"};
  std::optional<UpdatedProgram> fNewCopy;
  std::optional<DdeFileType> fDdeType;
  std::optional<DdeOpenServer> fDdeServer;
  String fDocument;
  ChildProcess fTarvek;
  HWND fWindow = nullptr;
  bool fReleased = false;
  std::optional<NoStartBefore> fNoStartBefore;

  void Fail(const std::string& aWhat) { fFaults.push_back(aWhat); }
  bool Check(bool aOk, const std::string& aWhat) {
    if (!aOk) Fail(aWhat);
    return aOk;
  }

  // The setup's runs, or the requests that reached the DDE server and the
  // processes the shell started when none answered.
  size_t Starts() const {
    size_t n = ReadSetupStarts(fLog).size();
    if (fDdeServer) n += static_cast<size_t>(fDdeServer->OwnExecutes());
    return n;
  }
  bool Started() const { return Starts() > 0; }
  String Text() const { return StaticText(fWindow); }

  void ReleaseTheMutex() {
    if (fReleased) return;
    fReleased = true;
    CloseProgram(fHolder);
    Check(fHolder.Process().WaitExit(kDeadline), "the updated program did not end");
  }

  // A file type whose "open" the shell hands to a DDE server of this run,
  // which holds its answer; the shell's fallback process logs as the setup does.
  bool MakeDdeDocument() {
    String stem = UniqueName(u"tvk");
    stem.erase(std::remove(stem.begin(), stem.end(), u'-'), stem.end());
    const String service = u"TarvekSessionDde" + stem;
    fDdeType.emplace(u"." + stem, service, fLog);
    fDdeServer.emplace(service, kDeadline, DdeAnswer::WhenLetGo);
    fDocument = UniqueTempPath(u"session-document") + u"." + stem;
    return Check(fDdeType->Ok(), "the DDE file type was not registered") &&
           Check(fDdeServer->Registered(), "the DDE server was not registered") &&
           Check(WriteFileBytes(fDocument, "", IfExists::Fail), "the document was not written");
  }

  bool Start() {
    if (!Check(fHolder.WaitReady(kDeadline),
               "the updated program did not get ready: " + U8(fHolder.NotReady())))
      return false;
    String target;
    if (k.phase == Phase::ShellCallRuns) {
      if (!MakeDdeDocument()) return false;
      target = Quoted(fDocument);
    } else {
      target = Quoted(BinPath(u"FakeSetup.exe")) + u" --log " + fLog + u" --end-log " + fEndLog +
               u" --sleep " + (k.phase == Phase::SetupRuns ? u"4000" : u"0") + u" --exit " +
               (k.setupFails ? u"1" : u"0");
      if (k.phase == Phase::SetupJustEnded) target += u" --wait-for " + fSetupMayEnd.Name();
    }
    fTarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), k.command + u" " + fHolder.MutexName() + u" " +
                                                              fHolder.CloseMessageName() + u" " + target);
    fWindow = FindTopLevelWindow(fTarvek.Pid(), L"TfrmMain", kDeadline);
    if (!Check(fWindow != nullptr, "no window")) return false;
    return Check(WaitForStaticText(fWindow, kWaiting, kDeadline), "no \"Waiting...\"");
  }

  bool SetupSeenRunning() {
    return Check(WaitUntil([&] { return Started() && Text() == kUpdating; }, kDeadline),
                 "the setup was not seen running; text [" + U8(Text()) + "]");
  }

  // Lets the setup end and waits until its process has gone.
  bool EndTheSetup() {
    if (!SetupSeenRunning()) return false;
    ChildProcess setup;
    if (!Check(WaitUntil(
                   [&] {
                     setup = SetupProcessOf(fTarvek.Pid());
                     return static_cast<bool>(setup);
                   },
                   kDeadline),
               "the setup's process was not found"))
      return false;
    fSetupMayEnd.Set();
    return Check(setup.WaitExit(kDeadline), "the setup did not end");
  }

  // Brings the job to the case's phase.
  bool Reach() {
    if (k.phase == Phase::Waiting) {
      if (k.release == Release::BeforeTheAnswer) ReleaseTheMutex();
      return true;
    }
    ReleaseTheMutex();
    switch (k.phase) {
      case Phase::SetupRuns:
        return SetupSeenRunning();
      case Phase::SetupJustEnded:
        return EndTheSetup();
      case Phase::ShellCallRuns:
        return Check(WaitUntil([&] { return fDdeServer->OwnExecutes() > 0; }, kDeadline),
                     "the shell's request did not reach the DDE server; text [" + U8(Text()) + "]");
      default:
        break;
    }
    const String outcome = k.setupFails ? kFailed : kComplete;
    return Check(WaitForStaticText(fWindow, outcome, kDeadline), "no outcome; text [" + U8(Text()) + "]");
  }

  LRESULT Send(UINT aMsg, WPARAM aWParam, bool* aAnswered = nullptr) {
    if (k.phase == Phase::ShellCallRuns)
      return SendIntoTheShellsCall(fWindow, aMsg, aWParam, fTarvek, aAnswered);
    return SendAsTheSystem(fWindow, aMsg, aWParam, aAnswered);
  }

  void Ask() {
    if (k.question == Delivery::None) return;
    if (k.question == Delivery::Posted) {
      PostAsAnyone(fWindow, WM_QUERYENDSESSION, 0);
      return;
    }
    bool answered = false;
    LRESULT answer = Send(WM_QUERYENDSESSION, 0, &answered);
    const String textAtAnswer = Text();
    Check(answered, "no answer to WM_QUERYENDSESSION");
    Check((answer != 0) == k.answer, std::string("answered ") + (answer ? "TRUE" : "FALSE"));
    if (!k.textAtAnswer.empty())
      Check(textAtAnswer == k.textAtAnswer, "when it answered, the window showed [" + U8(textAtAnswer) + "]");
    std::optional<String> reason = BlockReason(fWindow);
    if (reason && k.phase != Phase::ShellCallRuns)
      Check(*reason == (k.phase == Phase::SetupRuns ? kUpdating : String()),
            "the reason shown for keeping the session is [" + U8(*reason) + "]");
  }

  void Tell() {
    if (k.then == Then::Nothing) return;
    const WPARAM ends = k.then == Then::Ends ? TRUE : FALSE;
    if (k.end == Delivery::Posted)
      PostAsAnyone(fWindow, WM_ENDSESSION, ends);
    else
      Send(WM_ENDSESSION, ends);
  }

  // The first copy has let go; Tarvek's wait wins the mutex, and a new copy
  // gets it once that thread has ended, abandoned.
  // The session is asked again while the copy starts (which can take longer
  // than a put-off lasts on a busy machine): each question puts the job off
  // anew, as a session that is still ending would.
  bool TakeTheMutexWithANewCopy() {
    fNewCopy.emplace(u"ignore", fHolder);
    const ULONGLONG start = GetTickCount64();
    bool ready = false;
    while (!(ready = fNewCopy->WaitReady(500)) && fNewCopy->Process().Running() &&
           GetTickCount64() - start < kDeadline)
      Send(WM_QUERYENDSESSION, 0);
    if (!Check(ready, "the new copy did not get the mutex: " + U8(fNewCopy->NotReady()))) return false;
    return Check(fNewCopy->Log().abandoned,
                 "the new copy got the mutex, but not abandoned: Tarvek's wait had not won it");
  }

  // After the cancel: Tarvek waits for the new copy as for the first.
  void WaitBesideTheNewCopy() {
    const size_t closes = fNewCopy->Log().closes.size();
    Sleep(kSettleMs);
    Check(!Started(), "started while the new copy held the mutex");
    Check(Text() == kWaiting, "while the new copy held the mutex the window showed [" + U8(Text()) + "]");
    Check(fNewCopy->WaitForCloses(closes + 1, kDeadline), "no close message reached the new copy");
    CloseProgram(*fNewCopy);
    Check(fNewCopy->Process().WaitExit(kDeadline), "the new copy did not end");
    fNoStartBefore = NoStartBefore{fNewCopy->Log().releaseQpc, "while the new copy held the mutex"};
  }

  void CheckWhenItStarted() {
    const int64_t released = fHolder.Log().releaseQpc;
    if (k.putOff)
      fNoStartBefore = NoStartBefore{released + QpcPerSecond() * kHeldBackMs / 1000, "without being put off"};
    if (!fNoStartBefore) return;
    for (const SetupRun& run : ReadSetupStarts(fLog))
      Check(run.qpc >= fNoStartBefore->qpc, "started " + fNoStartBefore->what + ": " +
                                                std::to_string((run.qpc - released) * 1000 / QpcPerSecond()) +
                                                " ms after the mutex was let go");
  }

  void Play() {
    if (!Start() || !Reach()) return;
    const bool startedBefore = Started();
    Ask();

    if (k.phase == Phase::Waiting && k.release == Release::BetweenQuestionAndEnd) {
      ReleaseTheMutex();
      if (k.newCopy) {
        if (!TakeTheMutexWithANewCopy()) return;
      } else {
        Sleep(kHeldBackMs);
      }
      Check(!Started(), "started while the session was ending");
      if (k.then == Then::Cancels) fNoStartBefore = NoStartBefore{QpcNow(), "before the end was cancelled"};
    }
    Tell();
    if (k.then == Then::Ends && k.finalText.empty())
      Check(fTarvek.WaitExit(kDeadline), "Tarvek did not end with the session");
    if (k.phase == Phase::Waiting && k.release == Release::AfterTheEnd) ReleaseTheMutex();
    if (k.newCopy) WaitBesideTheNewCopy();
    if (fDdeServer && fTarvek.Running()) fDdeServer->LetGo();

    if (k.starts && !startedBefore)
      Check(WaitUntil([&] { return Started(); }, k.putOff ? kPutOffDeadline : kDeadline),
            "nothing was started");
    bool reached = true;
    if (k.finalText.empty()) {
      Check(fTarvek.WaitExit(kDeadline), "Tarvek did not end");
    } else if (!(reached = WaitForStaticText(fWindow, k.finalText, kDeadline))) {
      Fail(fTarvek.Running() ? "the window shows [" + U8(Text()) + "], not [" + U8(k.finalText) + "]"
                             : "Tarvek ended (exit code " + std::to_string(fTarvek.ExitCode()) +
                                   ") instead of going on to [" + U8(k.finalText) + "]");
    }
    Sleep(kSettleMs);
    if (!k.starts) Check(!Started(), "something was started into an ending session");
    if (k.starts && Started()) Check(Starts() == 1, "started more than once");
    CheckWhenItStarted();
    if (!k.finalText.empty() && fTarvek.Running()) {
      if (reached) Check(Text() == k.finalText, "the window did not stay with its text");
      PostCloseMessage(fWindow);
      Check(fTarvek.WaitExit(kDeadline), "Tarvek did not end when its window was closed");
    }
    Check(fTarvek.ExitCode() == k.exitCode,
          "exit code " + std::to_string(fTarvek.ExitCode()) + ", not " + std::to_string(k.exitCode));
    // A setup that was running goes on to its own end, whatever became of Tarvek.
    if (k.phase == Phase::SetupRuns)
      Check(WaitUntil([&] { return ReadSetupEnd(fEndLog).has_value(); }, kDeadline),
            "the setup did not run to its end");
  }
};

// Each row as often as it asks, the runs side by side.
void RunCases(const std::vector<Case>& aCases) {
  struct Round {
    const Case* row;
    int run;
  };
  std::vector<Round> rounds;
  for (const Case& c : aCases)
    for (int run = 1; run <= c.runs; ++run) rounds.push_back({&c, run});
  std::vector<std::vector<std::string>> faults(rounds.size());
  ForEachInParallel(rounds.size(), kParallelCases,
                    [&](size_t i) { faults[i] = SessionRun(*rounds[i].row).Run(); });
  for (size_t i = 0; i < rounds.size(); ++i)
    for (const std::string& f : faults[i])
      ADD_FAILURE() << rounds[i].row->name
                    << (rounds[i].row->runs > 1 ? " (run " + std::to_string(rounds[i].run) + ")" : "") << ": "
                    << f;
}

}  // namespace

TEST(SessionEnd, EachPhaseAnswersAndEndsAsItMust) {
  RunCases({
      // Waiting: the session may end, but nothing is started into it. A
      // question that nothing follows puts the job off, and the put-off ends.
      {.name = "waiting, the question alone, the mutex let go after",
       .then = Then::Nothing,
       .starts = true,
       .putOff = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "waiting, the session ends", .then = Then::Ends, .exitCode = 4},
      {.name = "waiting, the mutex let go, then the session ends",
       .then = Then::Ends,
       .release = Release::BetweenQuestionAndEnd,
       .exitCode = 4},
      {.name = "waiting, the mutex let go, then the end is cancelled",
       .then = Then::Cancels,
       .release = Release::BetweenQuestionAndEnd,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "waiting, the end is cancelled, the mutex let go after",
       .then = Then::Cancels,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      // The setup waits for the mutex again once the end is cancelled.
      {.name = "waiting, the mutex let go and taken by a new copy, then the end is cancelled",
       .then = Then::Cancels,
       .release = Release::BetweenQuestionAndEnd,
       .newCopy = true,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "open mode, waiting, the mutex let go, then the session ends",
       .command = u"open",
       .then = Then::Ends,
       .release = Release::BetweenQuestionAndEnd,
       .exitCode = 4},
      {.name = "open mode, waiting, the mutex let go, then the end is cancelled",
       .command = u"open",
       .then = Then::Cancels,
       .release = Release::BetweenQuestionAndEnd,
       .starts = true,
       .exitCode = 0},
      // The setup runs: the session may not end, and the outcome is not claimed.
      {.name = "the setup runs, the question alone",
       .phase = Phase::SetupRuns,
       .answer = false,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "the setup runs, the session ends anyway",
       .phase = Phase::SetupRuns,
       .then = Then::Ends,
       .answer = false,
       .starts = true,
       .exitCode = 5},
      {.name = "the setup runs, the end is cancelled",
       .phase = Phase::SetupRuns,
       .then = Then::Cancels,
       .answer = false,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      // The setup has just ended (a setup that asks for a restart as its last
      // act): its outcome is taken at the question, not lost.
      {.name = "the setup has just ended, the session ends",
       .phase = Phase::SetupJustEnded,
       .then = Then::Ends,
       .textAtAnswer = kComplete,
       .starts = true,
       .exitCode = 0,
       .runs = 4},
      {.name = "a failed setup has just ended, the session ends",
       .phase = Phase::SetupJustEnded,
       .then = Then::Ends,
       .setupFails = true,
       .textAtAnswer = kFailed,
       .starts = true,
       .exitCode = 1,
       .runs = 2},
      // After the outcome: the session may end, and the outcome's code stays.
      {.name = "after the outcome, the question alone",
       .phase = Phase::AfterOutcome,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "after the outcome, the session ends",
       .phase = Phase::AfterOutcome,
       .then = Then::Ends,
       .starts = true,
       .exitCode = 0},
      {.name = "after a failed setup, the session ends",
       .phase = Phase::AfterOutcome,
       .then = Then::Ends,
       .setupFails = true,
       .starts = true,
       .exitCode = 1},
      {.name = "after the outcome, the end is cancelled",
       .phase = Phase::AfterOutcome,
       .then = Then::Cancels,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
  });
}

// Any program can post any message to Tarvek's window; the system sends its
// own, and sends the end only after its question. Anything else changes nothing.
TEST(SessionEnd, OnlyTheSystemsMessagesCount) {
  RunCases({
      {.name = "waiting, a posted question, the mutex let go after",
       .question = Delivery::Posted,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "waiting, a posted question, then a sent end",
       .question = Delivery::Posted,
       .then = Then::Ends,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "waiting, a sent end with no question before",
       .question = Delivery::None,
       .then = Then::Ends,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "the setup runs, a posted end",
       .phase = Phase::SetupRuns,
       .question = Delivery::None,
       .then = Then::Ends,
       .end = Delivery::Posted,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "the setup runs, the question, then a posted end",
       .phase = Phase::SetupRuns,
       .then = Then::Ends,
       .end = Delivery::Posted,
       .answer = false,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
      {.name = "the setup runs, a sent end with no question before",
       .phase = Phase::SetupRuns,
       .question = Delivery::None,
       .then = Then::Ends,
       .starts = true,
       .finalText = kComplete,
       .exitCode = 0},
  });
}

// In open mode the shell's call is the start: a shell that runs a modal loop
// inside it (here a DDE conversation) lets the session's messages in there.
TEST(SessionEnd, TheShellsCallCountsAsStarting) {
  RunCases({
      {.name = "open mode, inside the shell's call, the session ends anyway",
       .command = u"open",
       .phase = Phase::ShellCallRuns,
       .then = Then::Ends,
       .answer = false,
       .starts = true,
       .exitCode = 5},
      {.name = "open mode, inside the shell's call, the question alone",
       .command = u"open",
       .phase = Phase::ShellCallRuns,
       .answer = false,
       .starts = true,
       .exitCode = 0},
  });
}
