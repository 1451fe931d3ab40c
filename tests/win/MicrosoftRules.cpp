// The Microsoft rules as tests/support/MicrosoftRules.h writes them, held
// against the real readers on a table of lines: CommandLineToArgvW in this
// process, and the C run-time's argv of FakeSetup.exe started with each line.
#include "tests/support/MicrosoftRules.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Parallel.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"

namespace {

constexpr uint32_t kDeadline = 30000;

// Each rule, and each place where the two readers part. No line holds CR LF,
// which would end a line of FakeSetup's log.
const String kLines[] = {
    u"prog a b",
    u"\"C:\\Program Files\\x.exe\" a",
    // Argument 0.
    u"\"a\"b c",
    u"a\"b c\"d e",
    u"\"p\"\"q\" r",
    u"\"p a",
    u"\"p\\\" q r",
    u"p\\\"q r\"",
    u"  p a",
    u"\tp a",
    u"\"\" a b",
    u"p\\ a",
    // Blanks: a space and a tab separate, no other character does.
    u"p a\tb",
    u"p\tq r",
    u"p  a   b  ",
    u"p a\nb\rc",
    u"p a\x0b"
    u"b\x0c"
    u"c\x01"
    u"d\x1f"
    u"e",
    u"p a\u00a0b\u3000c\u2028d",
    // Backslashes.
    u"p a\\\\b",
    u"p a\\",
    u"p a\\\"b",
    u"p a\\\\\"b c\"",
    u"p a\\\\\\\"b",
    u"p \"a b\\\" c\"",
    u"p \"a\\\\\" b",
    u"p \\\\\\\\\"",
    u"p \\\"a b\\\"",
    u"p \"a b\" c\\ d\\\\ \"e\\\\\"",
    u"p \"a\\\"\"b c",
    // Quotes: in the middle, unclosed, empty, and two or more in a row.
    u"p a\"b\"c\"d",
    u"p \"a\"b\"c\"d",
    u"p \"abc",
    u"p \"\"",
    u"p \"\" \"\"",
    u"p \"\" a \"\"",
    u"p \"\"a",
    u"p a\"\" b",
    u"p \"a\"\"b\"",
    u"p \"a\"\"\"b\"",
    u"p a\"\"\"b",
    u"p \"a\"\"",
    u"p \"\"\"",
    u"p \"\"\"\"",
    u"p \"\"\"\"\"\"",
    u"p \"\"\"\"\"\"\"\" x",
    u"p \"\"\"a b\"\"\"",
    u"p \"a\"\"\"\" b\" c",
    u"p \"a\\\\\\\\\"\"b\" c",
    // As Tarvek hands arguments on.
    u"\"C:\\Setup Dir\\Setup.exe\" /S \"two words\" C:\\Dir\\ \"a&b\" ",
};

}  // namespace

TEST(MicrosoftRules, SplitsAsCommandLineToArgvW) {
  for (const String& line : kLines) {
    SCOPED_TRACE(StringToUtf8(line));
    EXPECT_EQ(SplitByMicrosoftRules(line, TMicrosoftReader::Shell), SplitLikeTheSystem(line));
  }
}

TEST(MicrosoftRules, SplitsAsTheCRunTime) {
  // FakeSetup logs its raw line and its argv to the file the environment
  // names; its children get this process's environment.
  const String log = UniqueTempPath(u"microsoft-rules");
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", WStr(log)));
  const String setup = BinPath(u"FakeSetup.exe");
  std::vector<int> ran(std::size(kLines));  // not bool: written from several threads
  ForEachInParallel(std::size(kLines), 8, [&](size_t i) {
    std::wstring line = WStr(kLines[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(WStr(setup), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
      return;
    CloseHandle(started.hThread);
    ChildProcess process = ChildProcess::Adopt(started.hProcess);
    ran[i] = process.WaitExit(kDeadline) && process.ExitCode() == 0;
  });
  SetEnvironmentVariableW(L"TARVEK_FAKESETUP_LOG", nullptr);
  std::map<String, std::vector<String>> argv;
  for (const SetupRun& run : ReadSetupStarts(log)) argv[run.commandLine] = run.runtimeArguments;
  DeleteFileIfAny(log);
  for (size_t i = 0; i < std::size(kLines); ++i) {
    SCOPED_TRACE(StringToUtf8(kLines[i]));
    EXPECT_TRUE(ran[i]);
    ASSERT_EQ(argv.count(kLines[i]), 1u) << "not in the log";
    EXPECT_EQ(SplitByMicrosoftRules(kLines[i], TMicrosoftReader::CRuntime), argv[kLines[i]]);
  }
}
