// A real update of a program's folder while Tarvek runs: a program built on
// the client header, in its own folder beside its Tarvek.exe, starts Tarvek
// and closes when asked; Tarvek then runs a setup made by NSIS whose payload
// holds every file of that folder, Tarvek.exe among them. Started from the
// header's copy, Tarvek lets the setup replace them all; started in place,
// NSIS keeps the Tarvek.exe that runs without a word, and Tarvek still
// reports success. That second row is why the header starts a copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/Wait.h"

namespace {

// NSIS under Wine, on a busy machine.
constexpr uint32_t kDeadline = 60000;

// Every file below aFolder, by its path below it, with its bytes.
std::map<String, std::string> Files(const String& aFolder, const String& aBelow = String()) {
  std::map<String, std::string> files;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(WStr(aFolder + u"\\" + aBelow + u"*"), &entry);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const String name = FromWStr(entry.cFileName);
    if (name == u"." || name == u"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      files.merge(Files(aFolder, aBelow + name + u"\\"));
    else
      files[aBelow + name] = ReadFileBytes(aFolder + u"\\" + aBelow + name).value_or("(unreadable)");
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return files;
}

std::string Names(const std::map<String, std::string>& aFiles) {
  std::string all;
  for (const auto& file : aFiles) all += " " + U8(file.first);
  return all;
}

// NSIS reads /D= to the end of its command line, and not in quotes: a
// folder with blanks goes as words, which Tarvek hands on one blank apart.
std::vector<String> InstallFolderWords(const String& aFolder) {
  std::vector<String> words;
  String rest = u"/D=" + aFolder;
  for (size_t blank; (blank = rest.find(u' ')) != String::npos; rest.erase(0, blank + 1))
    words.push_back(rest.substr(0, blank));
  words.push_back(rest);
  return words;
}

struct Row {
  const char* name;
  String how;  // HeaderProgram's word: "copy" (the header's default) or "in-place"
  bool tarvekReplaced;
};

}  // namespace

TEST(Replacement, ASetupReplacesEveryFileOfTheProgramsFolderTarvekExeIncluded) {
  const String setup = BinPath(u"NsisReplacementSetup.exe");
  if (!FileExists(setup)) GTEST_SKIP() << "makensis was not there when this was built";
  const std::map<String, std::string> payload = Files(BinPath(u"ReplacementPayload"));
  ASSERT_EQ(payload.size(), 4u) << Names(payload);

  const Row rows[] = {
      {"started from the header's copy", u"copy", true},
      {"started in place: NSIS keeps the running Tarvek.exe", u"in-place", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The program's folder as the first version has it.
    TempFolder program(u"replacement-program");
    ASSERT_TRUE(program.Made());
    const String& folder = program.Path();
    ASSERT_TRUE(CopyFileW(WStr(BinPath(u"Tarvek.exe")), WStr(folder + u"\\Tarvek.exe"), TRUE));
    ASSERT_TRUE(CopyFileW(WStr(BinPath(u"HeaderProgram.exe")), WStr(folder + u"\\HeaderProgram.exe"), TRUE));
    ASSERT_TRUE(WriteFileBytes(folder + u"\\Settings.ini", "[Program]\nversion=1\n", IfExists::Fail));
    ASSERT_TRUE(CreateDirectoryW(WStr(folder + u"\\data"), nullptr));
    ASSERT_TRUE(
        WriteFileBytes(folder + u"\\data\\Readme.txt", "The first version's readme.\n", IfExists::Fail));
    const std::map<String, std::string> old = Files(folder);
    ASSERT_EQ(Names(old), Names(payload));
    for (const auto& [name, bytes] : old) ASSERT_NE(bytes, payload.at(name)) << U8(name);

    // The program, started in its folder as a shortcut starts it, starts Tarvek.
    const String report = UniqueTempPath(u"replacement-report");
    String tail = row.how + u" " + UniqueName(u"ReplacementMutex") + u" " + UniqueName(u"ReplacementClose") +
                  u" " + Quoted(report) + u" " + Quoted(setup) + u" /S";
    for (const String& word : InstallFolderWords(folder)) tail += u" " + OnCommandLine(word);
    ChildStart start;
    start.currentFolder = folder;
    ChildProcess headerProgram =
        ChildProcess::Start(folder + u"\\HeaderProgram.exe", tail, ChildLifetime::EndsWithOwner, start);
    ASSERT_TRUE(headerProgram) << "error " << headerProgram.StartError();
    String reported;
    ASSERT_TRUE(WaitUntil(
        [&] {
          reported = ReadTextFile(report);
          return reported.size() > 4 &&
                 (reported.substr(0, 4) == u"pid=" || reported.substr(0, 7) == u"result=");
        },
        kDeadline))
        << "the program reported nothing";
    ASSERT_EQ(reported.substr(0, 4), u"pid=") << U8(reported);
    const uint32_t pid = static_cast<uint32_t>(std::stoul(U8(reported.substr(4))));
    ChildProcess tarvek = ChildProcess::Open(pid);
    ASSERT_TRUE(tarvek);
    HWND window = FindTopLevelWindow(pid, L"TfrmMain", kDeadline);
    ASSERT_NE(window, nullptr);
    String last;
    EXPECT_TRUE(WaitForStaticText(window, kComplete, kDeadline, &last)) << U8(last);
    ASSERT_TRUE(headerProgram.WaitExit(kDeadline));
    EXPECT_EQ(headerProgram.ExitCode(), 0u) << "the program did not close on the close message";

    const std::map<String, std::string> now = Files(folder);
    EXPECT_EQ(Names(now), Names(payload));
    for (const auto& [name, bytes] : payload) {
      SCOPED_TRACE(U8(name));
      const bool kept = name == u"Tarvek.exe" && !row.tarvekReplaced;
      EXPECT_TRUE(now.count(name) && now.at(name) == (kept ? old.at(name) : bytes))
          << (now.count(name) && now.at(name) == old.at(name) ? "the old file is still there"
                                                              : "neither file");
    }
    // While Tarvek still shows the outcome, it holds nothing of the folder:
    // the folder can be moved away, which the system refuses while a process
    // has it as its current folder. (Under Wine a running exe in it does not
    // keep it in place, so the row started in place tells nothing here.)
    if (row.tarvekReplaced) {
      const String moved = folder + u"-moved";
      EXPECT_TRUE(MoveFileW(WStr(folder), WStr(moved)))
          << "moving the program's folder: error " << GetLastError();
      MoveFileW(WStr(moved), WStr(folder));
    }

    EXPECT_TRUE(tarvek.CloseWindow(kDeadline));
    EXPECT_EQ(tarvek.ExitCode(), 0u);
    DeleteFileIfAny(report);
  }
}
