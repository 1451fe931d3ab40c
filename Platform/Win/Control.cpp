#include "Platform/Win/Control.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Win/Application.h"
#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"
#include "Platform/Win/WindowWatch.h"

namespace {

// The control whose window CreateWindowExW is making on this thread: the
// window is its control's from WM_NCCREATE on. Not lpCreateParams, which
// any program can send in a WM_NCCREATE of its own.
thread_local TControl* tCreating = nullptr;

// Controls whose window may have been destroyed by another thread, with the
// window, and the thread timer that looks at them.
thread_local std::vector<std::pair<TControl*, HWND>> tSuspects;
thread_local UINT_PTR tSuspectTimer = 0;

}  // namespace

TControl::TControl(TComponent* aOwner) : TComponent(aOwner) {
  fFont.OnChange = [this] {
    if (!fInheritingFont) fParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  tSuspects.erase(
      std::remove_if(tSuspects.begin(), tSuspects.end(), [this](const auto& s) { return s.first == this; }),
      tSuspects.end());
  for (TControl* c : fControls) {
    c->DestroyHandle();
    c->fParent = nullptr;
  }
  fControls.clear();
  DestroyHandle();
  if (fParent) {
    auto& list = fParent->fControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TControl::SetParent(TControl* aParent) {
  if (aParent == fParent) return;
  if (fParent) {
    auto& list = fParent->fControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    DestroyHandle();
    fParent->AlignControls();
  }
  fParent = aParent;
  if (!fParent) return;
  fParent->fControls.push_back(this);
  ParentFontChanged();
  ParentColorChanged();
  if (fParent->HandleAllocated()) CreateHandle();
  fParent->AlignControls();
}

void TControl::SetAlign(TAlign aAlign) {
  if (aAlign == fAlign) return;
  fAlign = aAlign;
  RequestAlign();
}

void TControl::SetBounds(int aLeft, int aTop, int aWidth, int aHeight) {
  if (aLeft == fLeft && aTop == fTop && aWidth == fWidth && aHeight == fHeight) return;
  fLeft = aLeft;
  fTop = aTop;
  fWidth = aWidth;
  fHeight = aHeight;
  BoundsChanged();
}

void TControl::BoundsChanged() { RequestAlign(); }

void TControl::SetCaption(const String& aCaption) {
  if (aCaption == fCaption) return;
  fCaption = aCaption;
  // A child whose window was destroyed from outside (it was moved into
  // another program's window, which went) gets a new one in its parent: the
  // text must be seen.
  if (!HandleAllocated() && fParent && fParent->HandleAllocated())
    CreateHandle();
  else if (HandleAllocated())
    SetWindowTextW(fHandle.Get(), WStr(fCaption));
  TextChanged();
}

void TControl::SetColor(TColor aColor) {
  fParentColor = false;
  if (aColor == fColor) return;
  fColor = aColor;
  if (HandleAllocated()) InvalidateRect(fHandle.Get(), nullptr, TRUE);
  for (TControl* c : fControls) c->ParentColorChanged();
}

void TControl::SetParentColor(bool a) {
  fParentColor = a;
  ParentColorChanged();
}

void TControl::ParentFontChanged() {
  if (!fParentFont || !fParent) return;
  fInheritingFont = true;
  fFont.Assign(fParent->fFont);
  fInheritingFont = false;
}

void TControl::ParentColorChanged() {
  if (!fParentColor || !fParent) return;
  fColor = fParent->fColor;
  if (HandleAllocated()) InvalidateRect(fHandle.Get(), nullptr, TRUE);
  for (TControl* c : fControls) c->ParentColorChanged();
}

void TControl::FontChanged() {
  SendFont();
  RequestAlign();
  for (TControl* c : fControls) c->ParentFontChanged();
}

void TControl::SendFont() {
  if (HandleAllocated())
    SendMessageW(fHandle.Get(), WM_SETFONT, reinterpret_cast<WPARAM>(fFont.Handle(fDpi)), TRUE);
}

HWND TControl::Handle() {
  if (!HandleAllocated()) CreateHandle();
  return fHandle.Get();
}

void TControl::CreateHandle() {
  if (HandleAllocated()) return;
  if (fParent && !fParent->HandleAllocated()) {
    fParent->CreateHandle();  // makes ours too
    if (HandleAllocated()) return;
  }
  fDpi = fParent ? fParent->fDpi : SystemDpi();
  TCreateParams p{};
  p.WndParent = fParent ? fParent->fHandle.Get() : nullptr;
  p.X = ScaleToDpi(fLeft, fDpi);
  p.Y = ScaleToDpi(fTop, fDpi);
  p.Width = ScaleToDpi(fWidth, fDpi);
  p.Height = ScaleToDpi(fHeight, fDpi);
  CreateParams(p);
  bool own = OwnWindowClass();
  WatchThreadWindows();
  TControl* outer = std::exchange(tCreating, own ? this : nullptr);
  HWND h = CreateWindowExW(p.ExStyle, p.ClassName, WStr(fCaption), p.Style, p.X, p.Y, p.Width, p.Height,
                           p.WndParent, nullptr, GetModuleHandleW(nullptr), nullptr);
  tCreating = outer;
  if (!h) RaiseLastOSError();
  if (!own) {  // a system class's window, subclassed; our own classes' took theirs on WM_NCCREATE
    Attach(h);
    fClassWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TControl::StaticWndProc)));
  }
  HandleCreated();
  SendFont();
  for (TControl* c : fControls) c->CreateHandle();
  AlignControls();
}

