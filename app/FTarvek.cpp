#include "app/FTarvek.h"

#include <windows.h>

#include "InHouse/Routines/WinPas.h"
#include "Platform/Win/Session.h"
#include "Platform/Win/WideText.h"
#include "app/CommandLine.Windows.h"
#include "app/Strings.h"

namespace {

// How long Tarvek holds back once it has let the session end, when nothing
// follows the question. The system ends a program that has agreed within its
// own time-outs: 5 s to answer (HungAppTimeout), then up to 20 s to end
// (WaitToKillAppTimeout, Vista and 7; 5 s since), so a session that has not
// ended half a minute after asking goes on. Where the system says that no end
// is under way (SM_SHUTTINGDOWN is 0), the question came from a program (one
// that closes others before it replaces their files, say), which follows it
// at once or not at all.
constexpr uint32_t kPutOffMs = 30000;
constexpr uint32_t kPutOffNoEndMs = 5000;

// The system sends its session messages (Wine's wineboot with a callback for
// the answer) and never posts them; a posted copy, which any program can
// make, is neither a question nor an end.
bool SentByAnotherThread() { return InSendMessageEx(nullptr) != ISMEX_NOSEND; }

bool HoldsTheSession(TJobPhase aPhase) { return aPhase == jpStarting || aPhase == jpSetupRuns; }

// A path relative to the caller's folder, made whole while that folder is
// still Tarvek's own; anything else (a URL, a name the shell looks up, a file
// that is not there) stays as it was given.
String WholePath(const String& aPath) {
  if (aPath.empty() || aPath.find(u"://") != String::npos ||
      GetFileAttributesW(WStr(aPath)) == INVALID_FILE_ATTRIBUTES)
    return aPath;
  wchar_t buffer[MAX_PATH];
  DWORD n = GetFullPathNameW(WStr(aPath), MAX_PATH, buffer, nullptr);
  return n > 0 && n < MAX_PATH ? FromWStr(buffer) : aPath;
}

// The folder of a file that is there, as the shell's working folder; the
// marker for the shell's default otherwise (a folder, a URL, a name).
String OwnFolder(const String& aWholePath) {
  if (aWholePath.empty()) return NullStrMarker;
  DWORD attributes = GetFileAttributesW(WStr(aWholePath));
  size_t slash = aWholePath.find_last_of(u"\\/");
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      slash == String::npos)
    return NullStrMarker;
  // "C:\setup.exe" starts in "C:\", not in the drive's current folder.
  return aWholePath.substr(0, slash > 0 && aWholePath[slash - 1] == u':' ? slash + 1 : slash);
}

// The caller's current folder is often the program's own, and on Windows a
// folder that is a process's current one cannot be removed or replaced.
void LeaveCallersFolder() {
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n > 0 && n < MAX_PATH) SetCurrentDirectoryW(system);
}

}  // namespace

TfrmMain* frmMain = nullptr;
DWORD CloseBroadcastRecipients = BSM_APPLICATIONS;

TfrmMain::TfrmMain(TComponent* aOwner) : TForm(aOwner, u"TfrmMain") {
  // What the taskbar, Alt+Tab and a screen reader call the window.
  SetCaption(TitleText());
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

  zPutOff = new TTimer(this);
  zPutOff->SetEnabled(false);
  zPutOff->SetOnTimer([this](TObject* s) { zPutOffTimer(s); });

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
  try {
    auto lState = std::make_shared<TExecuteState>();
    lState->Self = this;

    TCommandLine lArgs(FromWStr(GetCommandLineW()), TApplication::ExeName());
    lState->lCommand = lArgs.ParamStr(1);
    lState->lMutexName = lArgs.ParamStr(2);
    String lCloseMessageName = lArgs.ParamStr(3);
    lState->lExeFilePath = WholePath(lArgs.ParamStr(4));
    THandedOn lHandedOn = HandOnParams(lArgs);
    lState->lParams = lHandedOn.Params;
    lState->lWorkingFolder = OwnFolder(lState->lExeFilePath);
    LeaveCallersFolder();

    if (lState->lMutexName.empty() || lState->lExeFilePath.empty()) {
      SetPhase(jpUsage, ResourceText(IDS_USAGE));
      return;
    }
    // Refused before the wait: nothing is started that would not get what it was given.
    if (!lHandedOn.Refusal.empty()) {
      ShowOutcome(lHandedOn.Refusal, ecFailed);
      return;
    }

    // Taken as it comes, but only a registered message goes to every
    // application: anything else (0 when the registration failed) waits as "*".
    if (lCloseMessageName != u"*") fCloseMessage = RegisterWindowMessageW(WStr(lCloseMessageName));
    WaitingStarted(ResourceText(IDS_WAITING));
    StartWorkflow(lState);  // stores operation 1 in lState->lOperation1; its closures hold the state
  } catch (const Exception&) {
    // The application shows it in a box; the text stays, and nothing goes on.
    fOutcome = ecFailed;
    SetPhase(jpOutcome);
    throw;
  }
}

// Posted and not sent: the tick never waits for the receivers.
void TfrmMain::zBroadcastCloseTimer(TObject* Sender) {
  BroadcastSystemMessageW(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &CloseBroadcastRecipients, fCloseMessage,
                          0, 0);
}

uint32_t TfrmMain::ExitCode() const {
  switch (fPhase) {
    case jpUsage:
      return ecUsage;
    case jpStarting:
    case jpSetupRuns:
      return ecOutcomeUnknown;
    case jpOutcome:
      return fOutcome;
    case jpIdle:
    case jpWaiting:
    case jpPutOff:
      break;
  }
  return ecNothingStarted;
}

