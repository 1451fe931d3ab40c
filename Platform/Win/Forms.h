#pragma once
// The window classes the program stands on: the application object, forms and
// a few controls. Sizes are given at 96 dots per inch and scaled to the dpi of
// the window they appear in.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/String.h"
#include "Platform/Win/Handles.h"
#include "Platform/Win/WideText.h"

// An RGB value, or a system colour: clSystemColor plus the COLOR_ index.
using TColor = int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
COLORREF ColorToRGB(TColor aColor);

constexpr int kDesignDpi = 96;
inline int ScaleToDpi(int aValue, UINT aDpi) { return MulDiv(aValue, static_cast<int>(aDpi), kDesignDpi); }

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

class TFont {
 public:
  TFont() = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  void Assign(const TFont& aSource);

  const String& Name() const { return fName; }
  void SetName(const String& aName);
  // Pixels at 96 dpi; negative is the character height, as in LOGFONT.
  int Height() const { return fHeight; }
  void SetHeight(int aHeight);
  int Size() const;  // points
  void SetSize(int aSize);
  BYTE Charset() const { return fCharset; }
  void SetCharset(BYTE aCharset);
  TColor Color() const { return fColor; }
  void SetColor(TColor aColor);
  TFontStyles Style() const { return fStyle; }
  void SetStyle(TFontStyles aStyle);

  // The font object for aDpi; kept until the font or the dpi changes.
  HFONT Handle(UINT aDpi);
  std::function<void()> OnChange;

 private:
  void Changed();

  String fName = u"Tahoma";
  int fHeight = -11;
  BYTE fCharset = DEFAULT_CHARSET;
  TColor fColor = clWindowText;
  TFontStyles fStyle = 0;
  TFontHandle fHandle;
  UINT fHandleDpi = 0;
};

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TMessageHandler = std::function<void(TMessage& Message)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A control with a window of its own. Children are laid out by their Align
// inside the parent's client area; the order among top-aligned ones is their Top.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* aOwner);
  ~TControl() override;

  TControl* Parent() const { return fParent; }
  void SetParent(TControl* aParent);
  TAlign Align() const { return fAlign; }
  void SetAlign(TAlign aAlign);
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetBounds(int aLeft, int aTop, int aWidth, int aHeight);
  void SetLeft(int a) { SetBounds(a, fTop, fWidth, fHeight); }
  void SetTop(int a) { SetBounds(fLeft, a, fWidth, fHeight); }
  void SetWidth(int a) { SetBounds(fLeft, fTop, a, fHeight); }
  void SetHeight(int a) { SetBounds(fLeft, fTop, fWidth, a); }

  const String& Caption() const { return fCaption; }
  void SetCaption(const String& aCaption);
  TFont& Font() { return fFont; }
  bool ParentFont() const { return fParentFont; }
  void SetParentFont(bool a);
  TColor Color() const { return fColor; }
  void SetColor(TColor aColor);
  bool ParentColor() const { return fParentColor; }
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
  // True for windows of our own classes, which come to WndProc.
  virtual bool OwnWindowClass() const { return true; }
  virtual LRESULT WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam);
  // The height the control wants at aWidth pixels, in pixels of aDpi.
  virtual int PreferredHeight(int aWidth, UINT aDpi);
  virtual void TextChanged() {}
  virtual void FontChanged();
  virtual void BoundsChanged();
  // After the window exists and before the children's windows are made.
  virtual void HandleCreated() {}
  void CreateHandle();
  void DestroyHandle();
  void AlignControls();
  void RequestAlign();
  void SetDpi(UINT aDpi);
  HBRUSH ColorBrush();
  // The parent window's answer to WM_CTLCOLORSTATIC from a child.
  LRESULT ChildColor(HWND aChild, HDC aDC);
  static void RegisterOwnClass(const wchar_t* aClassName);
  static LRESULT CALLBACK StaticWndProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam);

  TWindowHandle fHandle;
  UINT fDpi = kDesignDpi;
  std::vector<TControl*> fControls;

 private:
  void ParentFontChanged();
  void ParentColorChanged();
  void ReleaseDeadHandles();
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
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* aOwner);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment a);
  // Wraps at blanks, and breaks a word wider than a line at the edge.
  bool WordWrap() const { return fWordWrap; }
  void SetWordWrap(bool a);
  bool AutoSize() const { return fAutoSize; }
  void SetAutoSize(bool a);
  // "&" marks the next character as an accelerator, as the system's labels do.
  bool ShowAccelChar() const { return fShowAccelChar; }
  void SetShowAccelChar(bool a);

 protected:
  void CreateParams(TCreateParams& aParams) override;
  bool OwnWindowClass() const override { return false; }
  int PreferredHeight(int aWidth, UINT aDpi) override;
  void TextChanged() override;

 private:
  void Recreate();
  UINT DrawTextFormat() const;

  TAlignment fAlignment = taLeftJustify;
  bool fWordWrap = false;
  bool fAutoSize = true;
  bool fShowAccelChar = true;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TControl {
 public:
  explicit TPanel(TComponent* aOwner);
  TBevelCut BevelOuter() const { return fBevelOuter; }
  void SetBevelOuter(TBevelCut a);

 protected:
  void CreateParams(TCreateParams& aParams) override;
  LRESULT WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) override;

 private:
  TBevelCut fBevelOuter = bvRaised;
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
enum TPosition { poDesigned, poDefault, poScreenCenter };

