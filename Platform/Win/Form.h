#pragma once
// A top-level window: the form, with handlers for the messages it is sent.
#include <windows.h>

#include <functional>
#include <map>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/String.h"
#include "Platform/Win/Control.h"

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TMessageHandler = std::function<void(TMessage& Message)>;

enum TFormBorderStyle { bsNone, bsSizeable };
enum TPosition { poDesigned, poScreenCenter };

class TForm : public TControl {
 public:
  // aWindowClass names the form's window class, registered once.
  TForm(TComponent* aOwner, const String& aWindowClass);

  void SetClientWidth(int a) { SetWidth(a); }
  // The least height: the client area grows to hold the top-aligned
  // controls, up to the work area of its monitor.
  void SetClientHeight(int a) { SetHeight(a); }
  void SetBorderStyle(TFormBorderStyle a);
  void SetPosition(TPosition a) { fPosition = a; }

  void SetOnCreate(TNotifyEvent a) { fOnCreate = std::move(a); }
  void SetOnShow(TNotifyEvent a) { fOnShow = std::move(a); }
  // One handler per message id; it runs in place of the default handling, and
  // the message's Result is the window's answer.
  void SetMessageHandler(UINT aMsg, TMessageHandler aHandler);

  // Runs OnCreate; the application calls it once the form is constructed.
  virtual void AfterConstruction();
  void Show();
  void Hide();
  // Closing the main form ends the application; any other form hides.
  void Close();

 protected:
  void CreateParams(TCreateParams& aParams) override;
  LRESULT WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) override;
  void BoundsChanged() override;
  void HandleCreated() override;
  void Destroyed() override;
  void TopAlignedHeight(int aHeight) override;

 private:
  SIZE WindowSize();
  void PlaceWindow();
  void DpiChanged();

  String fWindowClass;
  TFormBorderStyle fBorderStyle = bsSizeable;
  TPosition fPosition = poDesigned;
  TNotifyEvent fOnCreate;
  TNotifyEvent fOnShow;
  std::map<UINT, TMessageHandler> fMessageHandlers;
  bool fVisible = false;
  int fStackHeight = 0;  // of the top-aligned controls, in pixels at fDpi
};
