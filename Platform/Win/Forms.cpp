/*
 * Runs a tree of controls on top of Win32 windows. Bounds are stored in 96 dpi units; CreateHandle
 * and AlignControls turn them into pixels, and Place turns the resulting pixels back. A control
 * can exist without a window: fonts, colours and bounds are kept in its fields, and creating a
 * parent's window creates its children's windows too. Messages for windows of the classes
 * registered through RegisterOwnClass enter StaticWndProc and go on to the virtual WndProc. The
 * application object runs the message loop and deletes its forms, and class icons and window
 * owners are taken from it.
 */
#include "Platform/Win/Forms.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/OSError.h"

// Set by the TApplication constructor and cleared by its destructor; code outside that class tests
// it for null before use.
TApplication* Application = nullptr;

namespace {

#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

// The dpi functions of Windows 10 are looked up at run time, so the program
// still starts on the older systems it declares; there the system dpi applies.
template <class F>
F User32Function(const char* aName) {
  // The module is only looked up, not loaded, so there is no reference to free. A missing export
  // gives null, which the callers test.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC p = user32 ? GetProcAddress(user32, aName) : nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

UINT SystemDpi() {
  static const GetDpiForSystemFn getDpiForSystem = User32Function<GetDpiForSystemFn>("GetDpiForSystem");
  if (getDpiForSystem) return getDpiForSystem();
  // Without GetDpiForSystem the screen's device context supplies the dpi, and if that fails too
  // the design dpi applies, so the result is never 0.
  TScreenDC dc(GetDC(nullptr));
  int dpi = dc ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

// GetDpiForWindow returns 0 for an invalid window; that case falls back to the system dpi just as
// a missing function does.
UINT WindowDpi(HWND aWnd) {
  static const GetDpiForWindowFn getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  UINT dpi = getDpiForWindow ? getDpiForWindow(aWnd) : 0;
  return dpi ? dpi : SystemDpi();
}

// Takes the client rectangle and widens it in place to the outer window rectangle. FALSE means
// that no menu bar is counted. The older function ignores aDpi and uses the system's own frame
// sizes.
void AdjustRectForDpi(RECT& aRect, DWORD aStyle, DWORD aExStyle, UINT aDpi) {
  static const AdjustWindowRectExForDpiFn adjust =
      User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
  if (adjust)
    adjust(&aRect, aStyle, FALSE, aExStyle, aDpi);
  else
    AdjustWindowRectEx(&aRect, aStyle, FALSE, aExStyle);
}

void AppExceptionHandler(std::exception_ptr aError) {
  if (Application) Application->ShowException(aError);
}

}  // namespace

COLORREF ColorToRGB(TColor aColor) {
  // All bits of clSystemColor must be set for a system colour; its low byte is then the index for
  // GetSysColor. Any other value loses its top byte and is used as a plain RGB colour.
  if ((aColor & clSystemColor) == clSystemColor) return GetSysColor(aColor & 0xFF);
  return static_cast<COLORREF>(aColor) & 0xFFFFFF;
}

// ---- TFont

void TFont::Assign(const TFont& aSource) {
  // The fields are written directly instead of through the setters, so OnChange fires once for the
  // whole copy, even if nothing differs. The target keeps its own OnChange.
  fName = aSource.fName;
  fHeight = aSource.fHeight;
  fCharset = aSource.fCharset;
  fColor = aSource.fColor;
  fStyle = aSource.fStyle;
  Changed();
}

void TFont::SetName(const String& aName) {
  if (aName == fName) return;
  fName = aName;
  Changed();
}

void TFont::SetHeight(int aHeight) {
  if (aHeight == fHeight) return;
  fHeight = aHeight;
  Changed();
}

// A negative height is a character height in LOGFONT, hence the sign change. At 96 dpi,
// SetSize(10) stores -13 (13.33 rounded), and Size() turns 13 * 72 / 96 = 9.75 back into 10.
int TFont::Size() const { return -MulDiv(fHeight, 72, kDesignDpi); }

void TFont::SetSize(int aSize) { SetHeight(-MulDiv(aSize, kDesignDpi, 72)); }

void TFont::SetCharset(BYTE aCharset) {
  if (aCharset == fCharset) return;
  fCharset = aCharset;
  Changed();
}

void TFont::SetColor(TColor aColor) {
  if (aColor == fColor) return;
  fColor = aColor;
  Changed();
}

void TFont::SetStyle(TFontStyles aStyle) {
  if (aStyle == fStyle) return;
  fStyle = aStyle;
  Changed();
}

HFONT TFont::Handle(UINT aDpi) {
  // Only one handle is cached, together with the dpi it was made for. A call with another dpi
  // replaces it, so callers should not hold on to an earlier result.
  if (fHandle && fHandleDpi == aDpi) return fHandle.Get();
  LOGFONTW lf{};
  lf.lfHeight = ScaleToDpi(fHeight, aDpi);
  lf.lfWeight = (fStyle & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (fStyle & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (fStyle & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (fStyle & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = fCharset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // The name is cut to 31 characters; lf was zeroed, so the terminating null is already in place.
  size_t n = std::min<size_t>(fName.size(), LF_FACESIZE - 1);
  std::copy_n(fName.data(), n, reinterpret_cast<Char*>(lf.lfFaceName));
  fHandle.Reset(CreateFontIndirectW(&lf));
  fHandleDpi = aDpi;
  return fHandle.Get();
}

void TFont::Changed() {
  // The cached handle goes first, so a listener that asks for Handle() gets a font built from the
  // new values.
  fHandle.Reset();
  if (OnChange) OnChange();
}

// ---- TControl

TControl::TControl(TComponent* aOwner) : TComponent(aOwner) {
  // A font change made directly on this control ends its tie to the parent's font; one that
  // arrives through ParentFontChanged does not, because fInheritingFont is set meanwhile.
  fFont.OnChange = [this] {
    if (!fInheritingFont) fParentFont = false;
    FontChanged();
  };
}

// Children are detached, not deleted. Their windows go while fControls is still intact, and
// clearing fParent keeps a child's later destructor from reaching into this object. Messages sent
// to this window from here arrive at TControl::WndProc, since the derived part is already
// destroyed.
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
    // The old window belongs to the old parent's window, so it is destroyed and a new one is made
    // under the new parent. The old parent then closes the gap.
    DestroyHandle();
    fParent->AlignControls();
  }
  fParent = aParent;
  if (!fParent) return;
  fParent->fControls.push_back(this);
  // Font and colour are inherited before the window is created, so it starts with the right look.
  // If the parent has no window yet, this one is made later by the parent's CreateHandle.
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
  // Unchanged bounds stop here, which saves a layout pass. BoundsChanged is virtual: a plain
  // control asks its parent to lay out again, while a form moves its own window.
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

void TControl::SetParentFont(bool a) {
  fParentFont = a;
  ParentFontChanged();
}

void TControl::SetColor(TColor aColor) {
  // Setting a colour ends inheritance even if the value stays the same, so this comes before the
  // comparison.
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
  // Assign triggers OnChange, and the flag keeps that from switching fParentFont off. FontChanged
  // then calls this method on the children, so the font travels down the tree as far as controls
  // inherit it.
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
  // A label's height depends on its font, so the parent has to lay out again.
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
    // The parent's CreateHandle loops over its children and normally creates this window as well;
    // the check after it prevents a second one.
    fParent->CreateHandle();  // makes ours too
    if (HandleAllocated()) return;
  }
  // A top-level window starts with the system dpi; TForm::HandleCreated replaces it with the dpi
  // of the monitor the window is really on.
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
  // HandleCreated must come first: a form corrects fDpi there, and both the font size and the
  // children's fDpi are taken from it. The layout comes last, when the children have windows to
  // move.
  HandleCreated();
  SendFont();
  for (TControl* c : fControls) c->CreateHandle();
  AlignControls();
}

void TControl::DestroyHandle() {
  // Children go first, so each gives up its own window before the parent's destruction would take
  // it along.
  for (TControl* c : fControls) c->DestroyHandle();
  fHandle.Reset();
}

// A parent's destruction takes its children's windows with it; windows of
// system classes never tell us, so their handles are let go here.
void TControl::ReleaseDeadHandles() {
  for (TControl* c : fControls) {
    // By WM_NCDESTROY the child windows no longer exist, so the handles are dropped without
    // destroying anything. The recursion reaches grandchildren before their parent's handle is
    // cleared.
    c->ReleaseDeadHandles();
    c->fHandle.Release();
  }
}

// Only dpi and fonts change here. The stored bounds are free of dpi, so the caller runs
// AlignControls afterwards to resize the windows.
void TControl::SetDpi(UINT aDpi) {
  fDpi = aDpi;
  SendFont();
  for (TControl* c : fControls) c->SetDpi(aDpi);
}

int TControl::PreferredHeight(int aWidth, UINT aDpi) { return ScaleToDpi(fHeight, aDpi); }

void TControl::Place(int aX, int aY, int aWidth, int aHeight, UINT aDpi) {
  // Kept at 96 dpi, so the order of aligned controls survives a dpi change.
  fLeft = MulDiv(aX, kDesignDpi, aDpi);
  // The fields are written directly, since SetBounds would ask the parent for another layout.
  // MulDiv rounds to the nearest unit: 100 pixels at 144 dpi are stored as 67.
  fTop = MulDiv(aY, kDesignDpi, aDpi);
  fWidth = MulDiv(aWidth, kDesignDpi, aDpi);
  fHeight = MulDiv(aHeight, kDesignDpi, aDpi);
  if (HandleAllocated())
    SetWindowPos(fHandle.Get(), nullptr, aX, aY, aWidth, aHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  // SetWindowPos sends WM_SIZE only if the size changes; this call lays out the children in any
  // case.
  AlignControls();
}

void TControl::RequestAlign() {
  if (fParent) fParent->AlignControls();
}

// Shares out the client area in a fixed order: top, bottom, left, right, client, and unaligned
// controls last. The rectangle r holds what is still free. In a 600 x 400 area, a top control 40
// high and a bottom one 30 high leave a left control y from 40 to 370; if that is 100 wide, a
// client control gets x from 100 to 600.
void TControl::AlignControls() {
  // A request that arrives during a pass is dropped, not queued; this stops the layout from
  // calling itself through a child.
  if (!HandleAllocated() || fAligning) return;
  fAligning = true;
  RECT r;
  GetClientRect(fHandle.Get(), &r);
  auto byTop = [](const TControl* a, const TControl* b) { return a->fTop < b->fTop; };
  auto byLeft = [](const TControl* a, const TControl* b) { return a->fLeft < b->fLeft; };
  auto pick = [this](TAlign a) {
    std::vector<TControl*> v;
    for (TControl* c : fControls)
      if (c->fAlign == a) v.push_back(c);
    return v;
  };
  std::vector<TControl*> v = pick(alTop);
  // Equal positions keep the order in which the controls were added. Place writes the new fTop
  // back, so the next pass finds the same order.
  std::stable_sort(v.begin(), v.end(), byTop);
  for (TControl* c : v) {
    int w = r.right - r.left, h = c->PreferredHeight(w, fDpi);
    c->Place(r.left, r.top, w, h, fDpi);
    r.top += h;
  }
  v = pick(alBottom);
  // The comparison is reversed: the control with the greatest fTop takes the bottom edge and the
  // others stack upwards.
  std::stable_sort(v.begin(), v.end(), [&](const TControl* a, const TControl* b) { return byTop(b, a); });
  for (TControl* c : v) {
    int w = r.right - r.left, h = c->PreferredHeight(w, fDpi);
    c->Place(r.left, r.bottom - h, w, h, fDpi);
    r.bottom -= h;
  }
  v = pick(alLeft);
  std::stable_sort(v.begin(), v.end(), byLeft);
  for (TControl* c : v) {
    int w = ScaleToDpi(c->fWidth, fDpi);
    c->Place(r.left, r.top, w, r.bottom - r.top, fDpi);
    r.left += w;
  }
  v = pick(alRight);
  std::stable_sort(v.begin(), v.end(), [&](const TControl* a, const TControl* b) { return byLeft(b, a); });
  for (TControl* c : v) {
    int w = ScaleToDpi(c->fWidth, fDpi);
    c->Place(r.right - w, r.top, w, r.bottom - r.top, fDpi);
    r.right -= w;
  }
  // The free rectangle is not reduced here, so several client controls would all get the same
  // area.
  for (TControl* c : pick(alClient)) c->Place(r.left, r.top, r.right - r.left, r.bottom - r.top, fDpi);
  // Unaligned controls keep their own position and width whatever space is left, and may overlap
  // others. Their height still comes from PreferredHeight, so an auto-sized label can grow.
  for (TControl* c : pick(alNone)) {
    int w = ScaleToDpi(c->fWidth, fDpi);
    c->Place(ScaleToDpi(c->fLeft, fDpi), ScaleToDpi(c->fTop, fDpi), w, c->PreferredHeight(w, fDpi), fDpi);
  }
  fAligning = false;
}

HBRUSH TControl::ColorBrush() {
  // System brushes belong to Windows and must not be deleted, so they are kept out of fBrush.
  if ((fColor & clSystemColor) == clSystemColor) return GetSysColorBrush(fColor & 0xFF);
  if (!fBrush || fBrushColor != fColor) {
    fBrush.Reset(CreateSolidBrush(ColorToRGB(fColor)));
    fBrushColor = fColor;
  }
  return fBrush.Get();
}

// A static control asks its parent for its colours. The child is found by window handle among the
// direct children, and the brush returned stays owned by that child.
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
      // A nonzero answer tells Windows the background is done; the registered classes have no
      // background brush of their own.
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
  // Each name is registered once per process. The icon is read at that moment, so one set on the
  // application later does not reach classes already registered.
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
    // A class that already exists counts as success; any other failure raises before the name is
    // remembered, so a later call tries again.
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
    // Stored at the first message that carries the pointer, so WndProc has a valid fHandle while
    // CreateWindowExW is still running.
    if (self) self->fHandle.Reset(aWnd);
  } else {
    self = reinterpret_cast<TControl*>(GetWindowLongPtrW(aWnd, GWLP_USERDATA));
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no control is
  // attached yet.
  if (!self) return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
  LRESULT result = 0;
  try {
    result = self->WndProc(aMsg, aWParam, aLParam);
  } catch (...) {
    // The exception ends here and the result stays 0. For WM_NCCREATE that answer makes the window
    // creation fail.
    HandleCallbackException();
  }
  // This is the last message a window receives. The link is cut only after WndProc has handled it,
  // and the handle is dropped without destroying the window again.
  if (aMsg == WM_NCDESTROY) {
    SetWindowLongPtrW(aWnd, GWLP_USERDATA, 0);
    self->fHandle.Release();
  }
  return result;
}

// ---- TLabel

TLabel::TLabel(TComponent* aOwner) : TControl(aOwner) { SetBounds(0, 0, 65, 17); }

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

void TLabel::SetAutoSize(bool a) {
  if (a == fAutoSize) return;
  fAutoSize = a;
  RequestAlign();
}

void TLabel::SetShowAccelChar(bool a) {
  if (a == fShowAccelChar) return;
  fShowAccelChar = a;
  Recreate();
}

// Keeps the existing window: only its style bits are rewritten and it is repainted. The parent
// then lays out again because wrapping can change the height.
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
    align = SS_EDITCONTROL | (fAlignment == taCenter         ? SS_CENTER
                              : fAlignment == taRightJustify ? SS_RIGHT
                                                             : SS_LEFT);
  else  // the system's centred and right-aligned statics wrap unless kept to one line
    align = fAlignment == taCenter         ? SS_CENTER | SS_CENTERIMAGE
            : fAlignment == taRightJustify ? SS_RIGHT | SS_CENTERIMAGE
                                           : SS_LEFTNOWORDWRAP;
  aParams.Style = WS_CHILD | WS_VISIBLE | align | (fShowAccelChar ? 0 : SS_NOPREFIX);
  aParams.ExStyle = 0;
}

// Has to match the styles chosen in CreateParams; if the two differ, the measured height no longer
// fits the text that is drawn.
UINT TLabel::DrawTextFormat() const {
  UINT f = DT_EXPANDTABS | (fWordWrap ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
  f |= fAlignment == taCenter ? DT_CENTER : fAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
  if (!fShowAccelChar) f |= DT_NOPREFIX;
  return f;
}

// The height of the wrapped text, measured the way the static control draws
// it; an empty label keeps the height of one line.
int TLabel::PreferredHeight(int aWidth, UINT aDpi) {
  if (!fAutoSize) return TControl::PreferredHeight(aWidth, aDpi);
  TScreenDC dc(GetDC(nullptr));
  if (!dc) return TControl::PreferredHeight(aWidth, aDpi);
  HGDIOBJ old = SelectObject(dc.Get(), Font().Handle(aDpi));
  String text = Caption().empty() ? String(u" ") : Caption();
  RECT rc{0, 0, aWidth, 0};
  // DT_CALCRECT draws nothing and only sets the rectangle to the size needed, here for the given
  // width.
  DrawTextW(dc.Get(), WStr(text), static_cast<int>(text.size()), &rc, DrawTextFormat() | DT_CALCRECT);
  // The old font goes back before the device context is released, so the label's font is not left
  // selected when it is deleted later.
  SelectObject(dc.Get(), old);
  return rc.bottom - rc.top;
}

void TLabel::TextChanged() { RequestAlign(); }

// ---- TPanel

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
  RegisterOwnClass(L"TPanel");
  aParams.ClassName = L"TPanel";
  aParams.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  aParams.ExStyle = 0;
}

LRESULT TPanel::WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (aMsg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint has the background erased through WM_ERASEBKGND if needed, so only the edge is
    // drawn here. It lies inside the client area, where child windows can cover it.
    HDC dc = BeginPaint(fHandle.Get(), &ps);
    if (fBevelOuter != bvNone) {
      RECT r;
      GetClientRect(fHandle.Get(), &r);
      DrawEdge(dc, &r, fBevelOuter == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    }
    EndPaint(fHandle.Get(), &ps);
    return 0;
  }
  return TControl::WndProc(aMsg, aWParam, aLParam);
}

// ---- TForm

TForm::TForm(TComponent* aOwner, const String& aWindowClass) : TControl(aOwner), fWindowClass(aWindowClass) {
  SetBounds(0, 0, 624, 441);
}

void TForm::SetBorderStyle(TFormBorderStyle a) {
  if (a == fBorderStyle) return;
  fBorderStyle = a;
  if (HandleAllocated()) {
    TCreateParams p{};
    CreateParams(p);
    // CreateParams leaves out WS_VISIBLE, so a form that is showing gets it added back here.
    // PlaceWindow then fits the outer size to the new frame.
    SetWindowLongW(fHandle.Get(), GWL_STYLE, static_cast<LONG>(p.Style | (fVisible ? WS_VISIBLE : 0)));
    SetWindowLongW(fHandle.Get(), GWL_EXSTYLE, static_cast<LONG>(p.ExStyle));
    PlaceWindow();
  }
}

// An empty handler removes the entry, which brings the default handling back.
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
  switch (fBorderStyle) {
    case bsNone:  // the system menu stays, so the taskbar's Close and Alt+F4 still work
      aParams.Style = WS_POPUP | WS_SYSMENU;
      aParams.ExStyle = 0;
      break;
    case bsSingle:
      aParams.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      aParams.ExStyle = 0;
      break;
    case bsSizeable:
      aParams.Style = WS_OVERLAPPEDWINDOW;
      aParams.ExStyle = 0;
      break;
    case bsDialog:
      aParams.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      aParams.ExStyle = WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      aParams.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
      aParams.ExStyle = WS_EX_TOOLWINDOW;
      break;
  }
  aParams.Style |= WS_CLIPCHILDREN;
  bool isMain = Application && Application->MainForm() == this;
  // With MainFormOnTaskBar, the main form has no owner and the other forms are owned by its
  // window, which Handle() creates if necessary. Otherwise the application's hidden window owns
  // them all.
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
  // Without a window there is nothing to move; the stored bounds are used when it is created.
  if (HandleAllocated()) PlaceWindow();
}

// The stored size is the client area at 96 dpi; the frame comes on top.
void TForm::PlaceWindow() {
  HWND h = fHandle.Get();
  // At 144 dpi a stored width of 624 gives a client area 936 pixels wide. Adjusting moves left and
  // top below zero, so only the differences are used afterwards.
  RECT r{0, 0, ScaleToDpi(Width(), fDpi), ScaleToDpi(Height(), fDpi)};
  AdjustRectForDpi(r, static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)),
                   static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)), fDpi);
  int w = r.right - r.left, ht = r.bottom - r.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  switch (fPosition) {
    case poScreenCenter:
      // The system metrics describe the primary monitor. Each later change of bounds or border
      // style comes through here as well and centres the form again.
      x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - ht) / 2;
      break;
    case poDesigned:
      x = ScaleToDpi(Left(), fDpi);
      y = ScaleToDpi(Top(), fDpi);
      break;
    case poDefault:
      flags |= SWP_NOMOVE;
      break;
  }
  SetWindowPos(h, nullptr, x, y, w, ht, flags);
  AlignControls();
}

