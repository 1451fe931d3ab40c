// The wait-then-launch workflow: operation 1 waits for the updated program's
// mutex; its completion opens the program, or for "wait" runs the setup on
// operation 2 and reports the outcome. Every failure ends as the status text.
#include "app/FTarvek.h"

#include <shellapi.h>
#include <windows.h>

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
};
using TSetupStateRef = std::shared_ptr<TSetupState>;

void RunSetupProc(const TSetupStateRef& aSetup) {
  const TExecuteState& s = *aSetup->parent;
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kOpenVerb, s.lExeFilePath, s.lParams, NullStrMarker);
  aSetup->lProcess = static_cast<HANDLE>(ShellExecuteForProcess(info));
  if (!aSetup->lProcess) {
    aSetup->lNotFollowed = true;
    return;
  }
  // From here on the handle is closed whatever happens.
  TKernelHandle process(aSetup->lProcess);
  WaitForSingleObject(aSetup->lProcess, INFINITE);
  if (GetProcessExitCode(aSetup->lProcess) != 0) throw ESetupFailed(ResourceText(IDS_SETUP_FAILED));
}

void SetupCompleted(const TSetupStateRef& aSetup) {
  TExecuteState& s = *aSetup->parent;
  s.Self->SetupEnded();
  try {
    s.lOperation2->ReraiseException();
    if (aSetup->lNotFollowed) {
      s.Self->zMessage->SetCaption(ResourceText(IDS_SETUP_NOT_FOLLOWED));
      s.Self->SetExitCode(ecOutcomeUnknown);
    } else {
      s.Self->zMessage->SetCaption(ResourceText(IDS_UPDATE_COMPLETE));
      s.Self->SetExitCode(ecDone);
    }
  } catch (const ESetupFailed& e) {
    s.Self->zMessage->SetCaption(e.Message());
    s.Self->SetExitCode(ecSetupFailed);
  } catch (const Exception& e) {
    s.Self->zMessage->SetCaption(e.Message());
    s.Self->SetExitCode(ecFailed);
  }
}

void WaitForMutexProc(const TExecuteStateRef& aState) {
  InitSingleInstance(aState->lMutexName);
  AcquireSingleInstance();
}

void WaitCompleted(const TExecuteStateRef& aState) {
  TExecuteState& s = *aState;
  // Once Tarvek has agreed that the session may end, nothing is started into
  // it: this runs again if the end is cancelled, and never if it is not.
  if (s.Self->DeferWhileSessionEnds([aState] { WaitCompleted(aState); })) {
    s.Self->zBroadcastClose->SetEnabled(false);
    return;
  }
  TSetupStateRef setup = std::make_shared<TSetupState>();
  setup->parent = &s;
  setup->parentLife = aState;
  try {
    s.Self->zBroadcastClose->SetEnabled(false);
    s.lOperation1->ReraiseException();
    if (s.lCommand == u"wait") {
      s.Self->zMessage->SetCaption(UpdatingText());
      s.Self->SetupStarting();
      s.lOperation2 = new TOperationAnnonymousThread([setup] { RunSetupProc(setup); },
                                                     [setup] { SetupCompleted(setup); }, nullptr, false);
    } else {
      ShellExecuteChecked(s.Self->Handle(), kOpenVerb, s.lExeFilePath, s.lParams, NullStrMarker,
                          SW_SHOWNORMAL);
      s.Self->SetExitCode(ecDone);
      s.Self->Close();
    }
  } catch (const Exception& e) {
    s.Self->SetupEnded();
    s.Self->zMessage->SetCaption(e.Message());
    s.Self->SetExitCode(ecFailed);
  }
}

}  // namespace

void StartWorkflow(const TExecuteStateRef& aState) {
  // Never freed: the operations, their closures and the run state they hold
  // live until the process ends.
  aState->lOperation1 = new TOperationAnnonymousThread([aState] { WaitForMutexProc(aState); },
                                                       [aState] { WaitCompleted(aState); }, nullptr, false);
}