// Not fHandle.Reset(), which lets the handle go before the window is
// destroyed: the window's procedure runs during its destruction, and its
// default processing needs the window up to WM_NCDESTROY, which lets it go.
void TControl::DestroyHandle() {
  for (TControl* c : fControls) c->DestroyHandle();
  if (!HandleAllocated()) return;
  HWND h = fHandle.Get();
  DestroyWindow(h);
  if (fHandle.Get() == h) Detach(h);  // not destroyed (another thread's window): it must not lead here
}

void TControl::Attach(HWND aWnd) {
  fHandle.Reset(aWnd);
  SetWindowLongPtrW(aWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// From now on the window does not lead to this control; a window of a system
// class gets its own procedure back, unless someone subclassed it after us.
void TControl::Detach(HWND aWnd) {
  if (fClassWndProc) {
    if (GetWindowLongPtrW(aWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&TControl::StaticWndProc))
      SetWindowLongPtrW(aWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fClassWndProc));
    fClassWndProc = nullptr;
  }
  SetWindowLongPtrW(aWnd, GWLP_USERDATA, 0);
  ReleaseDeadHandles();
  fHandle.Release();
}

// A parent's destruction takes its children's windows with it; each tells its
// control, and a child whose window could not (someone else's subclass in the
// way) is let go here.
void TControl::ReleaseDeadHandles() {
  for (TControl* c : fControls) {
    c->ReleaseDeadHandles();
    c->fClassWndProc = nullptr;
    c->fHandle.Release();
  }
}

void TControl::SetDpi(UINT aDpi) {
  fDpi = aDpi;
  SendFont();
  for (TControl* c : fControls) c->SetDpi(aDpi);
}

int TControl::PreferredHeight(int aWidth, UINT aDpi) { return ScaleToDpi(fHeight, aDpi); }

void TControl::Place(int aX, int aY, int aWidth, int aHeight, UINT aDpi) {
  // Kept at 96 dpi, so the order of aligned controls survives a dpi change.
  const int dpi = static_cast<int>(aDpi);
  fLeft = MulDiv(aX, kDesignDpi, dpi);
  fTop = MulDiv(aY, kDesignDpi, dpi);
  fWidth = MulDiv(aWidth, kDesignDpi, dpi);
  fHeight = MulDiv(aHeight, kDesignDpi, dpi);
  if (HandleAllocated())
    SetWindowPos(fHandle.Get(), nullptr, aX, aY, aWidth, aHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  AlignControls();
}

void TControl::RequestAlign() {
  if (fParent) fParent->AlignControls();
}

void TControl::AlignControls() {
  if (!HandleAllocated() || fAligning) return;
  fAligning = true;
  RECT r;
  GetClientRect(fHandle.Get(), &r);
  std::vector<TControl*> top, placed;
  for (TControl* c : fControls) (c->fAlign == alTop ? top : placed).push_back(c);
  std::stable_sort(top.begin(), top.end(),
                   [](const TControl* a, const TControl* b) { return a->fTop < b->fTop; });
  for (TControl* c : top) {
    int w = r.right - r.left, h = c->PreferredHeight(w, fDpi);
    c->Place(r.left, r.top, w, h, fDpi);
    r.top += h;
  }
  for (TControl* c : placed) {
    int w = ScaleToDpi(c->fWidth, fDpi);
    c->Place(ScaleToDpi(c->fLeft, fDpi), ScaleToDpi(c->fTop, fDpi), w, c->PreferredHeight(w, fDpi), fDpi);
  }
  fAligning = false;
  TopAlignedHeight(r.top);
}

HBRUSH TControl::ColorBrush() {
  if ((fColor & clSystemColor) == clSystemColor) return GetSysColorBrush(fColor & 0xFF);
  if (!fBrush || fBrushColor != fColor) {
    fBrush.Reset(CreateSolidBrush(ColorToRGB(fColor)));
    fBrushColor = fColor;
  }
  return fBrush.Get();
}

LRESULT TControl::ChildColor(HWND aChild, HDC aDC) {
  for (TControl* c : fControls) {
    if (c->fHandle.Get() != aChild) continue;
    SetTextColor(aDC, ColorToRGB(c->fFont.Color()));
    SetBkColor(aDC, ColorToRGB(c->fColor));
    return reinterpret_cast<LRESULT>(c->ColorBrush());
  }
  return DefWindowProcW(fHandle.Get(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(aDC),
                        reinterpret_cast<LPARAM>(aChild));
}

LRESULT TControl::WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  HWND h = fHandle.Get();
  if (fClassWndProc) return CallWindowProcW(fClassWndProc, h, aMsg, aWParam, aLParam);
  switch (aMsg) {
    case WM_CTLCOLORSTATIC:
      return ChildColor(reinterpret_cast<HWND>(aLParam), reinterpret_cast<HDC>(aWParam));
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(aWParam), &r, ColorBrush());
      return 1;
    }
    case WM_SIZE:
      AlignControls();
      return 0;
  }
  return DefWindowProcW(h, aMsg, aWParam, aLParam);
}

