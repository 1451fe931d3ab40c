#include "Platform/Win/Panel.h"

TPanel::TPanel(TComponent* aOwner) : TControl(aOwner) {
  SetBounds(0, 0, 185, 41);
  SetParentColor(false);
}

void TPanel::SetBevelOuter(TBevelCut a) {
  if (a == fBevelOuter) return;
  fBevelOuter = a;
  if (HandleAllocated()) InvalidateRect(fHandle.Get(), nullptr, TRUE);
}

void TPanel::CreateParams(TCreateParams& aParams) {
  RegisterOwnClass(L"TPanel", TClassIcon::None);
  aParams.ClassName = L"TPanel";
  aParams.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  aParams.ExStyle = 0;
}

LRESULT TPanel::WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (aMsg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region, so WM_PAINT stops coming even with bvNone, when
    // nothing is drawn here.
    HDC dc = BeginPaint(fHandle.Get(), &ps);
    if (fBevelOuter == bvRaised) {
      RECT r;
      GetClientRect(fHandle.Get(), &r);
      DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
    EndPaint(fHandle.Get(), &ps);
    return 0;
  }
  return TControl::WndProc(aMsg, aWParam, aLParam);
}
