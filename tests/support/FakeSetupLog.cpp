#include "tests/support/FakeSetupLog.h"

#include <string>

#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"

std::vector<String> SetupRun::Arguments() const { return SplitLikeTheSystem(commandLine); }

String SetupRun::Parameters() const { return AfterProgramName(commandLine); }

std::vector<SetupRun> ReadSetupStarts(const String& aLogPath) {
  std::vector<SetupRun> runs;
  std::string text = ReadFileBytes(aLogPath).value_or(std::string());
  size_t pos = 0;
  for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
    std::string line = text.substr(pos, end - pos);
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    runs.push_back({std::stoll(line.substr(0, tab)), Utf8ToString(line.substr(tab + 1))});
  }
  return runs;
}

std::optional<int64_t> ReadSetupEnd(const String& aEndLogPath) {
  std::string text = ReadFileBytes(aEndLogPath).value_or(std::string());
  size_t tab = text.find("\tend\r\n");
  if (tab == std::string::npos) return std::nullopt;
  return std::stoll(text.substr(0, tab));
}
