// The window classes in this process: layout, fonts, and an exception
// escaping a handler shown by the application object.
#include "Platform/Win/Forms.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which they need
#include <objbase.h>
#include <oleacc.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/Handles.h"
#include "Platform/Win/LiveRegion.h"
#include "Platform/Win/OSError.h"
#include "tests/support/LiveRegionEvents.h"
#include "tests/support/TarvekWindow.h"

namespace {

// A borderless form of the main window's client size.
template <class F = TForm>
F* NewMainSizedForm(TApplication& aApp) {
  auto* form = new F(&aApp, u"TTarvekTestForm");
  form->SetBorderStyle(bsNone);
  form->SetClientWidth(477);
  form->SetClientHeight(248);
  return form;
}

// A form with the main window's layout: label made first at Top 99, panel second at Top 0.
struct LayoutForm {
  TApplication app;
  TForm* form;
  TLabel* label;
  TPanel* panel;
  LayoutForm() {
    form = NewMainSizedForm(app);
    label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(0, 99, 477, 13);
    label->SetAlign(alTop);
    label->SetAlignment(taCenter);
    label->SetWordWrap(true);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 477, 99);
    panel->SetAlign(alTop);
    panel->SetBevelOuter(bvNone);
  }
  RECT Rect(TControl* c) { return ChildRect(form->Handle(), c->Handle()); }
};

// The height of aText in aFont at aWidth pixels, measured with aFormat.
int TextHeight(HFONT aFont, const String& aText, int aWidth, UINT aFormat) {
  TScreenDC dc(GetDC(nullptr));
  HGDIOBJ old = SelectObject(dc.Get(), aFont);
  RECT r{0, 0, aWidth, 0};
  DrawTextW(dc.Get(), WStr(aText), static_cast<int>(aText.size()), &r, aFormat | DT_CALCRECT);
  SelectObject(dc.Get(), old);
  return r.bottom - r.top;
}

// The pixels of a aWidth x aHeight bitmap that aPaint fills through a memory DC.
template <class F>
std::vector<uint32_t> Painted(int aWidth, int aHeight, F aPaint) {
  TScreenDC screen(GetDC(nullptr));
  HDC dc = CreateCompatibleDC(screen.Get());
  TGdiObjectHandle bitmap(CreateCompatibleBitmap(screen.Get(), aWidth, aHeight));
  HGDIOBJ old = SelectObject(dc, bitmap.Get());
  aPaint(dc);
  SelectObject(dc, old);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = aWidth;
  bi.bmiHeader.biHeight = -aHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(aWidth) * aHeight);
  GetDIBits(dc, static_cast<HBITMAP>(bitmap.Get()), 0, aHeight, pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  return pixels;
}

