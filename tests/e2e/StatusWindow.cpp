// Tarvek.exe as a user and the updated program meet it: its window, its status
// text for each kind of command line, and the once-a-second close broadcast.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/LiveRegionEvents.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/ThreadRefusalHook.h"
#include "tests/support/UpdatedProgram.h"

namespace {

constexpr uint32_t kStartTimeout = 15000;
const String kUsage = u"Tarvek Command MutexName CloseMessageName ExeFilePath";

struct Tarvek {
  ChildProcess process;
  HWND window = nullptr;
};

// Starts Tarvek.exe with the raw tail and waits for its window.
std::unique_ptr<Tarvek> StartTarvek(const String& aTail) {
  auto t = std::make_unique<Tarvek>();
  t->process = ChildProcess::Start(BinPath(u"Tarvek.exe"), aTail);
  if (t->process.Pid()) t->window = FindTopLevelWindow(t->process.Pid(), L"TfrmMain", kStartTimeout);
  return t;
}

// Polls until the status text names aPath, dismissing the box the shell shows
// first under Wine; false (with the last text in *aLast) when it did not.
bool WaitForTextNaming(const Tarvek& aTarvek, const String& aPath, uint32_t aTimeoutMs, String* aLast) {
  return WaitUntil(
      [&] {
        for (HWND box : MessageBoxesOf(aTarvek.process.Pid())) DismissMessageBox(box);
        *aLast = StaticText(aTarvek.window);
        return aLast->find(aPath) != String::npos;
      },
      aTimeoutMs);
}

}  // namespace

TEST(StatusWindow, IncompleteCommandLinesShowUsageAndBroadcastNothing) {
  UpdatedProgram listener(u"ignore");
  ASSERT_TRUE(listener.WaitReady());
  const String& m = listener.MutexName();
  const String& c = listener.CloseMessageName();
  struct Case {
    const char* name;
    String tail;
  };
  const std::vector<Case> cases = {
      {"no arguments", u""},
      {"three arguments", u"wait " + m + u" " + c},
      {"the quote pair vanishes", u"wait \"\" " + c + u" C:\\Velmora\\Setup.exe"},
      {"empty quoted path", u"wait " + m + u" " + c + u" \"\""},
  };
  std::vector<std::unique_ptr<Tarvek>> running;
  running.reserve(cases.size());
  for (const Case& k : cases) running.push_back(StartTarvek(k.tail));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_NE(running[i]->window, nullptr);
    String last;
    EXPECT_TRUE(WaitForStaticText(running[i]->window, kUsage, kStartTimeout, &last)) << StringToUtf8(last);
  }
  // The first tick would come a second after the text; give it twice that.
  EXPECT_FALSE(listener.WaitForCloses(1, 2000));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(running[i]->process.Running()) << "the usage window stays until closed";
    EXPECT_EQ(StaticText(running[i]->window), kUsage);
    PostCloseMessage(running[i]->window);
    EXPECT_TRUE(running[i]->process.WaitExit(kStartTimeout));
    EXPECT_EQ(running[i]->process.ExitCode(), 3u) << "the exit code of the usage text";
  }
}

TEST(StatusWindow, WaitingBroadcastsTheCloseMessageOnceASecond) {
  UpdatedProgram updated(u"ignore");
  ASSERT_TRUE(updated.WaitReady());
  DWORD launch = GetTickCount();
  auto t = StartTarvek(u"wait " + updated.MutexName() + u" " + updated.CloseMessageName() + u" " +
                       Quoted(u"C:\\Program Files\\Velmora\\Setup.exe") + u" /S " + Quoted(u"two words"));
  ASSERT_NE(t->window, nullptr);
  String last;
  ASSERT_TRUE(WaitForStaticText(t->window, kWaiting, kStartTimeout, &last)) << StringToUtf8(last);
  ASSERT_TRUE(updated.WaitForCloses(4, 15000));

  UpdatedProgramLog log = updated.Log();
  for (const auto& c : log.closes) {
    EXPECT_EQ(c.wParam, 0u);
    EXPECT_EQ(c.lParam, 0);
  }
  // GetTickCount steps by up to 16 ms on Windows; the first tick is one full
  // interval after the timer starts, which is after the launch.
  uint32_t first = log.startTick + log.closes[0].ms - launch;
  EXPECT_GE(first, 1000u - 16u);
  for (size_t i = 1; i < log.closes.size(); ++i) {
    uint32_t gap = log.closes[i].ms - log.closes[i - 1].ms;
    EXPECT_GE(gap, 500u) << "close message " << i;
    EXPECT_LE(gap, 2500u) << "close message " << i;
  }
  EXPECT_EQ(StaticText(t->window), kWaiting);
}

