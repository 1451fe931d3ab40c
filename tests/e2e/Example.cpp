// The example program of the README's guide (examples/Velmora) does what the
// guide says: Tarvek's close message ends it and its mutex is Tarvek's to
// take, and "/update <setup>" starts Tarvek itself.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <vector>

#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/TarvekWindow.h"

namespace {

constexpr uint32_t kDeadline = 30000;
const String kComplete = u"Update complete.";

// Velmora's window, once it runs and holds its mutex.
bool StartedVelmora(const ChildProcess& aVelmora) {
  return aVelmora && FindTopLevelWindow(aVelmora.Pid(), L"Velmora", kDeadline) != nullptr;
}

// The processes that aParent started.
std::vector<uint32_t> ChildrenOf(uint32_t aParent) {
  std::vector<uint32_t> children;
  TFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = snapshot && Process32FirstW(snapshot.Get(), &e); more;
       more = Process32NextW(snapshot.Get(), &e))
    if (e.th32ParentProcessID == aParent) children.push_back(e.th32ProcessID);
  return children;
}

class Example : public ::testing::Test {
 protected:
  void TearDown() override { DeleteFileIfAny(fSetupLog); }
  String fSetupLog = UniqueTempPath(u"example-setup");
};

}  // namespace

TEST_F(Example, ClosesOnTarveksMessageAndLetsTheSetupRun) {
  ChildProcess velmora = ChildProcess::Start(BinPath(u"Velmora.exe"), String());
  ASSERT_TRUE(StartedVelmora(velmora));
  ChildProcess tarvek = ChildProcess::Start(
      BinPath(u"Tarvek.exe"), u"wait Velmora.SingleInstance Velmora.Close " +
                                  Quoted(BinPath(u"FakeSetup.exe")) + u" --log " + Quoted(fSetupLog));
  HWND window = FindTopLevelWindow(tarvek.Pid(), L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  String last;
  EXPECT_TRUE(WaitForStaticText(window, kComplete, kDeadline, &last)) << StringToUtf8(last);
  EXPECT_TRUE(velmora.WaitExit(kDeadline)) << "the close message did not end it";
  EXPECT_EQ(velmora.ExitCode(), 0u);
  EXPECT_EQ(ReadSetupStarts(fSetupLog).size(), 1u);
}

TEST_F(Example, UpdateArgumentStartsTarvekBesideIt) {
  // The setup runs with no arguments of its own, so it logs where the
  // environment says, which Velmora and Tarvek hand on.
  SetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", WStr(fSetupLog));
  ChildProcess velmora =
      ChildProcess::Start(BinPath(u"Velmora.exe"), u"/update " + Quoted(BinPath(u"FakeSetup.exe")));
  SetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", nullptr);
  ASSERT_TRUE(velmora);
  uint32_t tarvekPid = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> children = ChildrenOf(velmora.Pid());
        if (children.size() == 1) tarvekPid = children[0];
        return tarvekPid != 0;
      },
      kDeadline))
      << "Velmora started no Tarvek";
  ChildProcess tarvek = ChildProcess::Open(tarvekPid);
  HWND window = FindTopLevelWindow(tarvekPid, L"TfrmMain", kDeadline);
  ASSERT_NE(window, nullptr);
  String last;
  EXPECT_TRUE(WaitForStaticText(window, kComplete, kDeadline, &last)) << StringToUtf8(last);
  EXPECT_TRUE(velmora.WaitExit(kDeadline));
  std::vector<SetupRun> runs = ReadSetupStarts(fSetupLog);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Arguments(), std::vector<String>{BinPath(u"FakeSetup.exe")});
  PostCloseMessage(window);
  EXPECT_TRUE(tarvek.WaitExit(kDeadline));
}
