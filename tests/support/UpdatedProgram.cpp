#include "tests/support/UpdatedProgram.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/Paths.h"
#include "tests/support/Wait.h"

UpdatedProgramLog ParseUpdatedProgramLog(const String& aText) {
  UpdatedProgramLog log;
  std::string text = StringToUtf8(aText);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // a line is complete only with its newline
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const char* p = line.c_str();
    char* next = nullptr;
    if (line.rfind("start ", 0) == 0) {
      log.started = true;
      log.startTick = static_cast<uint32_t>(std::strtoul(p + 6, nullptr, 10));
    } else if (line == "abandoned") {
      log.abandoned = true;
    } else if (line.rfind("ready ", 0) == 0) {
      log.ready = true;
    } else if (line.rfind("close ", 0) == 0) {
      UpdatedProgramLog::Close c{};
      // Each call leaves next where the following number begins: "close 120 1 0" gives ms 120,
      // wParam 1 and lParam 0.
      c.ms = static_cast<uint32_t>(std::strtoul(p + 6, &next, 10));
      c.wParam = std::strtoull(next, &next, 10);
      c.lParam = std::strtoll(next, &next, 10);
      log.closes.push_back(c);
    } else if (line.rfind("release ", 0) == 0) {
      log.releaseQpc = std::strtoll(p + 8, nullptr, 10);
    } else if (line.rfind("exit ", 0) == 0) {
      log.exited = true;
    }
  }
  return log;
}

UpdatedProgram::UpdatedProgram(const String& aMode, const String& aCloseMessageName, const String& aTitle)
    : UpdatedProgram(aMode, UniqueName(u"TarvekTestMutex"),
                     aCloseMessageName.empty() ? UniqueName(u"TarvekTestClose") : aCloseMessageName, aTitle) {
}

// Shares the first program's mutex and close message names, but the constructor it calls still
// gives it a log of its own.
UpdatedProgram::UpdatedProgram(const String& aMode, const UpdatedProgram& aFirst)
    : UpdatedProgram(aMode, aFirst.fMutexName, aFirst.fCloseMessageName, u"Velmora") {}

UpdatedProgram::UpdatedProgram(const String& aMode, String aMutexName, String aCloseMessageName,
                               const String& aTitle)
    : fMutexName(std::move(aMutexName)),
      fCloseMessageName(std::move(aCloseMessageName)),
      fLogPath(UniqueTempPath(u"updated-program")) {
  fProcess =
      ChildProcess::Start(BinPath(u"UpdatedProgram.exe"), fMutexName + u" " + fCloseMessageName + u" \"" +
                                                              fLogPath + u"\" \"" + aTitle + u"\" " + aMode);
}

UpdatedProgram::~UpdatedProgram() {
  // Kill waits for the process to end, so it no longer holds the log open when the file is
  // deleted.
  fProcess.Kill();
  DeleteFileIfAny(fLogPath);
}

bool UpdatedProgram::WaitReady(uint32_t aTimeoutMs) {
  WaitUntil([&] { return !fProcess.Running() || Log().ready; }, aTimeoutMs);
  return Log().ready;  // read again: it may have got ready and ended since
}

String UpdatedProgram::NotReady() const {
  if (!fProcess) return fProcess.StartFailure();
  UpdatedProgramLog log = Log();
  if (log.ready) return String();
  const String step = log.started ? u"owned the mutex and shown its window" : u"written its log";
  if (!fProcess.Running())
    return u"UpdatedProgram.exe ended with exit code " + IntToStr(fProcess.ExitCode()) + u" before it had " +
           step;
  return u"UpdatedProgram.exe runs but has not " + step;
}

UpdatedProgramLog UpdatedProgram::Log() const { return ParseUpdatedProgramLog(ReadTextFile(fLogPath)); }

bool UpdatedProgram::WaitForCloses(size_t aCount, uint32_t aTimeoutMs) {
  return WaitUntil([&] { return Log().closes.size() >= aCount; }, aTimeoutMs);
}