TEST(StatusWindow, OnlyARegisteredCloseMessageIsBroadcast) {
  // "*" asks for no broadcast. A name that the system reads as a number is no
  // registered message: "#16" is WM_CLOSE, "#18" WM_QUIT and "#32769" Tarvek's
  // own start message, and they would reach every application. Each listener
  // registers the name as given, so it hears what a wrong broadcast would send.
  const String names[] = {u"*", u"#16", u"#18", u"#32769"};
  std::vector<std::unique_ptr<UpdatedProgram>> listeners;
  std::vector<std::unique_ptr<Tarvek>> running;
  for (const String& name : names) {
    listeners.push_back(std::make_unique<UpdatedProgram>(u"ignore", name));
    ASSERT_TRUE(listeners.back()->WaitReady());
    running.push_back(
        StartTarvek(u"wait " + listeners.back()->MutexName() + u" " + name + u" C:\\Velmora\\Setup.exe"));
  }
  for (size_t i = 0; i < running.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(names[i]));
    ASSERT_NE(running[i]->window, nullptr);
    String last;
    ASSERT_TRUE(WaitForStaticText(running[i]->window, kWaiting, kStartTimeout, &last)) << StringToUtf8(last);
  }
  // Three seconds hold at least two ticks of a broadcast that should not be.
  EXPECT_FALSE(listeners[0]->WaitForCloses(1, 3000));
  for (size_t i = 0; i < running.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(names[i]));
    EXPECT_TRUE(listeners[i]->Log().closes.empty());
    EXPECT_TRUE(listeners[i]->Process().Running());
    EXPECT_TRUE(running[i]->process.Running());
    EXPECT_EQ(StaticText(running[i]->window), kWaiting);
  }
}

TEST(StatusWindow, BorderlessCentredWindowWithLargeStatusText) {
  UpdatedProgram updated(u"ignore");  // holds the mutex, so the window stays at "Waiting..."
  ASSERT_TRUE(updated.WaitReady());
  auto t = StartTarvek(u"wait " + updated.MutexName() + u" * C:\\Velmora\\Setup.exe");
  ASSERT_NE(t->window, nullptr);
  HWND w = t->window;
  ASSERT_TRUE(WaitForStaticText(w, kWaiting, kStartTimeout));

  EXPECT_EQ(WindowText(w), u"Velmora update") << "the title names the update";
  LONG style = GetWindowLongW(w, GWL_STYLE), ex = GetWindowLongW(w, GWL_EXSTYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_DLGFRAME), 0) << std::hex << style;
  EXPECT_EQ(ex & (WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME | WS_EX_STATICEDGE), 0)
      << std::hex << ex;
  EXPECT_NE(style & WS_SYSMENU, 0) << "the taskbar's Close needs the system menu";
  EXPECT_NE(ex & WS_EX_APPWINDOW, 0) << "the window has its own taskbar button";
  EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);

  RECT client{}, frame{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 477);
  EXPECT_EQ(client.bottom, 248);
  RECT onScreen = ClientRectOnScreen(w);
  GetWindowRect(w, &frame);
  EXPECT_TRUE(EqualRect(&onScreen, &frame)) << "no frame around the client area";
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - 477) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - 248) / 2);

  HWND label = FindChildWindow(w, L"STATIC");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
  RECT lr = ChildRect(w, label);
  EXPECT_EQ(lr.left, 0);
  EXPECT_EQ(lr.top, 99);
  EXPECT_EQ(lr.right, 477);
  // One line of 24-point Tahoma (32 pixels at 96 dpi); 8 or 23 points differ.
  int oneLine = TahomaTextHeight(kWaiting, -32, 477);
  EXPECT_EQ(lr.bottom - lr.top, oneLine);
  EXPECT_NE(TahomaTextHeight(kWaiting, -11, 477), oneLine);
  EXPECT_NE(TahomaTextHeight(kWaiting, -31, 477), oneLine);

  // The spacer above it: a child of its own, full width, 99 high.
  HWND panel = nullptr;
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (c != label) panel = c;
  ASSERT_NE(panel, nullptr);
  RECT pr = ChildRect(w, panel);
  EXPECT_EQ(pr.left, 0);
  EXPECT_EQ(pr.top, 0);
  EXPECT_EQ(pr.right, 477);
  EXPECT_EQ(pr.bottom, 99);
}

