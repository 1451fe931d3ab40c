#include "app/FTarvek.h"

#include <windows.h>

#include "Platform/Win/Session.h"
#include "app/CommandLine.Windows.h"
#include "app/Strings.h"

TfrmMain* frmMain = nullptr;
DWORD CloseBroadcastRecipients = BSM_APPLICATIONS;

TfrmMain::TfrmMain(TComponent* aOwner) : TForm(aOwner, u"TfrmMain") {
  SetCaption(u"frmMain");
  SetClientWidth(477);
  SetClientHeight(248);
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  Font().SetName(u"Tahoma");
  Font().SetHeight(-11);
  Font().SetCharset(DEFAULT_CHARSET);
  Font().SetColor(clWindowText);
  Font().SetStyle(0);

  // The label comes first and the panel second; both are top-aligned and
  // stack by their Top, which puts the panel above the label.
  zMessage = new TLabel(this);
  zMessage->SetParent(this);
  zMessage->SetBounds(0, 99, 477, 13);
  zMessage->SetAlign(alTop);
  zMessage->SetAlignment(taCenter);
  zMessage->SetWordWrap(true);
  // Error texts name paths such as C:\R&D\setup.exe: the "&" is text, not an accelerator.
  zMessage->SetShowAccelChar(false);
  // Every status is read out by screen readers as it changes.
  zMessage->SetLiveRegion(true);

  zPanel = new TPanel(this);
  zPanel->SetParent(this);
  zPanel->SetBounds(0, 0, 477, 99);
  zPanel->SetAlign(alTop);
  zPanel->SetBevelOuter(bvNone);
  zPanel->SetParentColor(true);

  zBroadcastClose = new TTimer(this);
  zBroadcastClose->SetEnabled(false);
  zBroadcastClose->SetOnTimer([this](TObject* s) { zBroadcastCloseTimer(s); });

  SetOnCreate([this](TObject* s) { FormCreate(s); });
  SetOnShow([this](TObject* s) { FormShow(s); });
  SetMessageHandler(WM_EXECUTE, [this](TMessage& m) { MsgExecute(m); });
  SetMessageHandler(WM_QUERYENDSESSION, [this](TMessage& m) { MsgQueryEndSession(m); });
  SetMessageHandler(WM_ENDSESSION, [this](TMessage& m) { MsgEndSession(m); });
  SetMessageHandler(WM_RESUME, [this](TMessage& m) { MsgResume(m); });
}

void TfrmMain::FormCreate(TObject* Sender) { zMessage->Font().SetSize(zMessage->Font().Size() * 3); }

// Posted, so that MsgExecute runs from the message loop once the window is up.
void TfrmMain::FormShow(TObject* Sender) { PostMessageW(Handle(), WM_EXECUTE, 0, 0); }

void TfrmMain::MsgExecute(TMessage& Message) {
  // A second run would start a second wait and a second setup.
  if (fExecuted) return;
  fExecuted = true;
  auto lState = std::make_shared<TExecuteState>();
  lState->Self = this;

  TCommandLine lArgs(FromWStr(GetCommandLineW()), TApplication::ExeName());
  lState->lCommand = lArgs.ParamStr(1);
  lState->lMutexName = lArgs.ParamStr(2);
  String lCloseMessageName = lArgs.ParamStr(3);
  lState->lExeFilePath = lArgs.ParamStr(4);
  THandedOn lHandedOn = HandOnParams(lArgs);
  lState->lParams = lHandedOn.Params;

  if (lState->lMutexName.empty() || lState->lExeFilePath.empty()) {
    zMessage->SetCaption(ResourceText(IDS_USAGE));
    fExitCode = ecUsage;
    return;
  }
  // Refused before the wait: nothing is started that would not get what it was given.
  if (!lHandedOn.Refusal.empty()) {
    zMessage->SetCaption(lHandedOn.Refusal);
    fExitCode = ecFailed;
    return;
  }

  zMessage->SetCaption(ResourceText(IDS_WAITING));
  if (lCloseMessageName != u"*") {
    // Taken as it comes, but only a registered message goes to every
    // application: anything else (0 when the registration failed) waits as "*".
    fCloseMessage = RegisterWindowMessageW(WStr(lCloseMessageName));
    if (IsRegisteredMessage(fCloseMessage)) zBroadcastClose->SetEnabled(true);
  }

  StartWorkflow(lState);  // stores operation 1 in lState->lOperation1

  lState.reset();  // the workflow's closures hold references of their own
}

// Posted and not sent: the tick never waits for the receivers.
void TfrmMain::zBroadcastCloseTimer(TObject* Sender) {
  BroadcastSystemMessageW(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &CloseBroadcastRecipients, fCloseMessage,
                          0, 0);
}

// A setup cut off half-way leaves the program half-updated: while it runs the
// session may not end, and the system shows why where it keeps such reasons.
void TfrmMain::SetupStarting() {
  fSetupRunning = true;
  fExitCode = ecOutcomeUnknown;
  SetShutdownBlockReason(Handle(), zMessage->Caption());
}

void TfrmMain::SetupEnded() {
  fSetupRunning = false;
  ClearShutdownBlockReason(Handle());
}

bool TfrmMain::DeferWhileSessionEnds(TProc<> aStep) {
  if (!fSessionEnding) return false;
  fDeferred = std::move(aStep);
  return true;
}

void TfrmMain::MsgQueryEndSession(TMessage& Message) {
  if (fSetupRunning) {
    Message.Result = FALSE;
    return;
  }
  // From this answer on nothing is started: the session may end at any moment.
  fSessionEnding = true;
  Message.Result = TRUE;
}

void TfrmMain::MsgEndSession(TMessage& Message) {
  if (Message.WParam) {
    // The system ends the process as soon as the last of its windows has
    // answered, with an exit code of its own, so Tarvek ends here, with the
    // code of where the job stands: nothing started, the setup's outcome
    // unknown, or the outcome shown. Not through ExitProcess: its unloading
    // of the system's DLLs answers for the other windows, and the system's
    // end then overtakes it. Tarvek has nothing to save.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(fExitCode));
  }
  fSessionEnding = false;
  if (fDeferred) PostMessageW(Handle(), WM_RESUME, 0, 0);
}

// Posted, so that a deferred step does not run inside the system's call; any
// process can post it, so it runs only what is held back, and only once the
// session goes on.
void TfrmMain::MsgResume(TMessage& Message) {
  if (fSessionEnding || !fDeferred) return;
  TProc<> step = std::move(fDeferred);
  fDeferred = nullptr;
  step();
}
