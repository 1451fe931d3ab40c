// The example program of the integration guide (examples/Velmora,
// docs/integration.md) does what the guide says: Tarvek's close message ends
// it and its mutex is Tarvek's to take, and "/update <setup>" starts Tarvek
// itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TarvekWindow.h"

namespace {

constexpr uint32_t kDeadline = 30000;

// Velmora's window, once it runs and holds its mutex.
bool StartedVelmora(const ChildProcess& aVelmora) {
  return aVelmora && FindTopLevelWindow(aVelmora.Pid(), L"Velmora", kDeadline) != nullptr;
}

class Example : public ::testing::Test {
 protected:
  void TearDown() override { DeleteFileIfAny(fSetupLog); }

  // Velmora started with "/update aTail": the Tarvek it starts reports
  // success once Velmora has closed, and is closed in turn. The setup's runs.
  std::vector<SetupRun> UpdateThroughVelmora(const String& aTail) {
    ChildProcess velmora = ChildProcess::Start(BinPath(u"Velmora.exe"), u"/update " + aTail);
    if (!velmora) return Failed("Velmora did not start");
    uint32_t tarvekPid = 0;
    if (!WaitUntil(
            [&] {
              std::vector<uint32_t> children = ChildProcessIds(velmora.Pid());
              if (children.size() == 1) tarvekPid = children[0];
              return tarvekPid != 0;
            },
            kDeadline))
      return Failed("Velmora started no Tarvek");
    ChildProcess tarvek = ChildProcess::Open(tarvekPid);
    HWND window = FindTopLevelWindow(tarvekPid, L"TfrmMain", kDeadline);
    if (!window) return Failed("Tarvek shows no window");
    String last;
    EXPECT_TRUE(WaitForStaticText(window, kComplete, kDeadline, &last)) << StringToUtf8(last);
    EXPECT_TRUE(velmora.WaitExit(kDeadline));
    PostCloseMessage(window);
    EXPECT_TRUE(tarvek.WaitExit(kDeadline));
    return ReadSetupStarts(fSetupLog);
  }

  String fSetupLog = UniqueTempPath(u"example-setup");

 private:
  static std::vector<SetupRun> Failed(const char* aWhy) {
    ADD_FAILURE() << aWhy;
    return {};
  }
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
  std::vector<SetupRun> runs = UpdateThroughVelmora(Quoted(BinPath(u"FakeSetup.exe")));
  SetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", nullptr);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Arguments(), std::vector<String>{BinPath(u"FakeSetup.exe")});
}

TEST_F(Example, UpdateHandsItsArgumentsToTheSetup) {
  const String setup = BinPath(u"FakeSetup.exe");
  std::vector<SetupRun> runs =
      UpdateThroughVelmora(Quoted(setup) + u" --log " + Quoted(fSetupLog) + u" \"two words\" /S");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].runtimeArguments, (std::vector<String>{setup, u"--log", fSetupLog, u"two words", u"/S"}));
}

TEST_F(Example, AnUpdateThatTarvekCannotCarryIsRefusedWithAMessage) {
  // An empty argument: Tarvek's command line cannot carry it.
  ChildProcess velmora = ChildProcess::Start(BinPath(u"Velmora.exe"),
                                             u"/update " + Quoted(BinPath(u"FakeSetup.exe")) + u" /S \"\"");
  ASSERT_TRUE(velmora);
  HWND box = WaitForMessageBox(velmora.Pid(), kDeadline);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(MessageBoxText(box).find(u"could not be started: An empty"), String::npos)
      << StringToUtf8(MessageBoxText(box));
  EXPECT_TRUE(ChildProcessIds(velmora.Pid()).empty()) << "Velmora started Tarvek all the same";
  DismissMessageBox(box);
  EXPECT_TRUE(velmora.CloseWindow(kDeadline));
}