TEST(StatusWindow, LongStatusTextWrapsAtWordBoundaries) {
  auto t = StartTarvek(u"");
  ASSERT_NE(t->window, nullptr);
  ASSERT_TRUE(WaitForStaticText(t->window, kUsage, kStartTimeout));
  RECT lr = ChildRect(t->window, FindChildWindow(t->window, L"STATIC"));
  int oneLine = TahomaTextHeight(u"Tarvek", -32, 477);
  int wrapped = TahomaTextHeight(kUsage, -32, 477);
  ASSERT_GE(wrapped, 2 * oneLine) << "the usage text is wider than the window";
  EXPECT_EQ(lr.top, 99);
  EXPECT_EQ(lr.bottom - lr.top, wrapped) << "the label grows downward by whole wrapped lines";
}

// Error texts name the file the shell could not open; the status shows every
// character of it: "&" as itself, and a path wider than the window broken at
// its edge, so the label is as high as the text broken that way.
TEST(StatusWindow, ErrorTextNamingAFileIsShownWhole) {
  String longName;
  for (int i = 0; i < 15; ++i) longName += u"VelmoraSetup";
  struct Case {
    const char* name;
    String path;
    bool longWord;
  };
  const std::vector<Case> cases = {
      {"an ampersand in a folder name", u"C:\\R&D\\setup.exe", false},
      {"a path wider than the window", u"C:\\NoSuchFolder\\" + longName + u".exe", true},
  };
  std::vector<std::unique_ptr<Tarvek>> running;
  running.reserve(cases.size());
  for (const Case& k : cases)  // open mode with a free mutex: the shell is asked at once
    running.push_back(StartTarvek(u"open " + UniqueName(u"TarvekTestFree") + u" * " + Quoted(k.path)));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.name);
    ASSERT_NE(running[i]->window, nullptr);
    String text;
    ASSERT_TRUE(WaitForTextNaming(*running[i], k.path, kStartTimeout, &text)) << StringToUtf8(text);
    HWND label = FindChildWindow(running[i]->window, L"STATIC");
    LONG style = GetWindowLongW(label, GWL_STYLE);
    EXPECT_NE(style & SS_NOPREFIX, 0) << std::hex << style;
    EXPECT_NE(style & SS_EDITCONTROL, 0) << std::hex << style;
    RECT lr = ChildRect(running[i]->window, label);
    int whole = TahomaTextHeight(text, -32, 477, DT_NOPREFIX | DT_EDITCONTROL);
    EXPECT_EQ(lr.bottom - lr.top, whole);
    if (k.longWord) {
      EXPECT_LT(TahomaTextHeight(text, -32, 477, DT_NOPREFIX), whole)
          << "breaking at blanks only cuts it off";
    }
  }
}

TEST(StatusWindow, ClosesByOrdinaryMeansAndEnds) {
  struct Case {
    const char* name;
    void (*close)(HWND);
  };
  const std::vector<Case> cases = {
      {"WM_CLOSE", PostCloseMessage},
      {"Alt+F4", PostAltF4},
      {"Close on the taskbar button", PostTaskbarClose},
  };
  UpdatedProgram updated(u"ignore");  // all of them wait for its mutex
  ASSERT_TRUE(updated.WaitReady());
  std::vector<std::unique_ptr<Tarvek>> running;
  for (size_t i = 0; i < cases.size(); ++i)
    running.push_back(StartTarvek(u"wait " + updated.MutexName() + u" * C:\\Velmora\\Setup.exe"));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_NE(running[i]->window, nullptr);
    ASSERT_TRUE(WaitForStaticText(running[i]->window, kWaiting, kStartTimeout));
    cases[i].close(running[i]->window);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(running[i]->process.WaitExit(10000));
    EXPECT_EQ(running[i]->process.ExitCode(), 4u) << "closed before anything was started";
  }
}

