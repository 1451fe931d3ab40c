#pragma once
// Driving tests/helpers/UpdatedProgram.exe: start it with fresh names and read
// back what it recorded (the format of its log is described there).
#include <cstdint>
#include <vector>

#include "Platform/Rtl/String.h"
#include "tests/support/Process.h"

struct UpdatedProgramLog {
  struct Close {
    uint32_t ms;  // since the helper's start
    uint64_t wParam;
    int64_t lParam;
  };
  bool started = false;
  uint32_t startTick = 0;  // GetTickCount at the helper's start
  bool ready = false;
  // The mutex came to it abandoned (its last owner ended holding it).
  bool abandoned = false;
  std::vector<Close> closes;
  // QueryPerformanceCounter just before it let the mutex go; 0 until then.
  int64_t releaseQpc = 0;
  bool exited = false;
};
UpdatedProgramLog ParseUpdatedProgramLog(const String& aText);

class UpdatedProgram {
 public:
  // A mutex and close-message name of its own; aMode as the helper takes it.
  // aCloseMessageName empty means a fresh unique one.
  explicit UpdatedProgram(const String& aMode = u"close", const String& aCloseMessageName = String(),
                          const String& aTitle = u"Velmora");
  // Another copy of aFirst's program: the same mutex and close message, a log
  // of its own. It owns the mutex once whoever holds it has let go (the helper
  // waits up to 10 s for that).
  UpdatedProgram(const String& aMode, const UpdatedProgram& aFirst);
  ~UpdatedProgram();
  UpdatedProgram(const UpdatedProgram&) = delete;
  UpdatedProgram& operator=(const UpdatedProgram&) = delete;

  // True once it owns the mutex and shows its window; false at once when it
  // did not start or has ended. The default is long because only a hung
  // start uses it up: a program starts in well under a second, but many at
  // once on a busy machine have taken over ten.
  bool WaitReady(uint32_t aTimeoutMs = 60000);
  // Why it is not ready, for a test's message: it did not start, it ended
  // (with its exit code), or it runs and its log says how far it got.
  String NotReady() const;
  UpdatedProgramLog Log() const;
  // Waits until at least aCount close messages are recorded.
  bool WaitForCloses(size_t aCount, uint32_t aTimeoutMs);

  const String& MutexName() const { return fMutexName; }
  const String& CloseMessageName() const { return fCloseMessageName; }
  const String& LogPath() const { return fLogPath; }
  ChildProcess& Process() { return fProcess; }

 private:
  UpdatedProgram(const String& aMode, String aMutexName, String aCloseMessageName, const String& aTitle);
  String fMutexName;
  String fCloseMessageName;
  String fLogPath;
  ChildProcess fProcess;
};
