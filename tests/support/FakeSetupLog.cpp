/*
 * Reads back the logs of the fake setup: a start line holds a stamp, a tab and the raw command
 * line, and an argv line after it adds the split arguments to that same run. A log that cannot be
 * read counts as empty.
 */
#include "tests/support/FakeSetupLog.h"

#include <string>

#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"

std::vector<String> SetupRun::Arguments() const { return SplitLikeTheSystem(commandLine); }

String SetupRun::Parameters() const { return AfterProgramName(commandLine); }

namespace {

// Undoes FakeSetup's escapes of one argument.
String Unescaped(const std::string& aField) {
  std::string out;
  for (size_t i = 0; i < aField.size(); ++i) {
    if (aField[i] != '\\' || i + 1 >= aField.size()) {
      out += aField[i];
      continue;
    }
    char e = aField[++i];
    if (e == 't') {
      out += '\t';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 'x' && i + 2 < aField.size()) {
      // i stands on the x, so the digits are the next two: \x41 gives the byte 0x41. Bytes are
      // gathered first and decoded together, since one character may take several.
      out += static_cast<char>(std::stoi(aField.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += e;
    }
  }
  return Utf8ToString(out);
}

}  // namespace

std::vector<SetupRun> ReadSetupStarts(const String& aLogPath) {
  std::vector<SetupRun> runs;
  std::string text = ReadFileBytes(aLogPath).value_or(std::string());
  size_t pos = 0;
  // Only lines closed by CR LF are taken, so a last line still being written is left out.
  for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
    std::string line = text.substr(pos, end - pos);
    if (line.rfind("argv", 0) == 0 && !runs.empty()) {
      // at stands on the tab before a field; two tabs in a row give an empty argument.
      for (size_t at = 4; at < line.size() && line[at] == '\t';) {
        size_t next = line.find('\t', at + 1);
        if (next == std::string::npos) next = line.size();
        runs.back().runtimeArguments.push_back(Unescaped(line.substr(at + 1, next - at - 1)));
        at = next;
      }
      continue;
    }
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    runs.push_back({std::stoll(line.substr(0, tab)), Utf8ToString(line.substr(tab + 1)), {}});
  }
  return runs;
}

std::optional<int64_t> ReadSetupEnd(const String& aEndLogPath) {
  std::string text = ReadFileBytes(aEndLogPath).value_or(std::string());
  size_t tab = text.find("\tend\r\n");
  if (tab == std::string::npos) return std::nullopt;
  return std::stoll(text.substr(0, tab));
}