// The product's name in the updating text is Tarvek.exe's own resource: the
// default build says Velmora, and a build with another TARVEK_PRODUCT_NAME
// says that name exactly, "%" and all (the test command makes one and names
// it in TARVEK_TEST_EXE, its name in TARVEK_TEST_PRODUCT_NAME).
TEST(StatusWindow, UpdatingTextNamesTheProductOfTheBuild) {
  const String exe = EnvironmentVariable(u"TARVEK_TEST_EXE").value_or(BinPath(u"Tarvek.exe"));
  const String name = EnvironmentVariable(u"TARVEK_TEST_PRODUCT_NAME").value_or(u"Velmora");
  ChildProcess tarvek = ChildProcess::Start(exe, u"wait " + UniqueName(u"TarvekTestFree") + u" * " +
                                                     Quoted(BinPath(u"FakeSetup.exe")) + u" --sleep 60000");
  ASSERT_TRUE(tarvek) << StringToUtf8(tarvek.StartFailure());
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kStartTimeout);
  ASSERT_NE(window, nullptr);
  String last;
  EXPECT_TRUE(WaitForStaticText(window, u"Updating " + name + u"...", kStartTimeout, &last))
      << StringToUtf8(last);
}

// A screen reader hears every status: one live-region event per change, from
// the status control, in order, and the name it reads inside each event is
// the new text. Out of context the event comes when Tarvek has gone on, so
// the order is seen in context: the text read on Tarvek's thread inside each
// event, and the name read while that thread waits there, are already the new
// ones. A whole wait-mode run, and an open-mode failure.
TEST(StatusWindow, EveryStatusChangeIsAnnounced) {
  LiveRegionEvents events;
  ASSERT_TRUE(events.Listening());
  // Where the system gives no accessible objects to this process (64-bit
  // Wine), the events are still checked, their names not.
  const bool namesReadable = LiveRegionEvents::NamesReadable();
  if (!namesReadable)
    std::printf("note: no accessible objects here, so the names read in the events are not compared\n");
  UpdatedProgram updated;  // closes on the first close message
  ASSERT_TRUE(updated.WaitReady());
  const String missing = BinPath(u"no such program.exe");
  auto waits = StartTarvek(u"wait " + updated.MutexName() + u" " + updated.CloseMessageName() + u" " +
                           Quoted(BinPath(u"FakeSetup.exe")) + u" --sleep 1500");
  auto opens = StartTarvek(u"open " + UniqueName(u"TarvekTestFree") + u" * " + Quoted(missing));
  ASSERT_NE(waits->window, nullptr);
  ASSERT_NE(opens->window, nullptr);
  String last;
  ASSERT_TRUE(WaitForStaticText(waits->window, u"Update complete.", 30000, &last)) << StringToUtf8(last);
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (HWND box : MessageBoxesOf(opens->process.Pid())) DismissMessageBox(box);
        return StaticText(opens->window).find(missing) != String::npos;
      },
      30000));
  const String failure = StaticText(opens->window);
  struct Case {
    const char* name;
    const Tarvek& tarvek;
    std::vector<String> texts;
  };
  const Case cases[] = {
      {"wait mode", *waits, {kWaiting, u"Updating Velmora...", u"Update complete."}},
      {"open mode, a missing program", *opens, {kWaiting, failure}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HWND label = FindChildWindow(k.tarvek.window, L"STATIC");
    std::vector<LiveRegionEvent> seen;
    WaitUntil(
        [&] {
          seen = events.Of(k.tarvek.process.Pid());
          return seen.size() >= k.texts.size();
        },
        10000);
    // A further event, which should not come, would come at once.
    WaitUntil([&] { return events.Of(k.tarvek.process.Pid()).size() > k.texts.size(); }, 500);
    seen = events.Of(k.tarvek.process.Pid());
    std::vector<String> names;
    for (const LiveRegionEvent& e : seen) {
      names.push_back(e.name);
      EXPECT_EQ(e.window, label);
      EXPECT_EQ(e.object, OBJID_CLIENT);
      EXPECT_EQ(e.child, CHILDID_SELF);
    }
    if (namesReadable)
      EXPECT_EQ(names, k.texts);
    else
      EXPECT_EQ(names.size(), k.texts.size());
    std::vector<String> texts;
    names.clear();
    for (const LiveRegionEvent& e : events.InContextOf(k.tarvek.process.Pid())) {
      texts.push_back(e.text);
      names.push_back(e.name);
      EXPECT_EQ(e.window, label);
    }
    EXPECT_EQ(texts, k.texts) << "the texts in place inside the events";
    if (namesReadable) {
      EXPECT_EQ(names, k.texts) << "the names read inside the events";
    }
  }
}

