#include "Platform/Win/Form.h"

#include "Platform/Win/Application.h"
#include "Platform/Win/Dpi.h"
#include "Platform/Win/WideText.h"

namespace {
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif
}  // namespace

TForm::TForm(TComponent* aOwner, const String& aWindowClass) : TControl(aOwner), fWindowClass(aWindowClass) {
  SetBounds(0, 0, 624, 441);
}

void TForm::SetBorderStyle(TFormBorderStyle a) {
  if (a == fBorderStyle) return;
  fBorderStyle = a;
  if (HandleAllocated()) {
    TCreateParams p{};
    CreateParams(p);
    SetWindowLongW(fHandle.Get(), GWL_STYLE, static_cast<LONG>(p.Style | (fVisible ? WS_VISIBLE : 0)));
    SetWindowLongW(fHandle.Get(), GWL_EXSTYLE, static_cast<LONG>(p.ExStyle));
    PlaceWindow();
  }
}

void TForm::SetMessageHandler(UINT aMsg, TMessageHandler aHandler) {
  if (aHandler)
    fMessageHandlers[aMsg] = std::move(aHandler);
  else
    fMessageHandlers.erase(aMsg);
}

void TForm::AfterConstruction() {
  if (fOnCreate) fOnCreate(this);
}

void TForm::CreateParams(TCreateParams& aParams) {
  RegisterOwnClass(WStr(fWindowClass));
  aParams.ClassName = WStr(fWindowClass);
  // Without a border the system menu stays, so the taskbar's Close and Alt+F4 still work.
  aParams.Style = (fBorderStyle == bsNone ? WS_POPUP | WS_SYSMENU : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN;
  aParams.ExStyle = 0;
  bool isMain = Application && Application->MainForm() == this;
  if (isMain && Application->MainFormOnTaskBar()) {
    aParams.ExStyle |= WS_EX_APPWINDOW;  // its own taskbar button
    aParams.WndParent = nullptr;
  } else if (Application) {
    TForm* main = Application->MainForm();
    aParams.WndParent =
        !isMain && main && Application->MainFormOnTaskBar() ? main->Handle() : Application->Handle();
  }
}

void TForm::HandleCreated() {
  fDpi = WindowDpi(fHandle.Get());
  PlaceWindow();
}

void TForm::BoundsChanged() {
  if (HandleAllocated()) PlaceWindow();
}

// The stored size is the client area at 96 dpi; the frame comes on top.
void TForm::PlaceWindow() {
  HWND h = fHandle.Get();
  RECT r{0, 0, ScaleToDpi(Width(), fDpi), ScaleToDpi(Height(), fDpi)};
  AdjustRectForWindowDpi(r, h, fDpi);
  int w = r.right - r.left, ht = r.bottom - r.top;
  int x = ScaleToDpi(Left(), fDpi), y = ScaleToDpi(Top(), fDpi);
  if (fPosition == poScreenCenter) {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - ht) / 2;
  }
  SetWindowPos(h, nullptr, x, y, w, ht, SWP_NOZORDER | SWP_NOACTIVATE);
  AlignControls();
}

void TForm::Show() {
  HWND h = Handle();
  if (fVisible) return;
  fVisible = true;
  if (fOnShow) fOnShow(this);
  ShowWindow(h, SW_SHOWNORMAL);
  UpdateWindow(h);
}

void TForm::Hide() {
  if (!fVisible) return;
  fVisible = false;
  if (HandleAllocated()) ShowWindow(fHandle.Get(), SW_HIDE);
}

void TForm::Close() {
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

LRESULT TForm::WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  auto it = fMessageHandlers.find(aMsg);
  if (it != fMessageHandlers.end()) {
    TMessage m{aMsg, aWParam, aLParam, 0};
    TMessageHandler handler = it->second;  // the handler may replace itself
    handler(m);
    return m.Result;
  }
  switch (aMsg) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_DPICHANGED: {
      SetDpi(HIWORD(aWParam));
      const RECT* r = reinterpret_cast<const RECT*>(aLParam);
      SetWindowPos(fHandle.Get(), nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      AlignControls();
      return 0;
    }
  }
  return TControl::WndProc(aMsg, aWParam, aLParam);
}