void TForm::Show() {
  HWND h = Handle();
  if (fVisible) return;
  // Set before OnShow, so a nested Show from the handler returns early. The handler runs while the
  // window is still hidden.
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
  // Handlers are looked up first, so one for WM_CLOSE or WM_SIZE also replaces the closing or the
  // layout done further down.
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
      // The new dpi goes in before the window is resized, because the resize sends WM_SIZE and the
      // layout then uses fDpi. The rectangle in the message is the one Windows suggests for the
      // new monitor.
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

// ---- TApplication

TApplication::TApplication() : TComponent(nullptr) {
  Application = this;
  String exe = ExeName();
  size_t slash = exe.find_last_of(u"\\/");
  // The title is the file name without its last extension: C:\Tools\Viewer.exe gives Viewer. A dot
  // in first place is kept, so the title is not emptied.
  fTitle = slash == String::npos ? exe : exe.substr(slash + 1);
  size_t dot = fTitle.find_last_of(u'.');
  if (dot != String::npos && dot > 0) fTitle.resize(dot);
}

TApplication::~TApplication() {
  // Forms go in reverse order, while Application and the hidden window still exist; that window
  // may own theirs, and destroying it first would take them along.
  for (auto it = fForms.rbegin(); it != fForms.rend(); ++it) delete *it;
  fForms.clear();
  fMainForm = nullptr;
  if (fPreviousHandler) SetCallbackExceptionHandler(fPreviousHandler);
  fHandle.Reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  // Once a previous handler is saved, further calls do nothing, and the destructor puts the saved
  // one back.
  if (!fPreviousHandler) fPreviousHandler = SetCallbackExceptionHandler(AppExceptionHandler);
}

void TApplication::Run() {
  if (fMainForm) fMainForm->Show();
  MSG msg;
  while (!fTerminated) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT and -1 on failure, so its result cannot be treated as a
    // simple true or false.
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  fTerminated = true;
}

// Only posts WM_QUIT to the calling thread, so it belongs on the thread that runs the loop. The
// code after the call still runs, and the loop ends when it fetches the message.
void TApplication::Terminate() { PostQuitMessage(0); }

String TApplication::ExeName() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return String();
    // A result equal to the buffer size means the path was cut off. The buffer then doubles from
    // 260 to 520, 1040 and so on until the path fits; a failed call gives an empty string.
    if (n < buffer.size()) return String(reinterpret_cast<const Char*>(buffer.data()), n);
    buffer.resize(buffer.size() * 2);  // truncated: long paths exceed MAX_PATH
  }
}

