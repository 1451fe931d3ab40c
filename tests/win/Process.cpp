// The child-process support that the Windows suites stand on.
#include "tests/support/Process.h"

#include <gtest/gtest.h>

TEST(ChildProcess, StartsWaitsAndReportsTheExitCode) {
  // cmd.exe ships with every Wine prefix.
  ChildProcess p = ChildProcess::Start(u"C:\\windows\\system32\\cmd.exe", u"/c exit 7");
  ASSERT_NE(p.Pid(), 0u);
  ASSERT_TRUE(p.WaitExit(30000));
  EXPECT_EQ(p.ExitCode(), 7u);
}
