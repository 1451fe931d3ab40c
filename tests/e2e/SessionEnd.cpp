// The end of the session, as the system announces it to Tarvek's window from
// another process: first WM_QUERYENDSESSION (may the session end?), then
// WM_ENDSESSION (it ends, or the end was cancelled). Nothing is started into
// an ending session, a running setup keeps it from ending, and the exit code
// says where the job stood.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Parallel.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/UpdatedProgram.h"
#include "tests/support/Wait.h"

namespace {

constexpr uint32_t kDeadline = 30000;
// Long enough for a start that should not happen to be logged.
constexpr uint32_t kSettleMs = 2500;
constexpr size_t kParallelCases = 6;
const String kWaiting = u"Waiting...";
const String kUpdating = u"Updating Velmora...";
const String kComplete = u"Update complete.";
const String kFailed = u"Setup failed.";

std::string U8(const String& s) { return StringToUtf8(s); }

// Where the job stands when the system asks.
enum class Phase { Waiting, SetupRuns, AfterOutcome };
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
  Then then = Then::Nothing;
  Release release = Release::AfterTheEnd;
  bool setupFails = false;
  bool answer = true;     // Tarvek's answer to the question
  bool starts = false;    // the setup or program is started at last
  String finalText = {};  // what the window shows at the end; empty when Tarvek ended
  uint32_t exitCode = 0;
};

LRESULT SendAsTheSystem(HWND aWindow, UINT aMsg, WPARAM aWParam, bool* aAnswered = nullptr) {
  DWORD_PTR result = 0;
  LRESULT ok = SendMessageTimeoutW(aWindow, aMsg, aWParam, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result);
  if (aAnswered) *aAnswered = ok != 0;
  return static_cast<LRESULT>(result);
}

// The reason the system shows for aWindow, on a system that keeps such
// reasons and lets them be read (Wine 8 keeps none); none elsewhere.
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
    return fFaults;
  }

 private:
  const Case& k;
  std::vector<std::string> fFaults;
  String fLog = UniqueTempPath(u"session-setup");
  String fEndLog = UniqueTempPath(u"session-setup-end");
  UpdatedProgram fHolder{u"ignore"};
  ChildProcess fTarvek;
  HWND fWindow = nullptr;
  bool fReleased = false;

  void Fail(const std::string& aWhat) { fFaults.push_back(aWhat); }
  bool Check(bool aOk, const std::string& aWhat) {
    if (!aOk) Fail(aWhat);
    return aOk;
  }

  bool Started() const { return !ReadSetupStarts(fLog).empty(); }
  String Text() const { return StaticText(fWindow); }

  void ReleaseTheMutex() {
    if (fReleased) return;
    fReleased = true;
    HWND w = FindTopLevelWindow(fHolder.Process().Pid(), L"UpdatedProgram", kDeadline);
    if (w) PostCloseMessage(w);
    Check(fHolder.Process().WaitExit(kDeadline), "the updated program did not end");
  }

  bool Start() {
    if (!Check(fHolder.WaitReady(kDeadline), "the updated program did not get ready")) return false;
    String tail = k.command + u" " + fHolder.MutexName() + u" * " + Quoted(BinPath(u"FakeSetup.exe")) +
                  u" --log " + fLog + u" --end-log " + fEndLog + u" --sleep " +
                  (k.phase == Phase::SetupRuns ? u"4000" : u"0") + u" --exit " + (k.setupFails ? u"1" : u"0");
    fTarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"), tail);
    fWindow = FindTopLevelWindow(fTarvek.Pid(), L"TfrmMain", kDeadline);
    if (!Check(fWindow != nullptr, "no window")) return false;
    return Check(WaitForStaticText(fWindow, kWaiting, kDeadline), "no \"Waiting...\"");
  }

  // Brings the job to the case's phase.
  bool Reach() {
    if (k.phase == Phase::Waiting) {
      if (k.release == Release::BeforeTheAnswer) ReleaseTheMutex();
      return true;
    }
    ReleaseTheMutex();
    if (k.phase == Phase::SetupRuns)
      return Check(WaitUntil([&] { return Started() && Text() == kUpdating; }, kDeadline),
                   "the setup was not seen running; text [" + U8(Text()) + "]");
    const String outcome = k.setupFails ? kFailed : kComplete;
    return Check(WaitForStaticText(fWindow, outcome, kDeadline), "no outcome; text [" + U8(Text()) + "]");
  }

  void Play() {
    if (!Start() || !Reach()) return;
    const bool startedBefore = Started();
    bool answered = false;
    LRESULT answer = SendAsTheSystem(fWindow, WM_QUERYENDSESSION, 0, &answered);
    Check(answered, "no answer to WM_QUERYENDSESSION");
    Check((answer != 0) == k.answer, std::string("answered ") + (answer ? "TRUE" : "FALSE"));
    if (std::optional<String> reason = BlockReason(fWindow))
      Check(*reason == (k.phase == Phase::SetupRuns ? kUpdating : String()),
            "the reason shown for keeping the session is [" + U8(*reason) + "]");

    if (k.phase == Phase::Waiting && k.release == Release::BetweenQuestionAndEnd) {
      ReleaseTheMutex();
      Sleep(kSettleMs);
      Check(!Started(), "started while the session was ending");
    }
    if (k.then == Then::Ends) {
      SendAsTheSystem(fWindow, WM_ENDSESSION, TRUE);
      Check(fTarvek.WaitExit(kDeadline), "Tarvek did not end with the session");
    } else if (k.then == Then::Cancels) {
      SendAsTheSystem(fWindow, WM_ENDSESSION, FALSE);
    }
    if (k.phase == Phase::Waiting && k.release == Release::AfterTheEnd) ReleaseTheMutex();

    if (k.starts && !startedBefore)
      Check(WaitUntil([&] { return Started(); }, kDeadline), "nothing was started");
    if (k.finalText.empty()) {
      Check(fTarvek.WaitExit(kDeadline), "Tarvek did not end");
    } else {
      Check(WaitForStaticText(fWindow, k.finalText, kDeadline),
            "the window shows [" + U8(Text()) + "], not [" + U8(k.finalText) + "]");
    }
    Sleep(kSettleMs);
    if (!k.starts) Check(!Started(), "something was started into an ending session");
    if (k.starts) Check(ReadSetupStarts(fLog).size() == 1, "not started exactly once");
    if (!k.finalText.empty()) {
      Check(fTarvek.Running() && Text() == k.finalText, "the window did not stay with its text");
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

void RunCases(const std::vector<Case>& aCases) {
  std::vector<std::vector<std::string>> faults(aCases.size());
  ForEachInParallel(aCases.size(), kParallelCases,
                    [&](size_t i) { faults[i] = SessionRun(aCases[i]).Run(); });
  for (size_t i = 0; i < aCases.size(); ++i)
    for (const std::string& f : faults[i]) ADD_FAILURE() << aCases[i].name << ": " << f;
}

}  // namespace

TEST(SessionEnd, EachPhaseAnswersAndEndsAsItMust) {
  RunCases({
      // Waiting: the session may end, but nothing is started into it.
      {.name = "waiting, the question alone, the mutex let go after",
       .then = Then::Nothing,
       .finalText = kWaiting,
       .exitCode = 4},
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