// The monitor that holds most of aWnd.
MONITORINFO MonitorOf(HWND aWnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(aWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor;
}

// The top left corner of a window of aWidth x aHeight centred on aMonitor.
POINT CentredOn(const RECT& aMonitor, int aWidth, int aHeight) {
  return {aMonitor.left + (aMonitor.right - aMonitor.left - aWidth) / 2,
          aMonitor.top + (aMonitor.bottom - aMonitor.top - aHeight) / 2};
}

// Another thread stands for another program: what it sends is handled while
// this thread pumps messages, as a message from another process is.
void SendFromAnotherThread(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  std::atomic<bool> done{false};
  std::thread sender([&] {
    SendMessageW(aWnd, aMsg, aWParam, aLParam);
    done = true;
  });
  PumpMessagesUntil([&] { return done.load(); }, 10000);
  sender.join();
}

// Sends aMsg as another program would: from another thread, or posted.
void SendOrPost(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam, bool aPost) {
  if (aPost) {
    PostMessageW(aWnd, aMsg, aWParam, aLParam);
    ProcessMessages();
  } else {
    SendFromAnotherThread(aWnd, aMsg, aWParam, aLParam);
  }
}

// One function of a system DLL replaced in this program's import table while
// it lives: every call the program makes to it goes to aReplacement.
class ImportReplaced {
 public:
  ImportReplaced(const char* aDll, const char* aFunction, void* aReplacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* nt =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), aDll) != 0) continue;
      auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
      auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; name->u1.AddressOfData; ++name, ++slot) {
        if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), aFunction) != 0) continue;
        fSlot = reinterpret_cast<void**>(&slot->u1.Function);
        fOriginal = Swap(aReplacement);
        return;
      }
    }
  }
  ~ImportReplaced() {
    if (fSlot) Swap(fOriginal);
  }
  ImportReplaced(const ImportReplaced&) = delete;
  ImportReplaced& operator=(const ImportReplaced&) = delete;
  bool Done() const { return fSlot != nullptr; }
  void* Original() const { return fOriginal; }

 private:
  void* Swap(void* aFunction) {
    DWORD protection = 0;
    VirtualProtect(fSlot, sizeof *fSlot, PAGE_READWRITE, &protection);
    void* old = std::exchange(*fSlot, aFunction);
    VirtualProtect(fSlot, sizeof *fSlot, protection, &protection);
    return old;
  }
  void** fSlot = nullptr;
  void* fOriginal = nullptr;
};

// The windows and messages that DefWindowProcW got from the program while recorded.
std::vector<std::pair<HWND, UINT>>* gDefaultCalls = nullptr;
WNDPROC gSystemDefWindowProc = nullptr;

LRESULT WINAPI RecordingDefWindowProc(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (gDefaultCalls) gDefaultCalls->emplace_back(aWnd, aMsg);
  return gSystemDefWindowProc(aWnd, aMsg, aWParam, aLParam);
}

// A form whose dpi a test sets, as if the system had reported another one before.
struct DpiForm : TForm {
  using TControl::SetDpi;
  using TForm::TForm;
};

// Whether the system marks live regions here, where the label then keeps COM
// up on its thread for its window's life. Asked on a thread of its own.
bool SystemMarksLiveRegions() {
  bool marks = false;
  std::thread([&] {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND probe =
        CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    IAccPropServices* services = nullptr;
    if (probe &&
        SUCCEEDED(CoCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                   kAccPropServicesInterface, reinterpret_cast<void**>(&services)))) {
      VARIANT polite{};
      polite.vt = VT_I4;
      polite.lVal = 1;
      marks = SUCCEEDED(services->SetHwndProp(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                              kLiveSettingProperty, polite));
      if (marks)
        services->ClearHwndProps(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &kLiveSettingProperty,
                                 1);
      services->Release();
    }
    if (probe) DestroyWindow(probe);
    if (SUCCEEDED(com)) CoUninitialize();
  }).join();
  return marks;
}

std::string Hex(long aValue) {
  std::ostringstream s;
  s << "0x" << std::hex << aValue;
  return s.str();
}

}  // namespace

