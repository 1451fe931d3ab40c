#pragma once
// The main form: one line of large status text in a borderless window, and
// the once-a-second close broadcast while the workflow waits.
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Rtl/Callables.h"
#include "Platform/Rtl/String.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Rtl/Timer.h"
#include "Platform/Win/Forms.h"

class TOperationAnnonymousThread;
class TfrmMain;

// The private start message; only FormShow posts it.
constexpr UINT WM_EXECUTE = WM_APP + 1;
// Posted when the system says the end of the session was cancelled: what was
// held back then runs from the message loop.
constexpr UINT WM_RESUME = WM_APP + 2;

// The run state of one execution, shared by MsgExecute and the workflow's closures.
struct TExecuteState {
  String lCommand;
  TOperationAnnonymousThread* lOperation1 = nullptr;
  TfrmMain* Self = nullptr;  // not owned
  TOperationAnnonymousThread* lOperation2 = nullptr;
  String lParams;
  String lExeFilePath;
  String lMutexName;
  // The folder the setup or program starts in: its own, as a double click in
  // Explorer gives it; the marker for the shell's default where it has none.
  String lWorkingFolder;
};
using TExecuteStateRef = std::shared_ptr<TExecuteState>;

// Starts operation 1 of the wait-then-launch workflow over the run state.
void StartWorkflow(const TExecuteStateRef& aState);
// Waits for the mutex again, on a new operation 1: the mutex was won while
// the session might end, and the program may have taken it back since.
void WaitAgain(const TExecuteStateRef& aState);

// Recipients of every close broadcast; the system may write back into it, and
// the next broadcast passes what it wrote.
extern DWORD CloseBroadcastRecipients;

// How the job ended, as the process's exit code tells a script that started
// Tarvek and waited for it.
enum TExitCode : uint32_t {
  ecDone = 0,            // "Update complete.", or the program was opened
  ecSetupFailed = 1,     // "Setup failed."
  ecFailed = 2,          // any other failure was shown
  ecUsage = 3,           // the usage text was shown
  ecNothingStarted = 4,  // closed or ended before anything was started
  ecOutcomeUnknown = 5,  // closed while the setup ran, or its end cannot be followed
  // The setup succeeded and a restart finishes it: the system's own codes,
  // handed on as they came, as deployment tools count them a success.
  ecRestartStarted = 1641,   // ERROR_SUCCESS_REBOOT_INITIATED
  ecRestartRequired = 3010,  // ERROR_SUCCESS_REBOOT_REQUIRED
};

// Where the job stands. It is changed in one place (TfrmMain::SetPhase), and
// the answer to the session's question, the reason given for keeping the
// session, the close broadcast and the exit code all follow from it.
enum TJobPhase : uint8_t {
  jpIdle,       // the window is up; the command line is not read yet
  jpUsage,      // the usage text shows
  jpWaiting,    // waiting for the mutex; the close message goes out
  jpPutOff,     // Tarvek let the session end: nothing starts until it goes on
  jpStarting,   // the shell is being asked to start the setup or open the program
  jpSetupRuns,  // the setup runs
  jpOutcome,    // the outcome shows (in open mode: the program was opened)
};

// The setup ended with an exit code that is a failure; aMessage is "Setup
// failed." in the user's language.
class ESetupFailed : public Exception {
 public:
  explicit ESetupFailed(const String& aMessage) : Exception(aMessage) {}
};

class TfrmMain : public TForm {
 public:
  explicit TfrmMain(TComponent* aOwner);

  TLabel* zMessage;
  TPanel* zPanel;
  TTimer* zBroadcastClose;
  // Ends a put-off that nothing follows.
  TTimer* zPutOff;
  uint32_t fCloseMessage = 0;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void zBroadcastCloseTimer(TObject* Sender);
  void zPutOffTimer(TObject* Sender);
  void MsgExecute(TMessage& Message);
  void MsgQueryEndSession(TMessage& Message);
  void MsgEndSession(TMessage& Message);
  void MsgResume(TMessage& Message);

  TJobPhase Phase() const { return fPhase; }
  // What the process's exit code says now.
  uint32_t ExitCode() const;

  // The workflow's steps; each changes the phase, and shows aText.
  void WaitingStarted(const String& aText);
  // Once Tarvek has let the session end, it starts nothing: aStep runs when
  // the session goes on. False when the caller may go on now.
  bool PutOffWhileSessionMayEnd(TProc<> aStep);
  // From just before the shell is asked until the setup's outcome shows, or
  // the shell has opened the program: the session is not let end.
  void Starting(const String& aText);
  // The setup runs; aEnded, asked on this thread when the session may end,
  // takes the outcome at once if the setup has already ended.
  void SetupRuns(std::function<bool()> aEnded);
  // The outcome shows with its exit code; the last word on the job. A later
  // report of the same setup changes nothing.
  void ShowOutcome(const String& aText, uint32_t aExitCode);
  // Open mode: the shell has opened the program; the text stays.
  void Opened();

 private:
  void SetPhase(TJobPhase aPhase, const String& aText);
  void SetPhase(TJobPhase aPhase);
  // Out of the put-off: back to waiting.
  void GoOn();
  void RunDeferred();

  // Any process can post the start message; only the first one runs.
  bool fExecuted = false;
  TJobPhase fPhase = jpIdle;
  bool fHoldsSession = false;            // the reason to keep the session is given
  uint32_t fOutcome = ecNothingStarted;  // the exit code of the outcome shown
  // The system asked whether the session may end, and has not said since
  // whether it ends: only then is its end believed.
  bool fAsked = false;
  TProc<> fDeferred;
  std::function<bool()> fSetupEnded;
};

// Registered window messages lie from 0xC000 to 0xFFFF. RegisterWindowMessageW
// reads a name like "#16" as the number itself, which would be a system
// message (16 is WM_CLOSE) posted to every application.
constexpr bool IsRegisteredMessage(uint32_t aId) { return aId >= 0xC000 && aId <= 0xFFFF; }

extern TfrmMain* frmMain;
