// What Tarvek's process holds while it waits, which is most of its life: no
// DLL that only a message box or the setup's start needs.
#include <gtest/gtest.h>
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Win/VisualStyles.rh"
#include "Platform/Win/WideText.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/ThreadRefusalHook.h"
#include "tests/support/UpdatedProgram.h"

namespace {

constexpr uint32_t kStartTimeout = 15000;

// The modules loaded in aProcess: lower-case file name to lower-case path.
std::map<std::wstring, std::wstring> Modules(HANDLE aProcess) {
  std::vector<HMODULE> modules(256);
  DWORD needed = 0;
  for (;;) {
    DWORD bytes = static_cast<DWORD>(modules.size()) * static_cast<DWORD>(sizeof(HMODULE));
    if (!EnumProcessModulesEx(aProcess, modules.data(), bytes, &needed, LIST_MODULES_ALL)) return {};
    if (needed <= bytes) break;
    modules.resize(needed / sizeof(HMODULE));
  }
  modules.resize(needed / sizeof(HMODULE));
  std::map<std::wstring, std::wstring> found;
  for (HMODULE m : modules) {
    wchar_t path[MAX_PATH];
    std::wstring s(path, GetModuleFileNameExW(aProcess, m, path, MAX_PATH));
    for (auto& c : s) c = towlower(c);
    found[s.substr(s.find_last_of(L'\\') + 1)] = s;
  }
  return found;
}

// The text of the manifest resource aId of aFile.
std::string ManifestOf(const String& aFile, int aId) {
  HMODULE m = LoadLibraryExW(WStr(aFile), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!m) return "(cannot load)";
  std::string text = "(none)";
  if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(aId), MAKEINTRESOURCEW(24)))  // RT_MANIFEST
    if (HGLOBAL g = LoadResource(m, r))
      text.assign(static_cast<const char*>(LockResource(g)), SizeofResource(m, r));
  FreeLibrary(m);
  return text;
}

const char kCommonControls[] = "Microsoft.Windows.Common-Controls";

}  // namespace

TEST(StartupFootprint, ProcessManifestLeavesCommonControls6ToTheMessageBoxes) {
  std::string process = ManifestOf(BinPath(u"Tarvek.exe"), 1);
  EXPECT_NE(process.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << process;
  EXPECT_EQ(process.find(kCommonControls), std::string::npos) << process;
  std::string boxes = ManifestOf(BinPath(u"Tarvek.exe"), VISUAL_STYLES_MANIFEST);
  EXPECT_NE(boxes.find(kCommonControls), std::string::npos) << boxes;
}

TEST(StartupFootprint, WaitingTarvekHasNeitherCommonControlsNorTheShell) {
  UpdatedProgram updated(u"ignore");
  ASSERT_TRUE(updated.WaitReady());
  ChildProcess tarvek = ChildProcess::Start(
      BinPath(u"Tarvek.exe"),
      u"wait " + updated.MutexName() + u" " + updated.CloseMessageName() + u" C:\\Velmora\\Setup.exe");
  ASSERT_TRUE(tarvek);
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kStartTimeout);
  ASSERT_NE(window, nullptr);
  String last;
  ASSERT_TRUE(WaitForStaticText(window, u"Waiting...", kStartTimeout, &last)) << StringToUtf8(last);

  std::map<std::wstring, std::wstring> loaded = Modules(tarvek.Handle());
  ASSERT_TRUE(loaded.count(L"user32.dll")) << "the module list is read";
  // comctl32 only for a message box; the shell and what it brings only for
  // the setup's start.
  for (const wchar_t* dll : {L"comctl32.dll", L"shell32.dll", L"shlwapi.dll", L"shcore.dll"})
    EXPECT_FALSE(loaded.count(dll)) << StringToUtf8(FromWStr(dll)) << " is loaded while Tarvek waits";

  tarvek.CloseWindow(5000);
}

// A failure shown in a box (the worker thread refused, as in the status
// window's suite): the box brings comctl32 6, from the system's side-by-side
// store, where the classic one would come from the system folder.
TEST(StartupFootprint, TarvekShowsItsBoxWithCommonControls6) {
  HMODULE hookDll = LoadLibraryW(WStr(BinPath(u"ThreadRefusalHook.dll")));
  ASSERT_NE(hookDll, nullptr);
  auto hookProc = reinterpret_cast<WINEVENTPROC>(
      reinterpret_cast<void*>(GetProcAddress(hookDll, kThreadRefusalHookProc)));
  ASSERT_NE(hookProc, nullptr);
  HWINEVENTHOOK hook = nullptr;
  ChildStart start;
  start.beforeResume = [&](uint32_t aPid) {
    hook = SetWinEventHook(kThreadRefusalHookFirstEvent, kThreadRefusalHookLastEvent, hookDll, hookProc, aPid,
                           0, WINEVENT_INCONTEXT);
  };
  ChildProcess tarvek = ChildProcess::Start(
      BinPath(u"Tarvek.exe"), u"wait " + UniqueName(u"TarvekTestFree") + u" * C:\\Velmora\\Setup.exe",
      ChildLifetime::EndsWithOwner, start);
  ASSERT_TRUE(tarvek);
  ASSERT_NE(hook, nullptr);
  HWND box = WaitForMessageBox(tarvek.Pid(), kStartTimeout);
  ASSERT_NE(box, nullptr);
  std::map<std::wstring, std::wstring> loaded = Modules(tarvek.Handle());
  DismissMessageBox(box);
  UnhookWinEvent(hook);
  FreeLibrary(hookDll);
  ASSERT_TRUE(loaded.count(L"comctl32.dll")) << "no comctl32 in the box's process";
  EXPECT_NE(loaded[L"comctl32.dll"].find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos)
      << StringToUtf8(FromWStr(loaded[L"comctl32.dll"].c_str()));
  tarvek.CloseWindow(5000);
}
