// The test kit that the Windows suites, the helpers and the benchmarks stand
// on: child processes and their job, command lines, paths of any length.
#include "tests/support/Process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "Platform/Win/OSError.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"

namespace {

// MutexHolder.exe, holding a mutex of its own until it is killed: it waits for
// a go event that nobody sets.
struct Sleeper {
  NamedEvent ready{UniqueName(u"TarvekTestReady")};
  NamedEvent go{UniqueName(u"TarvekTestGo")};
  ChildProcess process;

  explicit Sleeper(ChildLifetime aLifetime)
      : process(ChildProcess::Start(
            BinPath(u"MutexHolder.exe"),
            UniqueName(u"TarvekTestMutex") + u" " + ready.Name() + u" " + go.Name() + u" release",
            aLifetime)) {}
  bool WaitRunning() const { return ready.WaitWhileRunning(process, 30000); }
};

}  // namespace

TEST(ChildProcess, StartsWaitsAndReportsTheExitCode) {
  // cmd.exe ships with every Wine prefix.
  ChildProcess p = ChildProcess::Start(u"C:\\windows\\system32\\cmd.exe", u"/c exit 7");
  ASSERT_NE(p.Pid(), 0u);
  ASSERT_TRUE(p.WaitExit(30000));
  EXPECT_EQ(p.ExitCode(), 7u);
}

TEST(ChildProcess, AFailedStartKeepsTheSystemsReason) {
  ChildProcess p = ChildProcess::Start(BinPath(u"no such program.exe"), String());
  EXPECT_FALSE(p);
  EXPECT_EQ(p.StartError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(p.StartFailure(), u"cannot start " + BinPath(u"no such program.exe") + u": " +
                                  OSErrorMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(p.Running());
}

TEST(ChildProcess, OnlyAnIndependentChildOutlivesItsOwner) {
  uint32_t owned = 0, independent = 0;
  {
    Sleeper a(ChildLifetime::EndsWithOwner), b(ChildLifetime::Independent);
    ASSERT_TRUE(a.WaitRunning());
    ASSERT_TRUE(b.WaitRunning());
    BOOL inJob = FALSE;
    ASSERT_TRUE(IsProcessInJob(a.process.Handle(), nullptr, &inJob));
    EXPECT_TRUE(inJob) << "a child that ends with its owner is in the job that ends it with this process";
    owned = a.process.Pid();
    independent = b.process.Pid();
  }
  ChildProcess again = ChildProcess::Open(independent);
  ASSERT_TRUE(again.Running());
  again.Kill();
  EXPECT_FALSE(ChildProcess::Open(owned).Running());
}

TEST(KillOnCloseJob, ItsProcessesEndWhenItCloses) {
  Sleeper s(ChildLifetime::Independent);
  ASSERT_TRUE(s.WaitRunning());
  {
    KillOnCloseJob job;
    ASSERT_TRUE(job.Valid());
    ASSERT_TRUE(job.Assign(s.process.Handle()));
    EXPECT_TRUE(s.process.Running());
  }
  EXPECT_TRUE(s.process.WaitExit(10000));
  s.process.Kill();  // not left behind when the job did not end it
}

TEST(CommandLine, QuotedArgumentsComeBackAsGiven) {
  const String exe = u"C:\\Program Files\\Velmora\\Setup.exe";
  const std::vector<String> args = {u"two words", u"/S", u""};
  String line = CommandLineOf(exe, QuotedArguments(args));
  EXPECT_EQ(line, u"\"C:\\Program Files\\Velmora\\Setup.exe\" \"two words\" \"/S\" \"\"");
  std::vector<String> want = args;
  want.insert(want.begin(), exe);
  EXPECT_EQ(SplitLikeTheSystem(line), want);
  EXPECT_EQ(AfterProgramName(line), u"\"two words\" \"/S\" \"\"");
  EXPECT_EQ(AfterProgramName(u"setup.exe /S x"), u"/S x");
  EXPECT_EQ(AfterProgramName(u"\"setup.exe\""), u"");
}

// Texts from the system are read whole, however long: the same read serves
// the program's own path and the temporary folder.
TEST(Paths, EnvironmentValuesOfAnyLength) {
  const String name = UniqueName(u"TARVEK_TEST_VALUE");
  EXPECT_FALSE(EnvironmentVariable(name).has_value());
  for (size_t length : {0u, 1u, 260u, 261u, 4000u}) {
    String value(length, u'v');
    ASSERT_TRUE(SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name.c_str()),
                                        reinterpret_cast<const wchar_t*>(value.c_str())));
    EXPECT_EQ(EnvironmentVariable(name), value) << length;
  }
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name.c_str()), nullptr);
  EXPECT_FALSE(EnvironmentVariable(name).has_value());
  EXPECT_TRUE(FileExists(BinPath(u"MutexHolder.exe")));
  EXPECT_EQ(TempDir().back(), u'\\');
}

TEST(Paths, ANewFileIsNotWrittenOverAnOldOne) {
  const String path = UniqueTempPath(u"TarvekTestFile");
  EXPECT_FALSE(ReadFileBytes(path).has_value());
  ASSERT_TRUE(WriteFileBytes(path, "first", IfExists::Fail));
  EXPECT_FALSE(WriteFileBytes(path, "second", IfExists::Fail));
  EXPECT_EQ(ReadFileBytes(path), "first");
  ASSERT_TRUE(WriteFileBytes(path, "third", IfExists::Replace));
  EXPECT_EQ(ReadTextFile(path), u"third");
  DeleteFileIfAny(path);
  EXPECT_FALSE(FileExists(path));
}