void TControl::RegisterOwnClass(const wchar_t* aClassName, TClassIcon aIcon) {
  static std::set<std::wstring> registered;
  if (registered.count(aClassName)) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = StaticWndProc;
  wc.hInstance = instance;
  if (aIcon == TClassIcon::Application && Application && !Application->IconResource().empty())
    wc.hIcon = LoadIconW(instance, WStr(Application->IconResource()));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = aClassName;
  // Some refusals (an empty name) set no code; LoadIconW's would be reported in its place.
  SetLastError(ERROR_SUCCESS);
  if (!RegisterClassExW(&wc)) {
    DWORD code = GetLastError();
    if (code != ERROR_CLASS_ALREADY_EXISTS) RaiseOSError(code);
  }
  registered.insert(aClassName);
}

// The window leads to its control through GWLP_USERDATA from WM_NCCREATE
// (or, for a system class, from its subclassing) until its destruction.
// Another program can send or post any message: a second WM_NCCREATE, and a
// WM_DESTROY or WM_NCDESTROY while DestroyWindow is not running for the
// window, are not the system's, and reach neither the control nor the default
// processing (which frees the window's own data on WM_NCDESTROY). Nothing
// thrown below may unwind through the system's frames.
LRESULT CALLBACK TControl::StaticWndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  auto* self = reinterpret_cast<TControl*>(GetWindowLongPtrW(aWnd, GWLP_USERDATA));
  if (!self && aMsg == WM_NCCREATE && tCreating) {
    self = std::exchange(tCreating, nullptr);
    self->Attach(aWnd);
  } else if (!self) {
    // Not (or no longer) a control's: the class's own processing.
    auto cls = reinterpret_cast<WNDPROC>(GetClassLongPtrW(aWnd, GCLP_WNDPROC));
    if (cls && cls != &TControl::StaticWndProc) return CallWindowProcW(cls, aWnd, aMsg, aWParam, aLParam);
    return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
  } else if (aMsg == WM_NCCREATE) {
    return TRUE;
  } else if ((aMsg == WM_DESTROY || aMsg == WM_NCDESTROY) && !WindowBeingDestroyed(aWnd)) {
    self->CheckDestructionLater(aWnd);
    return 0;
  }
  LRESULT result = 0;
  try {
    result = self->WndProc(aMsg, aWParam, aLParam);
  } catch (...) {
    HandleCallbackException();
  }
  if (aMsg == WM_NCDESTROY) {
    self->Detach(aWnd);
    self->Destroyed();
  }
  return result;
}

// A window moved into another thread's window is destroyed with it, and its
// thread is then told only with the destruction messages, which no
// DestroyWindow of its own brought, as a forged copy would be; what tells
// them apart is whether the window is still there once they have returned.
void TControl::CheckDestructionLater(HWND aWnd) {
  for (const auto& s : tSuspects)
    if (s.first == this && s.second == aWnd) return;
  tSuspects.emplace_back(this, aWnd);
  if (!tSuspectTimer) tSuspectTimer = SetTimer(nullptr, 0, 0, &TControl::CheckDestructions);
}

void CALLBACK TControl::CheckDestructions(HWND, UINT, UINT_PTR aTimer, DWORD) {
  KillTimer(nullptr, aTimer);
  tSuspectTimer = 0;
  std::vector<std::pair<TControl*, HWND>> suspects;
  suspects.swap(tSuspects);
  try {
    for (const auto& [control, wnd] : suspects) {
      if (control->fHandle.Get() != wnd || IsWindow(wnd)) continue;
      control->ReleaseDeadHandles();
      control->fClassWndProc = nullptr;
      control->fHandle.Release();
      control->Destroyed();
    }
  } catch (...) {
    HandleCallbackException();
  }
}