class TForm : public TControl {
 public:
  // aWindowClass names the form's window class, registered once.
  TForm(TComponent* aOwner, const String& aWindowClass);

  int ClientWidth() const { return Width(); }
  void SetClientWidth(int a) { SetWidth(a); }
  int ClientHeight() const { return Height(); }
  void SetClientHeight(int a) { SetHeight(a); }
  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TFormBorderStyle a);
  TPosition Position() const { return fPosition; }
  void SetPosition(TPosition a) { fPosition = a; }

  void SetOnCreate(TNotifyEvent a) { fOnCreate = std::move(a); }
  void SetOnShow(TNotifyEvent a) { fOnShow = std::move(a); }
  // One handler per message id; it runs in place of the default handling.
  void SetMessageHandler(UINT aMsg, TMessageHandler aHandler);

  // Runs OnCreate; the application calls it once the form is constructed.
  virtual void AfterConstruction();
  void Show();
  void Hide();
  bool Visible() const { return fVisible; }
  // Closing the main form ends the application; any other form hides.
  void Close();

 protected:
  void CreateParams(TCreateParams& aParams) override;
  LRESULT WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) override;
  void BoundsChanged() override;
  void HandleCreated() override;

 private:
  void PlaceWindow();

  String fWindowClass;
  TFormBorderStyle fBorderStyle = bsSizeable;
  TPosition fPosition = poDesigned;
  TNotifyEvent fOnCreate;
  TNotifyEvent fOnShow;
  std::map<UINT, TMessageHandler> fMessageHandlers;
  bool fVisible = false;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;  // frees the forms it created

  void Initialize();
  bool MainFormOnTaskBar() const { return fMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool a) { fMainFormOnTaskBar = a; }
  TForm* MainForm() const { return fMainForm; }
  const String& Title() const { return fTitle; }
  void SetTitle(const String& a) { fTitle = a; }
  // The program's icon among its resources, for the windows of its forms;
  // set before the first form is created. None by default.
  const String& IconResource() const { return fIconResource; }
  void SetIconResource(const String& a) { fIconResource = a; }

  // The first form created is the main form.
  template <class T>
  void CreateForm(T*& aReference) {
    T* form = new T(this);
    aReference = form;
    fForms.push_back(form);
    if (!fMainForm) fMainForm = form;
    form->AfterConstruction();
  }
  // Shows the main form and dispatches messages until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return fTerminated; }

  // The full path of the program's file, as the system reports it.
  static String ExeName();
  // Owner of forms that must not have a taskbar button of their own.
  HWND Handle();
  void ShowException(std::exception_ptr aError);

 private:
  bool fMainFormOnTaskBar = false;
  TForm* fMainForm = nullptr;
  String fTitle;
  String fIconResource;
  bool fTerminated = false;
  std::vector<TForm*> fForms;
  TWindowHandle fHandle;
  void (*fPreviousHandler)(std::exception_ptr) = nullptr;
};

// The one application object, while it exists.
extern TApplication* Application;
