#pragma once
// What tests/helpers/FakeSetup.exe left: one start line per run in its log,
// one end line per run that finished its sleep, in a file of its own.
#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Rtl/String.h"

struct SetupRun {
  int64_t qpc = 0;     // QueryPerformanceCounter at its start
  String commandLine;  // raw, as GetCommandLineW gave it
  // As the setup's C run-time split it (the Microsoft rules), the program's name first.
  std::vector<String> runtimeArguments;

  // As the shell's splitter (CommandLineToArgvW) splits it, the program's name first.
  std::vector<String> Arguments() const;
  // The raw text after the program's name.
  String Parameters() const;
};

std::vector<SetupRun> ReadSetupStarts(const String& aLogPath);
// The stamp of the end line; none before the setup has got there.
std::optional<int64_t> ReadSetupEnd(const String& aEndLogPath);