TEST(Forms, FontSizeAndHeightAtNinetySixDpi) {
  TFont f;
  f.SetHeight(-11);
  EXPECT_EQ(f.Size(), 8);
  f.SetSize(f.Size() * 3);
  EXPECT_EQ(f.Height(), -32);
  EXPECT_EQ(f.Size(), 24);
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(f.Handle(96), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -32);
  ASSERT_EQ(GetObjectW(f.Handle(144), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -48) << "scaled with the dpi";
  EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
}

TEST(Forms, FontStylesReachTheFontObject) {
  TFont f;
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(f.Handle(96), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_FALSE(lf.lfItalic || lf.lfUnderline || lf.lfStrikeOut);
  f.SetStyle(fsBold | fsItalic | fsUnderline | fsStrikeOut);
  ASSERT_EQ(GetObjectW(f.Handle(96), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic && lf.lfUnderline && lf.lfStrikeOut);
}

TEST(Forms, TopAlignedControlsStackByTopAndLabelGrowsDownward) {
  LayoutForm f;
  f.form->Handle();
  RECT p = f.Rect(f.panel), l = f.Rect(f.label);
  EXPECT_EQ(p.top, 0);
  EXPECT_EQ(p.bottom, 99);
  EXPECT_EQ(p.right - p.left, 477);
  EXPECT_EQ(l.top, 99);
  EXPECT_EQ(l.right - l.left, 477);
  int oneLine = l.bottom - l.top;
  EXPECT_GT(oneLine, 0) << "an empty label keeps one line's height";

  f.label->SetCaption(u"Short");
  EXPECT_EQ(f.Rect(f.label).bottom - f.Rect(f.label).top, oneLine);
  // Twice the width of the label in 8-point Tahoma, and more in any wider font.
  f.label->SetCaption(
      u"A status text far longer than the window is wide, so that it wraps at word boundaries "
      u"however narrow the font it is drawn in, and goes on to a second line and then a third");
  l = f.Rect(f.label);
  EXPECT_EQ(l.top, 99);
  EXPECT_GE(l.bottom - l.top, 2 * oneLine);
  EXPECT_EQ(WindowText(f.label->Handle()), f.label->Caption());
}

// A text with more lines than the client area has room for makes the form
// taller, as wide as before, so that the label ends inside it; a shorter text
// gives the height back. A centred form stays centred on its monitor, one
// placed by design keeps its top left corner.
TEST(Forms, TopAlignedControlsTallerThanTheClientAreaMakeTheFormGrow) {
  const String kLong =
      u"A status text far longer than the window is wide, so that it wraps at word boundaries "
      u"however narrow the font it is drawn in, and goes on to a fifth line and then a sixth";
  for (TPosition position : {poDesigned, poScreenCenter}) {
    SCOPED_TRACE(position == poDesigned ? "placed by design" : "centred");
    LayoutForm f;
    f.form->SetPosition(position);
    f.label->Font().SetSize(24);
    HWND h = f.form->Handle();
    RECT before{};
    GetWindowRect(h, &before);
    f.label->SetCaption(kLong);
    RECT client{}, after{};
    GetClientRect(h, &client);
    GetWindowRect(h, &after);
    const RECT l = f.Rect(f.label);
    ASSERT_GT(l.bottom, 248) << "the text must need more room than the form has";
    EXPECT_EQ(l.bottom - l.top, TextHeight(f.label->Font().Handle(96), kLong, 477,
                                           DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL));
    EXPECT_EQ(client.right, 477);
    EXPECT_EQ(client.bottom, l.bottom);
    if (position == poScreenCenter) {
      const POINT centred = CentredOn(MonitorOf(h).rcMonitor, 477, client.bottom);
      EXPECT_EQ(after.left, centred.x);
      EXPECT_EQ(after.top, centred.y);
    } else {
      EXPECT_EQ(after.left, before.left);
      EXPECT_EQ(after.top, before.top);
    }

    f.label->SetCaption(u"Short");
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 477);
    EXPECT_EQ(client.bottom, 248);
  }
}

// Texts that name files: a path wider than the label breaks at its edge, "&" is
// a character when ShowAccelChar is off, and the control draws what was measured.
TEST(Forms, WrappedLabelBreaksAWordWiderThanALineAndDrawsWhatItMeasures) {
  struct Case {
    const char* name;
    String text;
    bool showAccelChar, longWord;
  };
  const Case cases[] = {
      {"a path wider than the label",
       u"Cannot open C:\\Velmora\\Updates\\VelmoraSetupForEveryMachineAndEveryLanguage.exe", true, true},
      {"an ampersand shown as set", u"C:\\R&D\\setup.exe", false, false},
      {"both", u"Cannot open C:\\R&D\\Updates\\VelmoraSetupForEveryMachineAndEveryLanguage.exe", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LayoutForm f;
    f.label->Font().SetSize(24);
    f.label->SetShowAccelChar(k.showAccelChar);
    f.label->SetCaption(k.text);
    HWND label = f.label->Handle();
    LONG style = GetWindowLongW(label, GWL_STYLE);
    EXPECT_NE(style & SS_EDITCONTROL, 0) << std::hex << style;
    EXPECT_EQ((style & SS_NOPREFIX) != 0, !k.showAccelChar) << std::hex << style;

    HFONT font = f.label->Font().Handle(f.label->Dpi());
    UINT format = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS | (k.showAccelChar ? 0 : DT_NOPREFIX);
    int broken = TextHeight(font, k.text, 477, format | DT_EDITCONTROL);
    RECT r = f.Rect(f.label);
    EXPECT_EQ(r.right - r.left, 477);
    EXPECT_EQ(r.bottom - r.top, broken);
    if (k.longWord) {
      EXPECT_GT(broken, TextHeight(font, k.text, 477, format)) << "breaking at blanks only cuts it off";
    }

    // What the control draws, against the text drawn by hand with the same rule.
    int w = r.right - r.left, h = r.bottom - r.top;
    auto control = Painted(w, h, [&](HDC dc) {
      SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    });
    auto drawn = Painted(w, h, [&](HDC dc) {
      RECT all{0, 0, w, h};
      FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkMode(dc, TRANSPARENT);
      HGDIOBJ old = SelectObject(dc, font);
      DrawTextW(dc, WStr(k.text), static_cast<int>(k.text.size()), &all, format | DT_EDITCONTROL);
      SelectObject(dc, old);
    });
    size_t differ = 0;
    for (size_t i = 0; i < control.size(); ++i) differ += control[i] != drawn[i];
    EXPECT_EQ(differ, 0u) << "pixels that differ";
  }
}

// An RGB colour paints a control's background, and a label that takes its
// parent's colour is drawn on it.
TEST(Forms, RgbColourPaintsThePanelAndTheLabelOnIt) {
  LayoutForm f;
  const TColor kRed = 0x0000FF;  // as a COLORREF: red
  f.panel->SetColor(kRed);
  f.label->SetParent(f.panel);
  f.label->SetAlign(alNone);
  f.label->SetBounds(10, 10, 100, 13);
  HWND panel = f.panel->Handle(), label = f.label->Handle();
  RECT p = ChildRect(f.form->Handle(), panel), l = ChildRect(panel, label);
  auto background = Painted(p.right - p.left, p.bottom - p.top, [&](HDC dc) {
    SendMessageW(panel, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  });
  auto text = Painted(l.right - l.left, l.bottom - l.top, [&](HDC dc) {
    SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  });
  for (const auto* pixels : {&background, &text}) {
    size_t red = 0;
    for (uint32_t px : *pixels) red += (px & 0xFFFFFF) == 0xFF0000;  // 0xRRGGBB in a 32-bit DIB
    EXPECT_EQ(red, pixels->size()) << "pixels in red";
  }
}

// A handler sees the message as it was sent, and its Result is the window's answer.
TEST(Forms, MessageHandlerSeesTheMessageAndAnswersWithItsResult) {
  TApplication app;
  auto* form = new TForm(&app, u"TTarvekTestForm");
  const UINT kAsk = WM_APP + 9;
  TMessage seen{};
  form->SetMessageHandler(kAsk, [&](TMessage& m) {
    seen = m;
    m.Result = 1234;
  });
  EXPECT_EQ(SendMessageW(form->Handle(), kAsk, 5, 6), 1234);
  EXPECT_EQ(seen.Msg, kAsk);
  EXPECT_EQ(seen.WParam, 5u);
  EXPECT_EQ(seen.LParam, 6);
  EXPECT_EQ(seen.Result, 0) << "the answer starts at 0";
  form->SetMessageHandler(kAsk, nullptr);
  EXPECT_EQ(SendMessageW(form->Handle(), kAsk, 5, 6), 0) << "without a handler, the default handling";
}

TEST(Forms, ChildFontFollowsTheFormUntilSetOfItsOwn) {
  LayoutForm f;
  f.form->Font().SetHeight(-11);
  EXPECT_EQ(f.label->Font().Height(), -11);
  f.form->Font().SetName(u"Arial");
  EXPECT_EQ(f.label->Font().Name(), u"Arial");
  f.label->Font().SetSize(24);
  EXPECT_FALSE(f.label->ParentFont());
  f.form->Font().SetHeight(-13);
  EXPECT_EQ(f.label->Font().Height(), -32);
  f.form->Handle();
  HFONT sent = reinterpret_cast<HFONT>(SendMessageW(f.label->Handle(), WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(sent, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -32);
}

TEST(Forms, ChildWindowsDestroyedWithTheirParentAreLetGo) {
  LayoutForm f;
  HWND label = f.label->Handle();
  ASSERT_TRUE(IsWindow(label));
  DestroyWindow(f.form->Handle());
  EXPECT_FALSE(f.form->HandleAllocated());
  EXPECT_FALSE(f.label->HandleAllocated()) << "a stale handle could later destroy another window";
  EXPECT_FALSE(f.panel->HandleAllocated());
}

// Window failures read as every other OS error; a failure that left no code
// still raises, without the system's text for success.
TEST(Forms, WindowCreationFailuresRaiseTheOSError) {
  const String kUnregistered = u"TTarvekTestUnregistered";
  {
    TForm first(nullptr, kUnregistered);
    first.Handle();
  }
  // Behind the library's back: it will not register the class again.
  ASSERT_TRUE(UnregisterClassW(WStr(kUnregistered), GetModuleHandleW(nullptr)));
  struct Case {
    const char* name;
    String windowClass;
    uint32_t code;
    String message;
  };
  const Case cases[] = {
      {"a class gone from the system", kUnregistered, ERROR_CLASS_DOES_NOT_EXIST,
       OSErrorMessage(ERROR_CLASS_DOES_NOT_EXIST)},
      {"an empty class name, refused under Wine without a code", u"", 0, u"OS error 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TForm form(nullptr, k.windowClass);
    try {
      form.Handle();
      ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), k.code);
      EXPECT_EQ(e.Message(), k.message);
      EXPECT_FALSE(form.HandleAllocated());
    }
  }
  EXPECT_EQ(OSErrorMessage(ERROR_CLASS_DOES_NOT_EXIST).rfind(u"OS error 1411: ", 0), 0u)
      << "the system's text on one line";
  EXPECT_EQ(OSErrorMessage(ERROR_CLASS_DOES_NOT_EXIST).find(u'\n'), String::npos);
}

// The taskbar button and Alt+Tab show a top-level window's class icon; a
// child shows none, so its class loads none. Run alone as well (a ctest of
// its own), so that this case registers the panel's class itself.
TEST(Forms, ClassIconOnlyWhereAWindowShowsIt) {
  TApplication app;
  app.SetIconResource(u"TESTICON");
  auto* form = new TForm(&app, u"TTarvekIconTestForm");
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  EXPECT_NE(GetClassLongPtrW(form->Handle(), GCLP_HICON), 0u);
  EXPECT_EQ(GetClassLongPtrW(panel->Handle(), GCLP_HICON), 0u);
}

TEST(Forms, ExceptionEscapingAHandlerIsShownInAMessageBox) {
  TApplication app;
  app.Initialize();
  auto* form = new TForm(&app, u"TTarvekTestForm");
  const UINT kBoom = WM_APP + 7;
  form->SetMessageHandler(kBoom, [](TMessage&) { throw Exception(u"Something went wrong."); });

  std::atomic<bool> seen{false};
  String text, title;
  std::thread watcher([&] {
    HWND box = WaitForMessageBox(GetCurrentProcessId(), 10000);
    if (!box) return;
    text = MessageBoxText(box);
    title = WindowText(box);
    seen = true;
    DismissMessageBox(box);
  });
  SendMessageW(form->Handle(), kBoom, 0, 0);  // returns once the box is dismissed
  watcher.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(text, u"Something went wrong.");
  EXPECT_EQ(title, app.Title());
  EXPECT_EQ(app.Title(), u"win_Forms");
}

// A label that is a live region tells assistive technology each change of its
// text once, from its own window, once the new text is in place: the text read
// on the raising thread inside each event is the new one. Setting the text it
// has is no change, and a label that is no live region tells nothing. (That
// the name read in each event is the new text is seen from another process,
// in the status window's end-to-end suite.)
TEST(Forms, LiveRegionLabelAnnouncesEachChangeOfItsText) {
  LiveRegionEvents events(EventNames::Unread);
  ASSERT_TRUE(events.Listening());
  // On a thread of its own: under Wine a thread that had a message queue
  // before another thread set the hook may not raise events to it at all.
  std::thread([&] {
    LayoutForm f;
    f.label->SetLiveRegion(true);
    auto* plain = new TLabel(f.form);
    plain->SetParent(f.form);
    f.form->Handle();  // the label's window exists, with its empty text: nothing to announce
    const uint32_t self = GetCurrentProcessId();
    const String texts[] = {u"Waiting...", u"Updating Velmora...", u"Update complete."};
    size_t want = 0;
    for (const String& text : texts) {
      f.label->SetCaption(text);
      f.label->SetCaption(text);
      plain->SetCaption(text);
      ++want;
      ASSERT_TRUE(PumpMessagesUntil([&] { return events.Of(self).size() >= want; }, 10000))
          << StringToUtf8(text);
    }
    PumpMessagesUntil([&] { return events.Of(self).size() > want; }, 300);  // one that should not come
    std::vector<LiveRegionEvent> seen = events.Of(self);
    ASSERT_EQ(seen.size(), std::size(texts));
    for (const LiveRegionEvent& e : seen) {
      EXPECT_EQ(e.window, f.label->Handle());
      EXPECT_EQ(e.object, OBJID_CLIENT);
      EXPECT_EQ(e.child, CHILDID_SELF);
    }
    std::vector<String> inside;
    for (const LiveRegionEvent& e : events.InContextOf(self)) {
      inside.push_back(e.text);
      EXPECT_EQ(e.window, f.label->Handle());
    }
    EXPECT_EQ(inside, std::vector<String>(std::begin(texts), std::end(texts)));
  }).join();
}

// A window's end is its own destruction. A WM_DESTROY or WM_NCDESTROY that
// another program sends or posts, or a second WM_NCCREATE, changes nothing:
// each control keeps its window and the window its link to the control, the
// status label keeps its text, and a new text still reaches it.
TEST(Forms, DestructionMessagesNotFromDestroyingTheWindowChangeNothing) {
  const std::pair<UINT, const char*> messages[] = {
      {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_DESTROY, "WM_DESTROY"}, {WM_NCCREATE, "WM_NCCREATE"}};
  const char* const targets[] = {"the form", "the panel", "the label"};
  for (const auto& [msg, msgName] : messages)
    for (int target = 0; target < 3; ++target)
      for (bool post : {false, true}) {
        SCOPED_TRACE(std::string(msgName) + (post ? " posted to " : " sent to ") + targets[target]);
        LayoutForm f;
        f.label->SetLiveRegion(true);
        f.label->SetCaption(u"Waiting...");
        TControl* controls[] = {f.form, f.panel, f.label};
        HWND windows[3];
        LONG_PTR links[3];
        for (int i = 0; i < 3; ++i) {
          windows[i] = controls[i]->Handle();
          links[i] = GetWindowLongPtrW(windows[i], GWLP_USERDATA);
        }
        // A creation record whose parameter is no control of ours.
        CREATESTRUCTW create{};
        create.lpCreateParams = reinterpret_cast<void*>(0x10);
        create.lpszName = L"forged";
        LPARAM l = msg == WM_NCCREATE ? reinterpret_cast<LPARAM>(&create) : 0;
        SendOrPost(windows[target], msg, 0, l, post);
        for (int i = 0; i < 3; ++i) {
          EXPECT_TRUE(IsWindow(windows[i]));
          EXPECT_TRUE(controls[i]->HandleAllocated()) << "control " << i;
          EXPECT_EQ(GetWindowLongPtrW(windows[i], GWLP_USERDATA), links[i]) << "control " << i;
        }
        EXPECT_EQ(WindowText(windows[2]), u"Waiting...");
        f.label->SetCaption(u"Update complete.");
        EXPECT_EQ(WindowText(windows[2]), u"Update complete.");
      }
}

// A child window that another program closes is really destroyed (the
// system's default handling of WM_CLOSE): its control lets the handle go,
// and the rest of the form goes on. The label is never closed: its text is
// the window's whole purpose.
TEST(Forms, AChildClosedByAnotherProgramLetsItsHandleGo) {
  LayoutForm f;
  HWND panel = f.panel->Handle();
  SendFromAnotherThread(panel, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(panel));
  EXPECT_FALSE(f.panel->HandleAllocated()) << "a dead handle could later destroy another window";
  f.label->SetCaption(u"Update complete.");
  EXPECT_TRUE(f.form->HandleAllocated());

  f.label->SetLiveRegion(true);
  HWND label = f.label->Handle();
  SendFromAnotherThread(label, WM_CLOSE, 0, 0);
  PostMessageW(label, WM_CLOSE, 0, 0);
  ProcessMessages();
  ASSERT_TRUE(IsWindow(label));
  f.label->SetCaption(u"Setup failed.");
  EXPECT_EQ(WindowText(label), u"Setup failed.");
}

// While the form's windows are destroyed, every default processing that the
// window classes ask for gets the window it is for, up to its last message.
TEST(Forms, DestructionGivesTheDefaultProcessingItsWindow) {
  LayoutForm f;
  f.label->SetLiveRegion(true);
  HWND form = f.form->Handle(), panel = f.panel->Handle();
  f.form->Show();
  std::vector<std::pair<HWND, UINT>> calls;
  {
    ImportReplaced replaced("user32.dll", "DefWindowProcW", reinterpret_cast<void*>(&RecordingDefWindowProc));
    ASSERT_TRUE(replaced.Done());
    gSystemDefWindowProc = reinterpret_cast<WNDPROC>(replaced.Original());
    gDefaultCalls = &calls;
    delete f.form;  // as the application frees its forms, before its own window goes
    gDefaultCalls = nullptr;
  }
  EXPECT_FALSE(IsWindow(form));
  EXPECT_FALSE(calls.empty());
  std::string wrong;
  for (const auto& [h, msg] : calls)
    if (h != form && h != panel) wrong += " " + Hex(static_cast<long>(msg));
  EXPECT_EQ(wrong, "") << "messages whose default processing got another window";
}

// WM_DPICHANGED: the scale is the dpi the system reports for the window, not
// the one in the message, and nothing is read through lParam, which any
// program can make any number. The form places itself at its new size:
// centred on its monitor, or, placed by design, about its centre and inside
// its monitor's work area. A message that brings no new dpi changes nothing.
TEST(Forms, DpiChangeTakesTheSystemsDpiAndReadsNothingThroughLParam) {
  enum class Way { SentHere, SentFromAnotherThread, Posted };
  enum class Place { Centred, InsideTheWorkArea, Unchanged };
  using enum Way;
  using enum Place;
  struct Case {
    const char* name;
    Way way;
    TPosition position;
    POINT start;
    UINT dpiBefore;  // the system reports 96 here
    std::optional<RECT> rect;
    LPARAM lParam;  // when there is no rectangle
    UINT dpiAfter;
    Place place;
  };
  const RECT plausible{40, 30, 40 + 477, 30 + 248};
  const RECT offScreen{-32000, -32000, -32000 + 477, -32000 + 248};
  const POINT nearTheCorner{5, 5}, partlyOff{-100, -50};
  const Case cases[] = {
      {"sent here, a plausible rectangle", SentHere, poScreenCenter, nearTheCorner, 120, plausible, 0, 96,
       Centred},
      {"sent here, lParam 0x10", SentHere, poScreenCenter, nearTheCorner, 120, std::nullopt, 0x10, 96,
       Centred},
      {"sent from another thread, a rectangle off screen", SentFromAnotherThread, poScreenCenter,
       nearTheCorner, 120, offScreen, 0, 96, Centred},
      {"posted, lParam 0x10", Posted, poScreenCenter, nearTheCorner, 120, std::nullopt, 0x10, 96, Centred},
      {"placed by design, partly off its monitor", SentHere, poDesigned, partlyOff, 120, plausible, 0, 96,
       InsideTheWorkArea},
      {"no change of dpi", SentHere, poScreenCenter, nearTheCorner, 96, plausible, 0, 96, Unchanged},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TApplication app;
    auto* form = NewMainSizedForm<DpiForm>(app);
    form->SetPosition(k.position);
    HWND h = form->Handle();
    ASSERT_EQ(form->Dpi(), 96u) << "the suite runs at 96 dpi";
    form->SetDpi(k.dpiBefore);
    SetWindowPos(h, nullptr, k.start.x, k.start.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT before{};
    GetWindowRect(h, &before);
    RECT rect = k.rect.value_or(RECT{});
    LPARAM l = k.rect ? reinterpret_cast<LPARAM>(&rect) : k.lParam;
    const WPARAM dpi65535 = MAKEWPARAM(65535, 65535);
    if (k.way == SentHere)
      SendMessageW(h, 0x02E0, dpi65535, l);
    else
      SendOrPost(h, 0x02E0, dpi65535, l, k.way == Posted);
    EXPECT_EQ(form->Dpi(), k.dpiAfter);
    RECT after{};
    GetWindowRect(h, &after);
    EXPECT_EQ(after.right - after.left, 477);
    EXPECT_EQ(after.bottom - after.top, 248);
    const MONITORINFO monitor = MonitorOf(h);
    POINT want = k.place == Centred             ? CentredOn(monitor.rcMonitor, 477, 248)
                 : k.place == InsideTheWorkArea ? POINT{monitor.rcWork.left, monitor.rcWork.top}
                                                : POINT{before.left, before.top};
    EXPECT_EQ(after.left, want.x);
    EXPECT_EQ(after.top, want.y);
  }
}

// The live region's mark loads COM on the label's thread; it leaves the
// thread's COM as it found it: at once where the system cannot mark the
// window, and when the window is destroyed where it can.
TEST(Forms, LiveRegionLabelLeavesComOnItsThreadAsItFoundIt) {
  const bool marks = SystemMarksLiveRegions();
  std::thread([&] {
    auto f = std::make_unique<LayoutForm>();
    f->label->SetLiveRegion(true);
    HWND label = f->label->Handle();
    for (int i = 0; i < 2; ++i) SendMessageW(label, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (marks)
      EXPECT_EQ(hr, RPC_E_CHANGED_MODE) << "kept for the window's life";
    else
      EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << "after the first request: " << Hex(hr);
    if (SUCCEEDED(hr)) CoUninitialize();
    f.reset();
    hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(hr, S_OK) << "after the window's destruction: " << Hex(hr);
    if (SUCCEEDED(hr)) CoUninitialize();
  }).join();
}
