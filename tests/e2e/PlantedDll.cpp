// DLLs planted where other programs can write: Tarvek is started from a
// download folder or %TEMP%, which then holds Tarvek.exe and is often the
// current folder too. A DLL there under the name of one that Tarvek's process
// loads must never run inside it.
#include "tests/support/PlantedDll.h"

#include <gtest/gtest.h>
#include <windows.h>

// after windows.h, which it needs
#include <psapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/Wait.h"

namespace {

constexpr uint32_t kDeadline = 30000;

// The DLLs that Tarvek's process loads by name in a whole job under Wine 8
// and Wine 10 (WINEDEBUG=+loaddll), its imports' own imports included.
// version is loaded under Wine 8 only; planted, it shows that Wine 10 does
// not look for it either.
const char* const kLoadedByName[] = {"advapi32", "comctl32", "gdi32",   "imm32",    "sechost",
                                     "shcore",   "shell32",  "shlwapi", "ucrtbase", "user32",
                                     "uxtheme",  "version",  "win32u",  "zlib1"};
// Not planted, as nothing that Tarvek does decides where they come from, and
// Windows maps each from its KnownDLLs, which no folder stands in for:
//  - kernel32 and msvcrt, the imports that the loader resolves before any
//    of Tarvek's code runs (Wine has no KnownDLLs);
//  - ole32, and combase, rpcrt4 and (Wine 10's only) coml2, which it
//    imports: Wine's imm32 loads ole32 through a delay import of its own,
//    which Wine's loader looks for in the program's folder whatever the
//    process has restricted;
//  - kernelbase and ntdll, which Wine takes from nowhere else, and
//    winex11.drv, Wine's display driver.
// Nor what other suites bring into Tarvek's process, which its job does not
// load: the test kit's LiveRegionHook.dll, loaded by the system into a
// program that raises a live-region event while a suite listens, and oleacc
// and oleaut32, which Wine loads into a program whose accessible objects
// another program reads.
const char* const kNotPlanted[] = {"kernel32",   "msvcrt", "ole32",   "combase",        "rpcrt4", "coml2",
                                   "kernelbase", "ntdll",  "winex11", "liveregionhook", "oleacc", "oleaut32"};

std::string Lower(std::string aText) {
  std::transform(aText.begin(), aText.end(), aText.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return aText;
}

// The names of the modules in aProcess, without their extension, in lower
// case; empty when they cannot be read.
std::vector<std::string> ModulesOf(void* aProcess) {
  auto process = static_cast<HANDLE>(aProcess);
  HMODULE modules[1024];
  DWORD bytes = 0;
  std::vector<std::string> names;
  if (!EnumProcessModulesEx(process, modules, sizeof modules, &bytes, LIST_MODULES_ALL)) return names;
  const size_t count = std::min<size_t>(std::size(modules), bytes / sizeof(HMODULE));
  for (size_t i = 0; i < count; ++i) {
    wchar_t name[MAX_PATH];
    if (!GetModuleBaseNameW(process, modules[i], name, MAX_PATH)) continue;
    const std::string n = Lower(StringToUtf8(FromWStr(name)));
    names.push_back(n.substr(0, n.rfind('.')));
  }
  return names;
}

// A folder of the temporary folder with a copy of Tarvek.exe and the planted
// DLL under each name; removed, with what it holds, when this goes. The copy
// has a name of its own, so that Wine's load order can be set for it alone.
class PlantedFolder {
 public:
  PlantedFolder()
      : fPath(TempDir() + UniqueName(u"TarvekPlanted")), fExeName(UniqueName(u"Tarvek") + u".exe") {
    fMade = CreateDirectoryW(WStr(fPath), nullptr) &&
            CopyFileW(WStr(BinPath(u"Tarvek.exe")), WStr(Tarvek()), TRUE);
    for (const char* name : kLoadedByName)
      fMade = fMade &&
              CopyFileW(WStr(BinPath(u"PlantedDll.dll")), WStr(File(Utf8ToString(name) + u".dll")), TRUE);
  }
  ~PlantedFolder() {
    for (const String& f : Files(u"*")) DeleteFileW(WStr(File(f)));
    RemoveDirectoryW(WStr(fPath));
  }
  PlantedFolder(const PlantedFolder&) = delete;
  PlantedFolder& operator=(const PlantedFolder&) = delete;

  bool Made() const { return fMade; }
  const String& Path() const { return fPath; }
  const String& ExeName() const { return fExeName; }
  String Tarvek() const { return File(fExeName); }

  // Each marker as "<dll> in <the exe of the process that loaded it>".
  std::vector<String> Loaded() const {
    std::vector<String> loaded;
    for (const String& marker : Files(u"*" + String(reinterpret_cast<const Char*>(kPlantedMarkerSuffix)))) {
      std::string bytes = ReadFileBytes(File(marker)).value_or(std::string());
      String exe(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < exe.size(); ++i)
        exe[i] = static_cast<Char>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      loaded.push_back(marker.substr(0, marker.find(u'.')) + u" in " + exe);
    }
    return loaded;
  }

 private:
  String File(const String& aName) const { return fPath + u"\\" + aName; }
  std::vector<String> Files(const String& aPattern) const {
    std::vector<String> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WStr(File(aPattern)), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.emplace_back(reinterpret_cast<const Char*>(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  String fPath, fExeName;
  bool fMade = false;
};

// Wine's load order for one program, by the name of its exe: each name given
// prefers a native DLL (one found in a folder) to Wine's own, as Windows does
// for every DLL that is not a KnownDLL. Wine reads WINEDLLOVERRIDES from the
// environment as the Unix side started it (the suite's, not what the suite
// sets for what it starts), so a program started from here takes its
// overrides from the registry. Taken back when this goes.
class ScopedNativeFirst {
 public:
  ScopedNativeFirst(const String& aExeName, const std::vector<String>& aDlls)
      : fKey(u"Software\\Wine\\AppDefaults\\" + aExeName) {
    if (aDlls.empty()) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, WStr(fKey + u"\\DllOverrides"), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    const wchar_t order[] = L"native,builtin";
    fMade = true;
    for (const String& dll : aDlls)
      fMade = fMade && RegSetValueExW(key, WStr(dll), 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                                      sizeof order) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~ScopedNativeFirst() { RegDeleteTreeW(HKEY_CURRENT_USER, WStr(fKey)); }
  ScopedNativeFirst(const ScopedNativeFirst&) = delete;
  ScopedNativeFirst& operator=(const ScopedNativeFirst&) = delete;

  bool Made(const std::vector<String>& aDlls) const { return aDlls.empty() || fMade; }

 private:
  String fKey;
  bool fMade = false;
};

// The current folder of what this process starts next, and set back after.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const String& aFolder) {
    wchar_t old[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, old);
    if (n > 0 && n <= MAX_PATH) fOld = String(reinterpret_cast<const Char*>(old), n);
    SetCurrentDirectoryW(WStr(aFolder));
  }
  ~ScopedCurrentFolder() {
    if (!fOld.empty()) SetCurrentDirectoryW(WStr(fOld));
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  String fOld;
};

std::string Joined(const std::vector<String>& aItems) {
  std::string s;
  for (const String& i : aItems) s += "\n  " + StringToUtf8(i);
  return s;
}

}  // namespace

// A whole job: the copy of Tarvek beside the planted DLLs, started in that
// folder (its current folder too), waits for a free mutex and runs a setup of
// the build's own folder.
// Under Wine's defaults a native DLL in the program's folder wins for some
// names; preferred for every name, each one that is looked for in the
// program's or the current folder is loaded from there.
TEST(PlantedDll, NoDllPlantedBesideTarvekIsLoaded) {
  std::vector<String> every;
  for (const char* name : kLoadedByName) every.push_back(Utf8ToString(name));
  struct Case {
    const char* name;
    std::vector<String> nativeFirst;
  };
  const std::vector<Case> cases = {{"Wine's defaults", {}}, {"native copies first", every}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlantedFolder folder;
    ASSERT_TRUE(folder.Made()) << StringToUtf8(folder.Path());
    ScopedNativeFirst order(folder.ExeName(), c.nativeFirst);
    ASSERT_TRUE(order.Made(c.nativeFirst));
    const String log = UniqueTempPath(u"planted-setup");
    ChildProcess tarvek;
    {
      ScopedCurrentFolder current(folder.Path());
      tarvek = ChildProcess::Start(folder.Tarvek(), u"wait " + UniqueName(u"TarvekPlantedMutex") + u" * " +
                                                        Quoted(BinPath(u"FakeSetup.exe")) + u" --log " +
                                                        Quoted(log));
    }
    ASSERT_TRUE(tarvek) << StringToUtf8(tarvek.StartFailure());
    HWND window = nullptr;
    String text;
    WaitUntil(
        [&] {
          if (!window) window = TopLevelWindowOf(tarvek.Pid(), L"TfrmMain");
          if (window) text = StaticText(window);
          return text == kComplete || !tarvek.Running();
        },
        kDeadline, 20);
    EXPECT_EQ(text, kComplete);
    // Every DLL that the job brought into Tarvek's process is planted or named
    // as not planted: a Wine that loads another one shows here.
    if (c.nativeFirst.empty() && tarvek.Running()) {
      std::vector<std::string> modules = ModulesOf(tarvek.Handle());
      EXPECT_FALSE(modules.empty()) << "the modules of Tarvek's process could not be read";
      const std::string exe = Lower(StringToUtf8(folder.ExeName()));
      std::vector<String> unlisted;
      for (const std::string& m : modules) {
        const auto named = [&m](const char* n) { return m == n; };
        if (m + ".exe" != exe && std::none_of(std::begin(kLoadedByName), std::end(kLoadedByName), named) &&
            std::none_of(std::begin(kNotPlanted), std::end(kNotPlanted), named))
          unlisted.push_back(Utf8ToString(m));
      }
      EXPECT_TRUE(unlisted.empty()) << "DLLs in Tarvek's process, neither planted nor named as not planted:"
                                    << Joined(unlisted);
    }
    if (window && tarvek.Running()) {
      EXPECT_TRUE(tarvek.CloseWindow(kDeadline));
      EXPECT_EQ(tarvek.ExitCode(), 0u);
    }
    EXPECT_EQ(ReadSetupStarts(log).size(), 1u);
    // A planted DLL that took a system DLL's place may have crashed Tarvek;
    // the debugger it started holds it, and it the planted DLLs.
    for (uint32_t pid : ChildProcessIds(tarvek.Pid())) ChildProcess::Open(pid).Kill();
    tarvek.Kill();
    EXPECT_TRUE(tarvek.WaitExit(kDeadline));
    std::vector<String> loaded = folder.Loaded();
    EXPECT_TRUE(loaded.empty()) << "planted DLLs that ran:" << Joined(loaded);
    DeleteFileIfAny(log);
  }
}