HWND TApplication::Handle() {
  // Created on first use: a window of zero size without WS_VISIBLE, which serves as owner for
  // forms.
  if (!fHandle) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"TApplication";
    if (!RegisterClassExW(&wc)) {
      DWORD code = GetLastError();
      if (code != ERROR_CLASS_ALREADY_EXISTS) RaiseOSError(code);
    }
    HWND h = CreateWindowExW(0, L"TApplication", WStr(fTitle), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
    if (!h) RaiseLastOSError();
    fHandle.Reset(h);
  }
  return fHandle.Get();
}

void TApplication::ShowException(std::exception_ptr aError) {
  String text = u"An unexpected error occurred.";
  try {
    // Rethrowing is the way to get at the type behind the pointer, which must not be null. The
    // first matching catch supplies the text; the last one is empty and leaves the general
    // message.
    std::rethrow_exception(aError);
  } catch (const Exception& e) {
    text = e.Message();
  } catch (const std::exception& e) {
    text = Utf8ToString(e.what());
  } catch (...) {
  }
  // HandleAllocated is tested first because Handle() would otherwise create the main window just
  // to show an error.
  HWND owner = fMainForm && fMainForm->HandleAllocated() ? fMainForm->Handle() : nullptr;
  MessageBoxW(owner, WStr(text), WStr(fTitle), MB_OK | MB_ICONSTOP);
}
