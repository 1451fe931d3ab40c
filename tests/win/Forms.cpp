// The window classes in this process: layout, fonts, and an exception
// escaping a handler shown by the application object.
#include "Platform/Win/Forms.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Rtl/MessageLoop.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/Handles.h"
#include "Platform/Win/OSError.h"
#include "tests/support/LiveRegionEvents.h"
#include "tests/support/TarvekWindow.h"

namespace {

// A form with the main window's layout: label made first at Top 99, panel second at Top 0.
struct LayoutForm {
  TApplication app;
  TForm* form;
  TLabel* label;
  TPanel* panel;
  LayoutForm() {
    form = new TForm(&app, u"TTarvekTestForm");
    form->SetBorderStyle(bsNone);
    form->SetClientWidth(477);
    form->SetClientHeight(248);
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

// Texts that name files: a path wider than the label breaks at its edge, "&" is
// a character when ShowAccelChar is off, and the control draws what was measured.
TEST(Forms, WrappedLabelBreaksAWordWiderThanALineAndDrawsWhatItMeasures) {
  struct Case {
    const char* name;
    String text;
    bool showAccelChar;
    bool longWord;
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
// text once, from its own window. Setting the text it has is no change, and a
// label that is no live region tells nothing. (That the name read in each
// event is the new text is seen from another process, in the status window's
// end-to-end suite.)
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
  }).join();
}
