#pragma once
// The main form: one line of large status text in a borderless window, and
// the once-a-second close broadcast while the workflow waits.
#include <cstdint>
#include <memory>

#include "Platform/Rtl/String.h"
#include "Platform/Rtl/Timer.h"
#include "Platform/Win/Forms.h"

class TOperationAnnonymousThread;
class TfrmMain;

// The private start message; only FormShow posts it.
constexpr UINT WM_EXECUTE = WM_APP + 1;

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

 private:
  // Any process can post the start message; only the first one runs.
  bool fExecuted = false;
};

// Registered window messages lie from 0xC000 to 0xFFFF. RegisterWindowMessageW
// reads a name like "#16" as the number itself, which would be a system
// message (16 is WM_CLOSE) posted to every application.
constexpr bool IsRegisteredMessage(uint32_t aId) { return aId >= 0xC000 && aId <= 0xFFFF; }

extern TfrmMain* frmMain;