// Messages that only the system should send, sent and posted by another
// program while Tarvek waits. None of them may crash Tarvek, end its window's
// life inside it, move, hide or resize its window, or make it allocate
// without bound: afterwards the status follows the job to its end, the
// window is where it was, and closing it ends the process.
TEST(StatusWindow, SystemOnlyMessagesFromAnotherProgramChangeNothing) {
  enum class Target { Form, Label, Panel };
  struct Case {
    const char* name;
    Target target;
    bool post;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    // Written into Tarvek's memory, its address as lParam: a rectangle of the sender's choosing.
    std::optional<RECT> rect;
    // A creation record of this process whose lpCreateParams is lParam; the system copies it over.
    bool createStruct;
  };
  constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED
  const WPARAM dpi144 = MAKEWPARAM(144, 144);
  const RECT offScreen{-32000, -32000, -32000 + 716, -32000 + 372};
  const RECT noHeight{100, 100, 816, 100};
  const RECT ordinary{100, 100, 816, 472};
  const std::vector<Case> cases = {
      {"WM_NCDESTROY sent to the form", Target::Form, false, WM_NCDESTROY, 0, 0, {}, false},
      {"WM_NCDESTROY posted to the form", Target::Form, true, WM_NCDESTROY, 0, 0, {}, false},
      {"WM_DESTROY sent to the form", Target::Form, false, WM_DESTROY, 0, 0, {}, false},
      {"WM_DESTROY posted to the form", Target::Form, true, WM_DESTROY, 0, 0, {}, false},
      {"WM_NCDESTROY sent to the label", Target::Label, false, WM_NCDESTROY, 0, 0, {}, false},
      {"WM_NCDESTROY posted to the label", Target::Label, true, WM_NCDESTROY, 0, 0, {}, false},
      {"WM_DESTROY sent to the label", Target::Label, false, WM_DESTROY, 0, 0, {}, false},
      {"WM_NCDESTROY sent to the panel", Target::Panel, false, WM_NCDESTROY, 0, 0, {}, false},
      {"WM_NCCREATE sent to the form, lpCreateParams 0x10",
       Target::Form,
       false,
       WM_NCCREATE,
       0,
       0x10,
       {},
       true},
      {"WM_NCCREATE sent to the label", Target::Label, false, WM_NCCREATE, 0, 0x10, {}, true},
      {"WM_DPICHANGED posted, lParam 0", Target::Form, true, kDpiChanged, dpi144, 0, {}, false},
      {"WM_DPICHANGED posted, lParam 0x10", Target::Form, true, kDpiChanged, dpi144, 0x10, {}, false},
      {"WM_DPICHANGED sent, lParam 0x10", Target::Form, false, kDpiChanged, dpi144, 0x10, {}, false},
      {"WM_DPICHANGED sent, a rectangle off screen", Target::Form, false, kDpiChanged, dpi144, 0, offScreen,
       false},
      {"WM_DPICHANGED sent, a rectangle 0 high", Target::Form, false, kDpiChanged, dpi144, 0, noHeight,
       false},
      {"WM_DPICHANGED sent, dpi 65535", Target::Form, false, kDpiChanged, MAKEWPARAM(65535, 65535), 0,
       ordinary, false},
      {"WM_DPICHANGED posted, dpi 65535",
       Target::Form,
       true,
       kDpiChanged,
       MAKEWPARAM(65535, 65535),
       0,
       {},
       false},
      {"WM_DPICHANGED sent, dpi 0", Target::Form, false, kDpiChanged, 0, 0, ordinary, false},
  };
  // What a few more windows would cost; the dpi of 65535 once took over 300 MB.
  constexpr uint64_t kMostGrowth = 16u << 20;

  struct Run {
    std::unique_ptr<UpdatedProgram> updated;
    std::unique_ptr<Tarvek> tarvek;
    HWND label = nullptr;
    RECT window{}, client{};
    uint64_t peakBefore = 0;
  };
  std::vector<Run> runs(cases.size());
  for (Run& r : runs) r.updated = std::make_unique<UpdatedProgram>(u"ignore");
  for (Run& r : runs) {
    ASSERT_TRUE(r.updated->WaitReady()) << StringToUtf8(r.updated->NotReady());
    r.tarvek = StartTarvek(u"wait " + r.updated->MutexName() + u" * " + Quoted(BinPath(u"FakeSetup.exe")));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    Run& r = runs[i];
    SCOPED_TRACE(k.name);
    HWND w = r.tarvek->window;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitForStaticText(w, kWaiting, kStartTimeout));
    r.label = FindChildWindow(w, L"STATIC");
    HWND panel = GetWindow(w, GW_CHILD);
    while (panel == r.label) panel = GetWindow(panel, GW_HWNDNEXT);
    GetWindowRect(w, &r.window);
    GetClientRect(w, &r.client);
    r.peakBefore = r.tarvek->process.PeakWorkingSet();
    HWND to = k.target == Target::Form ? w : k.target == Target::Label ? r.label : panel;
    ASSERT_NE(to, nullptr);
    LPARAM l = k.lParam;
    CREATESTRUCTW create{};
    if (k.createStruct) {
      create.lpCreateParams = reinterpret_cast<void*>(k.lParam);
      create.lpszName = L"forged";
      create.lpszClass = L"TfrmMain";
      l = reinterpret_cast<LPARAM>(&create);
    }
    if (k.rect) {
      HANDLE p = r.tarvek->process.Handle();
      void* remote = VirtualAllocEx(p, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
      ASSERT_NE(remote, nullptr);
      ASSERT_TRUE(WriteProcessMemory(p, remote, &*k.rect, sizeof(RECT), nullptr));
      l = reinterpret_cast<LPARAM>(remote);
    }
    if (k.post) {
      EXPECT_TRUE(PostMessageW(to, k.msg, k.wParam, l));
    } else {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(to, k.msg, k.wParam, l, SMTO_ABORTIFHUNG, 5000, &answer);
      // Handled by now: the window is as it was.
      EXPECT_EQ(StaticText(w), kWaiting);
      RECT now{};
      GetWindowRect(w, &now);
      EXPECT_TRUE(EqualRect(&now, &r.window));
    }
  }
  // The updated programs end, as their user closes them; every Tarvek goes on with its job.
  for (Run& r : runs) {
    HWND updated = FindTopLevelWindow(r.updated->Process().Pid(), nullptr, kStartTimeout);
    ASSERT_NE(updated, nullptr);
    PostCloseMessage(updated);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    Run& r = runs[i];
    SCOPED_TRACE(k.name);
    HWND w = r.tarvek->window;
    String last;
    EXPECT_TRUE(WaitForStaticText(w, u"Update complete.", 30000, &last)) << StringToUtf8(last);
    ASSERT_TRUE(r.tarvek->process.Running()) << "exit code 0x" << std::hex << r.tarvek->process.ExitCode();
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(FindChildWindow(w, L"STATIC"), r.label) << "the same status control";
    RECT window{}, client{};
    GetWindowRect(w, &window);
    GetClientRect(w, &client);
    EXPECT_TRUE(EqualRect(&window, &r.window))
        << "at " << window.left << "," << window.top << " " << window.right - window.left << "x"
        << window.bottom - window.top;
    EXPECT_TRUE(EqualRect(&client, &r.client));
    uint64_t peak = r.tarvek->process.PeakWorkingSet();
    EXPECT_LE(peak, r.peakBefore + kMostGrowth)
        << "peak working set grew from " << (r.peakBefore >> 10) << " KB to " << (peak >> 10) << " KB";
    PostCloseMessage(w);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(runs[i].tarvek->process.WaitExit(10000)) << "closing the window ends Tarvek";
    EXPECT_EQ(runs[i].tarvek->process.ExitCode(), 0u);
  }
}

