#pragma once
// The main form: one line of large status text in a borderless window, and
// the once-a-second close broadcast while the workflow waits.
#include <cstdint>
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
};
using TExecuteStateRef = std::shared_ptr<TExecuteState>;

// Starts operation 1 of the wait-then-launch workflow over the run state.
void StartWorkflow(const TExecuteStateRef& aState);

// Recipients of every close broadcast; the system may write back into it, and
// the next broadcast passes what it wrote.
extern DWORD CloseBroadcastRecipients;

// How the job ended, as the process's exit code tells a script that started
// Tarvek and waited for it.
enum TExitCode : int {
  ecDone = 0,            // "Update complete.", or the program was opened
  ecSetupFailed = 1,     // "Setup failed."
  ecFailed = 2,          // any other failure was shown
  ecUsage = 3,           // the usage text was shown
  ecNothingStarted = 4,  // closed or ended before anything was started
  ecOutcomeUnknown = 5,  // closed while the setup ran, or its end cannot be followed
};

// The setup ended with an exit code other than 0; aMessage is "Setup failed."
// in the user's language.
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
  uint32_t fCloseMessage = 0;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void zBroadcastCloseTimer(TObject* Sender);
  void MsgExecute(TMessage& Message);
  void MsgQueryEndSession(TMessage& Message);
  void MsgEndSession(TMessage& Message);
  void MsgResume(TMessage& Message);

  // What the process's exit code says now; set as the job goes on.
  TExitCode ExitCode() const { return fExitCode; }
  void SetExitCode(TExitCode a) { fExitCode = a; }
  // The setup runs, from just before the shell is asked to start it until its
  // outcome is shown: the session is not let end, and the system is told why.
  void SetupStarting();
  void SetupEnded();
  // Once Tarvek has agreed that the session may end, it starts nothing; aStep
  // runs when the system says the end was cancelled. False when the session
  // goes on and the caller may start things now.
  bool DeferWhileSessionEnds(TProc<> aStep);

 private:
  // Any process can post the start message; only the first one runs.
  bool fExecuted = false;
  TExitCode fExitCode = ecNothingStarted;
  bool fSetupRunning = false;
  bool fSessionEnding = false;
  TProc<> fDeferred;
};

// Registered window messages lie from 0xC000 to 0xFFFF. RegisterWindowMessageW
// reads a name like "#16" as the number itself, which would be a system
// message (16 is WM_CLOSE) posted to every application.
constexpr bool IsRegisteredMessage(uint32_t aId) { return aId >= 0xC000 && aId <= 0xFFFF; }

extern TfrmMain* frmMain;
