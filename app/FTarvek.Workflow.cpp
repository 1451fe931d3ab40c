// The wait-then-launch workflow: operation 1 waits for the updated program's
// mutex; its completion opens the program, or for "wait" runs the setup on
// operation 2 and reports the outcome. Every failure ends as the status text.
#include "app/FTarvek.h"

#include <shellapi.h>
#include <windows.h>

#include <atomic>
#include <memory>

#include "InHouse/Classes/CQuorThread.h"
#include "InHouse/Routines/MSingleInstance.h"
#include "InHouse/Routines/WinPas.Windows.h"
#include "Platform/Win/KernelHandle.h"
#include "app/Strings.h"

namespace {

// The shell's execute record points into its texts until the call, so the
// verb is a text that lives as long as the program.
const String kOpenVerb = u"open";

// Shared by the two closures of operation 2.
struct TSetupState {
  HANDLE lProcess = nullptr;
  TExecuteState* parent = nullptr;
  TExecuteStateRef parentLife;  // keeps the run state alive as long as this lives
  // The shell served the request but gave no process back (a shortcut, a
  // DDE server): the setup's end cannot be seen, so no outcome is claimed.
  bool lNotFollowed = false;
  uint32_t lExitCode = 0;
  // A copy of the process handle for the user-interface thread, which may
  // look at the setup before the worker's wait has ended: written once by
  // the worker, taken and closed by the user-interface thread.
  std::atomic<HANDLE> lWatch{nullptr};
};
using TSetupStateRef = std::shared_ptr<TSetupState>;

// The outcome of a setup that ran to its end, from its exit code.
void ShowSetupOutcome(TfrmMain& aForm, uint32_t aExitCode) {
  if (aExitCode == ecDone)
    aForm.ShowOutcome(ResourceText(IDS_UPDATE_COMPLETE), ecDone);
  else if (aExitCode == ecRestartRequired || aExitCode == ecRestartStarted)
    aForm.ShowOutcome(ResourceText(IDS_RESTART_NEEDED), aExitCode);
  else
    aForm.ShowOutcome(ResourceText(IDS_SETUP_FAILED), ecSetupFailed);
}

// The system's two codes for a success that a restart finishes.
bool Succeeded(uint32_t aExitCode) {
  return aExitCode == ecDone || aExitCode == ecRestartRequired || aExitCode == ecRestartStarted;
}

void RunSetupProc(const TSetupStateRef& aSetup) {
  const TExecuteState& s = *aSetup->parent;
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kOpenVerb, s.lExeFilePath, s.lParams, s.lWorkingFolder);
  aSetup->lProcess = static_cast<HANDLE>(ShellExecuteForProcess(info));
  if (!aSetup->lProcess) {
    aSetup->lNotFollowed = true;
    return;
  }
  // From here on the handle is closed whatever happens.
  TKernelHandle process(aSetup->lProcess);
  HANDLE watch = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), aSetup->lProcess, GetCurrentProcess(), &watch,
                      SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0))
    aSetup->lWatch.store(watch, std::memory_order_release);
  WaitForSingleObject(aSetup->lProcess, INFINITE);
  aSetup->lExitCode = GetProcessExitCode(aSetup->lProcess);
  if (!Succeeded(aSetup->lExitCode)) throw ESetupFailed(ResourceText(IDS_SETUP_FAILED));
}

// Asked on the user-interface thread while the setup runs: if it has ended
// already, its outcome is taken now.
bool TakeOutcomeIfEnded(const TSetupStateRef& aSetup) {
  HANDLE watch = aSetup->lWatch.load(std::memory_order_acquire);
  DWORD code = 0;
  if (!watch || WaitForSingleObject(watch, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(watch, &code))
    return false;
  ShowSetupOutcome(*aSetup->parent->Self, code);
  return true;
}

void SetupCompleted(const TSetupStateRef& aSetup) {
  TExecuteState& s = *aSetup->parent;
  TKernelHandle watch(aSetup->lWatch.exchange(nullptr));
  try {
    s.lOperation2->ReraiseException();
    if (aSetup->lNotFollowed)
      s.Self->ShowOutcome(ResourceText(IDS_SETUP_NOT_FOLLOWED), ecOutcomeUnknown);
    else
      ShowSetupOutcome(*s.Self, aSetup->lExitCode);
  } catch (const ESetupFailed& e) {
    s.Self->ShowOutcome(e.Message(), ecSetupFailed);
  } catch (const Exception& e) {
    s.Self->ShowOutcome(e.Message(), ecFailed);
  }
}

void WaitForMutexProc(const TExecuteStateRef& aState) {
  InitSingleInstance(aState->lMutexName);
  AcquireSingleInstance();
}

void WaitCompleted(const TExecuteStateRef& aState) {
  TExecuteState& s = *aState;
  // Once Tarvek has let the session end, nothing is started into it. When it
  // goes on, the program may own its mutex again (a new copy of it, say): the
  // wait is done again, or a failure of this one shown.
  if (s.Self->PutOffWhileSessionMayEnd([aState] {
        if (aState->lOperation1->ExceptionRaised())
          WaitCompleted(aState);
        else
          WaitAgain(aState);
      }))
    return;
  TSetupStateRef setup = std::make_shared<TSetupState>();
  setup->parent = &s;
  setup->parentLife = aState;
  try {
    s.Self->zBroadcastClose->SetEnabled(false);
    s.lOperation1->ReraiseException();
    if (s.lCommand == u"wait") {
      s.Self->Starting(UpdatingText());
      s.lOperation2 = new TOperationAnnonymousThread([setup] { RunSetupProc(setup); },
                                                     [setup] { SetupCompleted(setup); }, nullptr, false);
      s.Self->SetupRuns([setup] { return TakeOutcomeIfEnded(setup); });
    } else {
      // The shell may run a loop of its own (a prompt, DDE), in which the
      // session's messages arrive: until it returns, the program is starting.
      s.Self->Starting(s.Self->zMessage->Caption());
      ShellExecuteChecked(s.Self->Handle(), kOpenVerb, s.lExeFilePath, s.lParams, s.lWorkingFolder,
                          SW_SHOWNORMAL);
      s.Self->Opened();
      s.Self->Close();
    }
  } catch (const Exception& e) {
    s.Self->ShowOutcome(e.Message(), ecFailed);
  }
}

}  // namespace

void StartWorkflow(const TExecuteStateRef& aState) {
  // Never freed: the operations, their closures and the run state they hold
  // live until the process ends.
  aState->lOperation1 = new TOperationAnnonymousThread([aState] { WaitForMutexProc(aState); },
                                                       [aState] { WaitCompleted(aState); }, nullptr, false);
}

// The mutex exists by now; only the wait is done again.
void WaitAgain(const TExecuteStateRef& aState) {
  aState->Self->WaitingStarted(ResourceText(IDS_WAITING));
  aState->lOperation1 = new TOperationAnnonymousThread([] { AcquireSingleInstance(); },
                                                       [aState] { WaitCompleted(aState); }, nullptr, false);
}