// A failure before the workflow has begun, when Tarvek cannot create the
// thread that waits for the mutex: the system has no room for one
// (ThreadRefusalHook.dll, hooked into Tarvek, has it say so from Tarvek's
// first status event on). Tarvek shows the error in a box, starts nothing,
// and its exit code says that a failure was shown.
TEST(StatusWindow, AFailureShownInABoxEndsWithTheFailureExitCode) {
  HMODULE hookDll = LoadLibraryW(WStr(BinPath(u"ThreadRefusalHook.dll")));
  ASSERT_NE(hookDll, nullptr);
  auto hookProc = reinterpret_cast<WINEVENTPROC>(
      reinterpret_cast<void*>(GetProcAddress(hookDll, kThreadRefusalHookProc)));
  ASSERT_NE(hookProc, nullptr);
  const String log = UniqueTempPath(u"setup");
  HWINEVENTHOOK hook = nullptr;
  ChildStart start;
  start.beforeResume = [&](uint32_t aPid) {
    hook = SetWinEventHook(kThreadRefusalHookFirstEvent, kThreadRefusalHookLastEvent, hookDll, hookProc, aPid,
                           0, WINEVENT_INCONTEXT);
  };
  ChildProcess tarvek = ChildProcess::Start(BinPath(u"Tarvek.exe"),
                                            u"wait " + UniqueName(u"TarvekTestFree") + u" * " +
                                                Quoted(BinPath(u"FakeSetup.exe")) + u" --log " + Quoted(log),
                                            ChildLifetime::EndsWithOwner, start);
  ASSERT_TRUE(tarvek);
  ASSERT_NE(hook, nullptr);
  HWND box = WaitForMessageBox(tarvek.Pid(), kStartTimeout);
  ASSERT_NE(box, nullptr) << "no box; status text: "
                          << StringToUtf8(StatusText(tarvek.Pid()).value_or(u"(none)"));
  std::printf("the box says: %s\n", StringToUtf8(MessageBoxText(box)).c_str());
  DismissMessageBox(box);
  // Whether Tarvek ends with the box or keeps its window until it is closed,
  // the exit code is the same.
  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        window = MessageBoxesOf(tarvek.Pid()).empty() ? TopLevelWindowOf(tarvek.Pid(), L"TfrmMain") : nullptr;
        return !tarvek.Running() || window;
      },
      kStartTimeout))
      << "Tarvek runs on without its window";
  if (window) PostCloseMessage(window);
  EXPECT_TRUE(tarvek.WaitExit(kStartTimeout));
  EXPECT_EQ(tarvek.ExitCode(), 2u) << "the exit code of a failure shown";
  EXPECT_FALSE(FileExists(log)) << "the setup was started";
  // Not unhooked: the hook is Tarvek's alone, and Tarvek has ended. An
  // unhook while another suite's program runs a WinEvent hook would bring
  // Wine 10's wineserver down when this thread ends (tests/support/LiveRegionEvents.cpp).
  FreeLibrary(hookDll);
  DeleteFileIfAny(log);
}

