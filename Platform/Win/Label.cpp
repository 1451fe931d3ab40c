#include "Platform/Win/Label.h"

#include "Platform/Win/Handles.h"
#include "Platform/Win/LiveRegion.h"
#include "Platform/Win/WideText.h"

TLabel::TLabel(TComponent* aOwner) : TControl(aOwner) { SetBounds(0, 0, 65, 17); }

// The window outlives this part of the object by a moment; the system's own
// procedure takes it back first.
TLabel::~TLabel() {
  if (fStaticWndProc && HandleAllocated()) {
    SetWindowLongPtrW(fHandle.Get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fStaticWndProc));
    SetWindowLongPtrW(fHandle.Get(), GWLP_USERDATA, 0);
  }
}

void TLabel::SetAlignment(TAlignment a) {
  if (a == fAlignment) return;
  fAlignment = a;
  Recreate();
}

void TLabel::SetWordWrap(bool a) {
  if (a == fWordWrap) return;
  fWordWrap = a;
  Recreate();
}

void TLabel::SetShowAccelChar(bool a) {
  if (a == fShowAccelChar) return;
  fShowAccelChar = a;
  Recreate();
}

void TLabel::Recreate() {
  if (HandleAllocated()) {
    TCreateParams p{};
    CreateParams(p);
    SetWindowLongW(fHandle.Get(), GWL_STYLE, static_cast<LONG>(p.Style));
    InvalidateRect(fHandle.Get(), nullptr, TRUE);
  }
  RequestAlign();
}

void TLabel::CreateParams(TCreateParams& aParams) {
  aParams.ClassName = L"STATIC";
  DWORD align;
  if (fWordWrap)  // a word wider than the label breaks at its edge, so none of it is cut off
    align = SS_EDITCONTROL | (fAlignment == taCenter ? SS_CENTER : SS_LEFT);
  else  // the system's centred statics wrap unless kept to one line
    align = fAlignment == taCenter ? SS_CENTER | SS_CENTERIMAGE : SS_LEFTNOWORDWRAP;
  aParams.Style = WS_CHILD | WS_VISIBLE | align | (fShowAccelChar ? 0 : SS_NOPREFIX);
  aParams.ExStyle = 0;
}

UINT TLabel::DrawTextFormat() const {
  UINT f = DT_EXPANDTABS | (fWordWrap ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
  f |= fAlignment == taCenter ? DT_CENTER : DT_LEFT;
  if (!fShowAccelChar) f |= DT_NOPREFIX;
  return f;
}

// The height of the wrapped text, measured the way the static control draws
// it; an empty label keeps the height of one line.
int TLabel::PreferredHeight(int aWidth, UINT aDpi) {
  TScreenDC dc(GetDC(nullptr));
  if (!dc) return TControl::PreferredHeight(aWidth, aDpi);
  HGDIOBJ old = SelectObject(dc.Get(), Font().Handle(aDpi));
  String text = Caption().empty() ? String(u" ") : Caption();
  RECT rc{0, 0, aWidth, 0};
  DrawTextW(dc.Get(), WStr(text), static_cast<int>(text.size()), &rc, DrawTextFormat() | DT_CALCRECT);
  SelectObject(dc.Get(), old);
  return rc.bottom - rc.top;
}

void TLabel::TextChanged() {
  RequestAlign();
  if (fLiveRegion && HandleAllocated()) AnnounceLiveRegionChange(fHandle.Get());
}

void TLabel::SetLiveRegion(bool a) {
  fLiveRegion = a;
  if (a && HandleAllocated()) WatchAccessibilityRequests();
}

void TLabel::HandleCreated() {
  fMarkedLiveRegion = false;
  fStaticWndProc = nullptr;
  if (fLiveRegion) WatchAccessibilityRequests();
}

// The live region is marked when an accessibility client first asks for the
// label's object, before the system answers it: a run that nobody reads
// aloud never loads COM and the property service, which cost more memory
// than the rest of the program.
void TLabel::WatchAccessibilityRequests() {
  HWND h = fHandle.Get();
  if (fStaticWndProc) return;
  SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  fStaticWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TLabel::LiveRegionWndProc)));
}

LRESULT CALLBACK TLabel::LiveRegionWndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  auto* self = reinterpret_cast<TLabel*>(GetWindowLongPtrW(aWnd, GWLP_USERDATA));
  WNDPROC system = self->fStaticWndProc;
  if (aMsg == WM_GETOBJECT && !self->fMarkedLiveRegion) {
    self->fMarkedLiveRegion = true;
    MarkPoliteLiveRegion(aWnd);  // where the system has no such service, the events alone tell
  } else if (aMsg == WM_NCDESTROY) {
    SetWindowLongPtrW(aWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
    SetWindowLongPtrW(aWnd, GWLP_USERDATA, 0);
    self->fStaticWndProc = nullptr;
  }
  return CallWindowProcW(system, aWnd, aMsg, aWParam, aLParam);
}
