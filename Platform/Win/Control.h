#pragma once
// The base of the window classes: a control with a window of its own.
#include <windows.h>

#include <vector>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/String.h"
#include "Platform/Win/Dpi.h"
#include "Platform/Win/Font.h"
#include "Platform/Win/Handles.h"

enum TAlign { alNone, alTop };

// Children are laid out by their Align inside the parent's client area: the
// top-aligned ones stack from the top in the order of their Top, full width;
// the others stay where their bounds put them. A form grows to hold the stack.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* aOwner);
  ~TControl() override;

  void SetParent(TControl* aParent);
  void SetAlign(TAlign aAlign);
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetBounds(int aLeft, int aTop, int aWidth, int aHeight);
  void SetWidth(int a) { SetBounds(fLeft, fTop, a, fHeight); }
  void SetHeight(int a) { SetBounds(fLeft, fTop, fWidth, a); }

  const String& Caption() const { return fCaption; }
  void SetCaption(const String& aCaption);
  TFont& Font() { return fFont; }
  bool ParentFont() const { return fParentFont; }
  void SetColor(TColor aColor);
  void SetParentColor(bool a);

  bool HandleAllocated() const { return fHandle.Valid(); }
  HWND Handle();  // made on first use, with the parent's first
  UINT Dpi() const { return fDpi; }

 protected:
  struct TCreateParams {
    const wchar_t* ClassName;
    DWORD Style;
    DWORD ExStyle;
    HWND WndParent;
    int X, Y, Width, Height;
  };
  virtual void CreateParams(TCreateParams& aParams) = 0;
  // True for windows of our own classes; a window of a system class is
  // subclassed, so that its messages come to WndProc too.
  virtual bool OwnWindowClass() const { return true; }
  // Every message of the window while it is this control's; the default
  // processing is the system class's procedure, or DefWindowProcW for ours.
  virtual LRESULT WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam);
  // The height the control wants at aWidth pixels, in pixels of aDpi.
  virtual int PreferredHeight(int aWidth, UINT aDpi);
  virtual void TextChanged() {}
  virtual void FontChanged();
  virtual void BoundsChanged();
  // After the window exists and before the children's windows are made.
  virtual void HandleCreated() {}
  // The window is gone for good, and its handle let go: destroyed on this
  // thread, or by another thread's destruction of a window it was moved into.
  virtual void Destroyed() {}
  void CreateHandle();
  void DestroyHandle();
  void AlignControls();
  // After AlignControls: the height, in pixels, of the top-aligned children
  // stacked from the top of the client area.
  virtual void TopAlignedHeight(int aHeight) {}
  void RequestAlign();
  void SetDpi(UINT aDpi);
  HBRUSH ColorBrush();
  // The parent window's answer to WM_CTLCOLORSTATIC from a child.
  LRESULT ChildColor(HWND aChild, HDC aDC);
  // A top-level window shows its class icon on the taskbar and in Alt+Tab; a
  // child shows none, and its class goes without the load.
  enum class TClassIcon { None, Application };
  static void RegisterOwnClass(const wchar_t* aClassName, TClassIcon aIcon);
  static LRESULT CALLBACK StaticWndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam);
  static void CALLBACK CheckDestructions(HWND, UINT, UINT_PTR aTimer, DWORD);

  TWindowHandle fHandle;
  UINT fDpi = kDesignDpi;
  std::vector<TControl*> fControls;

 private:
  void ParentFontChanged();
  void ParentColorChanged();
  void Attach(HWND aWnd);
  void Detach(HWND aWnd);
  void ReleaseDeadHandles();
  // After a destruction message that no DestroyWindow of this thread brought:
  // once it has returned, the window tells whether it was real.
  void CheckDestructionLater(HWND aWnd);
  void Place(int aX, int aY, int aWidth, int aHeight, UINT aDpi);
  void SendFont();

  TControl* fParent = nullptr;
  TAlign fAlign = alNone;
  int fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
  String fCaption;
  TFont fFont;
  bool fParentFont = true;
  TColor fColor = clBtnFace;
  bool fParentColor = true;
  bool fAligning = false;
  bool fInheritingFont = false;
  TBrushHandle fBrush;  // for RGB colours; system colours have brushes of their own
  TColor fBrushColor = 0;
  WNDPROC fClassWndProc = nullptr;  // a system class's procedure, while we subclass its window
};