// Another program takes Tarvek's window as a child of its own (SetParent) and
// destroys its window, which destroys Tarvek's with it. Tarvek ends as when
// its window is closed: while it waits, with "nothing started", and nothing
// starts when the updated program lets go afterwards; while the setup runs,
// with "outcome unknown", and the setup runs on to its end.
TEST(StatusWindow, WindowDestroyedThroughAForeignParentEndsTarvek) {
  struct Case {
    const char* name;
    bool setupRuns;
    uint32_t exitCode;
  };
  const std::vector<Case> cases = {
      {"while it waits", false, 4},
      {"while the setup runs", true, 5},
  };
  // A row's ASSERTs end the row, not the table.
  auto run = [&](const Case& k) {
    UpdatedProgram updated(u"ignore");
    ASSERT_TRUE(updated.WaitReady());
    const String log = UniqueTempPath(u"setup"), endLog = UniqueTempPath(u"setup-end");
    String setup =
        Quoted(BinPath(u"FakeSetup.exe")) + u" --log " + Quoted(log) + u" --end-log " + Quoted(endLog);
    if (k.setupRuns) setup += u" --sleep 5000";
    auto t = StartTarvek(u"wait " + (k.setupRuns ? UniqueName(u"TarvekTestFree") : updated.MutexName()) +
                         u" * " + setup);
    ASSERT_NE(t->window, nullptr);
    if (k.setupRuns)
      ASSERT_TRUE(WaitUntil([&] { return !ReadSetupStarts(log).empty(); }, kStartTimeout));
    else
      ASSERT_TRUE(WaitForStaticText(t->window, kWaiting, kStartTimeout));

    HWND foreign = CreateWindowExW(0, L"STATIC", L"foreign parent", WS_POPUP, 0, 0, 600, 400, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(SetParent(t->window, foreign), nullptr) << "error " << GetLastError();
    ASSERT_EQ(GetAncestor(t->window, GA_PARENT), foreign);
    DestroyWindow(foreign);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(t->window); }, kStartTimeout)) << "Tarvek's window lives on";

    EXPECT_TRUE(t->process.WaitExit(kStartTimeout)) << "Tarvek runs on without its window";
    EXPECT_EQ(t->process.ExitCode(), k.exitCode);
    if (k.setupRuns) {
      EXPECT_TRUE(WaitUntil([&] { return ReadSetupEnd(endLog).has_value(); }, 30000))
          << "the setup did not run on to its end";
    } else {
      PostCloseMessage(FindTopLevelWindow(updated.Process().Pid(), nullptr, kStartTimeout));
      EXPECT_TRUE(updated.Process().WaitExit(kStartTimeout));
      // Two ticks of the broadcast: time for a Tarvek still waiting to start the setup.
      EXPECT_FALSE(WaitUntil([&] { return FileExists(log); }, 2500)) << "the setup was started";
    }
    EXPECT_EQ(ReadSetupStarts(log).size(), k.setupRuns ? 1u : 0u);
    DeleteFileIfAny(log);
    DeleteFileIfAny(endLog);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k);
  }
}

