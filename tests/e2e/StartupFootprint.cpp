// What Tarvek's process holds while it waits, which is most of its life: no
// DLL that only a message box or the setup's start needs.
#include <gtest/gtest.h>
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include <set>
#include <string>
#include <vector>

#include "Platform/Win/VisualStyles.rh"
#include "Platform/Win/WideText.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/UpdatedProgram.h"

namespace {

constexpr uint32_t kStartTimeout = 15000;

// The lower-case file names of the modules loaded in aProcess.
std::set<std::wstring> ModuleNames(HANDLE aProcess) {
  std::vector<HMODULE> modules(256);
  DWORD needed = 0;
  for (;;) {
    DWORD bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!EnumProcessModulesEx(aProcess, modules.data(), bytes, &needed, LIST_MODULES_ALL)) return {};
    if (needed <= bytes) break;
    modules.resize(needed / sizeof(HMODULE));
  }
  modules.resize(needed / sizeof(HMODULE));
  std::set<std::wstring> names;
  for (HMODULE m : modules) {
    wchar_t name[MAX_PATH];
    DWORD n = GetModuleBaseNameW(aProcess, m, name, MAX_PATH);
    std::wstring s(name, n);
    for (auto& c : s) c = towlower(c);
    names.insert(s);
  }
  return names;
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
      BinPath(u"Tarvek.exe"), u"wait " + updated.MutexName() + u" " + updated.CloseMessageName() +
                                  u" C:\\Velmora\\Setup.exe");
  ASSERT_TRUE(tarvek);
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kStartTimeout);
  ASSERT_NE(window, nullptr);
  String last;
  ASSERT_TRUE(WaitForStaticText(window, u"Waiting...", kStartTimeout, &last)) << StringToUtf8(last);

  std::set<std::wstring> loaded = ModuleNames(tarvek.Handle());
  ASSERT_TRUE(loaded.count(L"user32.dll")) << "the module list is read";
  // comctl32 only for a message box; the shell and what it brings only for
  // the setup's start.
  for (const wchar_t* dll : {L"comctl32.dll", L"shell32.dll", L"shlwapi.dll", L"shcore.dll"})
    EXPECT_FALSE(loaded.count(dll)) << StringToUtf8(FromWStr(dll)) << " is loaded while Tarvek waits";

  tarvek.CloseWindow(5000);
}
