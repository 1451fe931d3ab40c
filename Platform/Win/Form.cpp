#include "Platform/Win/Form.h"

#include <algorithm>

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
  RegisterOwnClass(WStr(fWindowClass), TClassIcon::Application);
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

// The stored size is the client area at 96 dpi, its height the least one;
// the frame comes on top. Grown for its controls, the window stops at the
// work area of its monitor.
SIZE TForm::WindowSize() {
  HWND h = fHandle.Get();
  const int least = ScaleToDpi(Height(), fDpi);
  RECT r{0, 0, ScaleToDpi(Width(), fDpi), std::max(least, fStackHeight)};
  AdjustRectForWindowDpi(r, h, fDpi);
  SIZE size{r.right - r.left, r.bottom - r.top};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (fStackHeight > least && GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &monitor)) {
    RECT atLeast{0, 0, r.right, least};
    AdjustRectForWindowDpi(atLeast, h, fDpi);
    const LONG room = monitor.rcWork.bottom - monitor.rcWork.top;
    size.cy = std::max(atLeast.bottom - atLeast.top, std::min(size.cy, room));
  }
  return size;
}

// A text that needs more lines than the window has room for makes it taller
// rather than going on below its edge; it takes its height back when the
// text no longer needs it. Its width stays, so the text keeps its lines.
void TForm::TopAlignedHeight(int aHeight) {
  if (aHeight == fStackHeight) return;
  fStackHeight = aHeight;
  HWND h = fHandle.Get();
  SIZE size = WindowSize();
  RECT now{};
  GetWindowRect(h, &now);
  if (size.cx == now.right - now.left && size.cy == now.bottom - now.top) return;
  if (fPosition == poScreenCenter)
    PlaceWindow();
  else
    SetWindowPos(h, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centred on the monitor the window is on: the primary one for a new window.
void TForm::PlaceWindow() {
  HWND h = fHandle.Get();
  SIZE size = WindowSize();
  int x = ScaleToDpi(Left(), fDpi), y = ScaleToDpi(Top(), fDpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (fPosition == poScreenCenter &&
      GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& m = monitor.rcMonitor;
    x = m.left + (m.right - m.left - size.cx) / 2;
    y = m.top + (m.bottom - m.top - size.cy) / 2;
    // A window grown nearly as high as the work area stays clear of the taskbar.
    y = std::max<int>(monitor.rcWork.top, std::min<int>(y, monitor.rcWork.bottom - size.cy));
  }
  SetWindowPos(h, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  AlignControls();
}

// Any process can send or post this message with any numbers, and on the
// paths a posted one takes (every message loop, modal ones too) nothing tells
// it from the system's own. So the scale is the dpi the system reports for
// the window, and the rectangle that lParam points to is never read: the form
// places itself at its new size, wholly on the monitor it is on, so that the
// dpi it has just taken stays that monitor's.
void TForm::DpiChanged() {
  HWND h = fHandle.Get();
  UINT dpi = WindowDpi(h);
  if (dpi == fDpi) return;
  SetDpi(dpi);
  if (fPosition == poScreenCenter) {
    PlaceWindow();
    return;
  }
  SIZE size = WindowSize();
  RECT now{};
  GetWindowRect(h, &now);
  int x = now.left + (now.right - now.left - size.cx) / 2;  // about its centre
  int y = now.top + (now.bottom - now.top - size.cy) / 2;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;  // a window larger than it keeps its top left corner in it
    x = std::max<int>(work.left, std::min<int>(x, work.right - size.cx));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - size.cy));
  }
  SetWindowPos(h, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  AlignControls();
}

// Whoever brought the window's end about (a program that made the form its
// child and destroyed its own window, say), a main form that is gone ends the
// application, as closing it does.
void TForm::Destroyed() {
  if (Application && Application->MainForm() == this && Application->Running()) Application->Terminate();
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
    case WM_DPICHANGED:
      DpiChanged();
      return 0;
  }
  return TControl::WndProc(aMsg, aWParam, aLParam);
}