// A WM_CLOSE that another program posts or sends to the status control would
// destroy it, as it does any window, and leave the window blank. The status
// goes on: the outcome is readable in the window's status control, where it
// shows, and announced from there.
TEST(StatusWindow, StatusSurvivesAWmCloseToItsControl) {
  LiveRegionEvents events;
  ASSERT_TRUE(events.Listening());
  struct Case {
    const char* name;
    bool post;
  };
  const std::vector<Case> cases = {
      {"posted", true},
      {"sent", false},
  };
  auto run = [&](const Case& k) {
    UpdatedProgram updated(u"ignore");
    ASSERT_TRUE(updated.WaitReady());
    auto t = StartTarvek(u"wait " + updated.MutexName() + u" * " + Quoted(BinPath(u"FakeSetup.exe")) +
                         u" --sleep 1000");
    ASSERT_NE(t->window, nullptr);
    ASSERT_TRUE(WaitForStaticText(t->window, kWaiting, kStartTimeout));
    HWND label = FindChildWindow(t->window, L"STATIC");
    ASSERT_NE(label, nullptr);
    if (k.post) {
      EXPECT_TRUE(PostMessageW(label, WM_CLOSE, 0, 0));
    } else {
      DWORD_PTR answer = 0;
      EXPECT_TRUE(SendMessageTimeoutW(label, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
    }
    PostCloseMessage(FindTopLevelWindow(updated.Process().Pid(), nullptr, kStartTimeout));

    String last;
    EXPECT_TRUE(WaitUntil(
        [&] {
          last = StatusText(t->process.Pid()).value_or(u"(no status control)");
          return last == u"Update complete.";
        },
        30000))
        << StringToUtf8(last);
    HWND now = FindChildWindow(t->window, L"STATIC");
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(IsWindowVisible(now));
    RECT client{}, shown{};
    GetClientRect(t->window, &client);
    RECT lr = ChildRect(t->window, now);
    EXPECT_TRUE(IntersectRect(&shown, &client, &lr) && EqualRect(&shown, &lr))
        << "the status lies outside the window";
    EXPECT_GT(lr.bottom - lr.top, 0);

    std::vector<LiveRegionEvent> seen;
    WaitUntil(
        [&] {
          seen = events.InContextOf(t->process.Pid());
          return !seen.empty() && seen.back().text == u"Update complete.";
        },
        10000);
    std::vector<String> texts(seen.size());
    std::transform(seen.begin(), seen.end(), texts.begin(), [](const LiveRegionEvent& e) { return e.text; });
    const std::vector<String> want = {kWaiting, u"Updating Velmora...", u"Update complete."};
    EXPECT_EQ(texts, want);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().window, now) << "the outcome was announced from another control";
    PostCloseMessage(t->window);
    EXPECT_TRUE(t->process.WaitExit(kStartTimeout));
    EXPECT_EQ(t->process.ExitCode(), 0u);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k);
  }
}