// The one place where the phase changes. The phase comes first: showing a
// text can let the session's messages in (the live region's event waits for
// the programs that listen), and they must find the phase the text tells. A
// setup cut off half-way leaves the program half-updated: while one starts
// or runs, the session may not end, and the system shows why where it keeps
// such reasons.
void TfrmMain::SetPhase(TJobPhase aPhase, const String& aText) {
  fPhase = aPhase;
  zBroadcastClose->SetEnabled(aPhase == jpWaiting && IsRegisteredMessage(fCloseMessage));
  if (aPhase != jpPutOff) zPutOff->SetEnabled(false);
  if (aPhase != jpSetupRuns) fSetupEnded = nullptr;
  zMessage->SetCaption(aText);
  // As the phase stands now, whatever came in meanwhile.
  const bool hold = HoldsTheSession(fPhase);
  if (hold && !fHoldsSession)
    SetShutdownBlockReason(Handle(), zMessage->Caption());
  else if (!hold && fHoldsSession)
    ClearShutdownBlockReason(Handle());
  fHoldsSession = hold;
}

void TfrmMain::SetPhase(TJobPhase aPhase) { SetPhase(aPhase, zMessage->Caption()); }

// A question that came before the command line was read keeps the job put off.
void TfrmMain::WaitingStarted(const String& aText) {
  SetPhase(fPhase == jpPutOff ? jpPutOff : jpWaiting, aText);
}

bool TfrmMain::PutOffWhileSessionMayEnd(TProc<> aStep) {
  if (fPhase != jpPutOff) return false;
  fDeferred = std::move(aStep);
  return true;
}

void TfrmMain::Starting(const String& aText) { SetPhase(jpStarting, aText); }

void TfrmMain::SetupRuns(std::function<bool()> aEnded) {
  SetPhase(jpSetupRuns);
  fSetupEnded = std::move(aEnded);
}

void TfrmMain::ShowOutcome(const String& aText, uint32_t aExitCode) {
  if (fPhase == jpOutcome) return;
  fOutcome = aExitCode;
  SetPhase(jpOutcome, aText);
}

void TfrmMain::Opened() {
  fOutcome = ecDone;
  SetPhase(jpOutcome);
}

// What each session message does, by phase. Only a message the system sends
// counts, and an end only after a question.
//
//   phase             question                              end (TRUE)      end (FALSE)
//   idle, waiting,    TRUE; nothing starts: put off         exit 4          goes on
//    put off
//   starting          FALSE                                 exit 5          -
//   setup runs        FALSE; TRUE with the setup's outcome  exit 5, or the  -
//                     if it has just ended                  outcome's code
//   usage, outcome    TRUE                                  exit 3, or the  -
//                                                           outcome's code
void TfrmMain::MsgQueryEndSession(TMessage& Message) {
  Message.Result = TRUE;
  if (!SentByAnotherThread()) return;
  fAsked = true;
  switch (fPhase) {
    case jpStarting:
      Message.Result = FALSE;
      return;
    case jpSetupRuns:
      // "Restart now" as a setup's last act: it has ended, and Tarvek's poll
      // has not seen it yet.
      if (!(fSetupEnded && fSetupEnded())) Message.Result = FALSE;
      return;
    case jpIdle:
    case jpWaiting:
    case jpPutOff:
      zPutOff->SetEnabled(false);  // counted again from this question
      zPutOff->SetInterval(GetSystemMetrics(SM_SHUTTINGDOWN) ? kPutOffMs : kPutOffNoEndMs);
      SetPhase(jpPutOff);
      zPutOff->SetEnabled(true);
      return;
    case jpUsage:
    case jpOutcome:
      return;
  }
}

void TfrmMain::MsgEndSession(TMessage& Message) {
  const DWORD sent = InSendMessageEx(nullptr);
  if (sent == ISMEX_NOSEND || !fAsked) return;
  fAsked = false;
  if (Message.WParam) {
    // The system ends the process as soon as it has answered, with a code of
    // its own, so Tarvek ends first, with the code of where the job stands.
    // Not through ExitProcess: its unloading of the system's DLLs answers for
    // the other windows, and the system's end then overtakes it. Tarvek has
    // nothing to save. A sender that takes the answers by callback (Wine's
    // wineboot) counts them later, and ends the process itself once it has
    // them all: a process gone before that leaves wineboot counting late
    // answers against the next program, for which it then waits for ever. It
    // is left to end Tarvek; until it does, nothing starts, and a put-off
    // keeps its own end, should none come.
    if (!(sent & (ISMEX_CALLBACK | ISMEX_NOTIFY))) TerminateProcess(GetCurrentProcess(), ExitCode());
    return;
  }
  if (fPhase != jpPutOff) return;
  GoOn();
  // What was held back runs from the message loop, not inside the system's call.
  if (fDeferred) PostMessageW(Handle(), WM_RESUME, 0, 0);
}

// The session has not ended in the time it may take: the job goes on as
// after a cancelled end. A late end is still believed.
void TfrmMain::zPutOffTimer(TObject* Sender) {
  if (fPhase != jpPutOff) return;
  GoOn();
  RunDeferred();
}

void TfrmMain::GoOn() { SetPhase(fExecuted ? jpWaiting : jpIdle); }

// Any process can post it: it runs only what is held back, once the job goes on.
void TfrmMain::MsgResume(TMessage& Message) { RunDeferred(); }

void TfrmMain::RunDeferred() {
  if (fPhase == jpPutOff || !fDeferred) return;
  TProc<> step = std::move(fDeferred);
  fDeferred = nullptr;
  step();
}
