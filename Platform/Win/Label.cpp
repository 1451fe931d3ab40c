#include "Platform/Win/Label.h"

#include "Platform/Win/Handles.h"
#include "Platform/Win/WideText.h"

TLabel::TLabel(TComponent* aOwner) : TControl(aOwner) { SetBounds(0, 0, 65, 17); }

// The window outlives this part of the object by a moment: its mark goes
// first, while the whole label is still there for the messages that letting
// COM go may bring.
TLabel::~TLabel() { fLiveRegionMark = TLiveRegionMark(); }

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
  if (!a) {
    fLiveRegionMark = TLiveRegionMark();
    fAskedForObject = false;
  }
}

void TLabel::HandleCreated() {
  fLiveRegionMark = TLiveRegionMark();
  fAskedForObject = false;
}

// The live region is marked when an accessibility client first asks for the
// label's object, before the system answers it: a run that nobody reads
// aloud never loads COM and the property service, which cost more memory
// than the rest of the program. Where the system has no such service, the
// events alone tell. The mark goes while the window is still there.
LRESULT TLabel::WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  // A label is never closed; the default answer would destroy it, and with
  // it the text that is the window's whole purpose.
  if (aMsg == WM_CLOSE) return 0;
  if (aMsg == WM_GETOBJECT && fLiveRegion && !fAskedForObject) {
    fAskedForObject = true;
    fLiveRegionMark = TLiveRegionMark(fHandle.Get());
  } else if (aMsg == WM_NCDESTROY) {
    fLiveRegionMark = TLiveRegionMark();
  }
  return TControl::WndProc(aMsg, aWParam, aLParam);
}
