#include "Platform/Win/Control.h"

#include <algorithm>
#include <set>
#include <string>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Win/Application.h"
#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"

TControl::TControl(TComponent* aOwner) : TComponent(aOwner) {
  fFont.OnChange = [this] {
    if (!fInheritingFont) fParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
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
  if (HandleAllocated()) SetWindowTextW(fHandle.Get(), WStr(fCaption));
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
  HWND h = CreateWindowExW(p.ExStyle, p.ClassName, WStr(fCaption), p.Style, p.X, p.Y, p.Width, p.Height,
                           p.WndParent, nullptr, GetModuleHandleW(nullptr), own ? this : nullptr);
  if (!h) RaiseLastOSError();
  if (!own) fHandle.Reset(h);  // our own classes took it on WM_NCCREATE
  HandleCreated();
  SendFont();
  for (TControl* c : fControls) c->CreateHandle();
  AlignControls();
}

void TControl::DestroyHandle() {
  for (TControl* c : fControls) c->DestroyHandle();
  fHandle.Reset();
}

// A parent's destruction takes its children's windows with it; windows of
// system classes never tell us, so their handles are let go here.
void TControl::ReleaseDeadHandles() {
  for (TControl* c : fControls) {
    c->ReleaseDeadHandles();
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
    case WM_NCDESTROY:
      ReleaseDeadHandles();
      break;
  }
  return DefWindowProcW(h, aMsg, aWParam, aLParam);
}

void TControl::RegisterOwnClass(const wchar_t* aClassName) {
  static std::set<std::wstring> registered;
  if (registered.count(aClassName)) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = StaticWndProc;
  wc.hInstance = instance;
  if (Application && !Application->IconResource().empty())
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

// `this` travels in lpCreateParams and lives in GWLP_USERDATA until the window
// is gone. Nothing thrown below may unwind through the system's frames.
LRESULT CALLBACK TControl::StaticWndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  TControl* self;
  if (aMsg == WM_NCCREATE) {
    self = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTW*>(aLParam)->lpCreateParams);
    SetWindowLongPtrW(aWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->fHandle.Reset(aWnd);
  } else {
    self = reinterpret_cast<TControl*>(GetWindowLongPtrW(aWnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
  LRESULT result = 0;
  try {
    result = self->WndProc(aMsg, aWParam, aLParam);
  } catch (...) {
    HandleCallbackException();
  }
  if (aMsg == WM_NCDESTROY) {
    SetWindowLongPtrW(aWnd, GWLP_USERDATA, 0);
    self->fHandle.Release();
  }
  return result;
}
