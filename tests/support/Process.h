#pragma once
// Other processes as suites, helpers and benchmarks drive them: started in a
// job that ends them with the starting process, waited for, asked to close,
// and the named events they are told to set or to wait for.
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/Rtl/String.h"
#include "Platform/Win/KernelHandle.h"

// A job whose processes, and what they start in turn, end when its last
// handle closes: at the latest when the process that holds it ends, killed or not.
class KillOnCloseJob {
 public:
  KillOnCloseJob();
  bool Valid() const { return fJob.Valid(); }
  bool Assign(void* aProcess) const;

 private:
  TKernelHandle fJob;
};

enum class ChildLifetime {
  // Killed when its ChildProcess goes, and in any case with this process
  // (through a kill-on-close job), so nothing a test or benchmark starts outlives it.
  EndsWithOwner,
  // Neither: for a helper that starts a program on behalf of a script and ends at once.
  Independent,
};

// How a child starts, beyond its command line.
struct ChildStart {
  // Its current folder; empty: this process's.
  String currentFolder;
  // Called with its process id before its first instruction runs, to set up
  // what must be in place by then (a hook on its events, say).
  std::function<void(uint32_t aPid)> beforeResume;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts aExe with the raw command line `"aExe" aTail` (see CommandLineOf).
  static ChildProcess Start(const String& aExe, const String& aTail,
                            ChildLifetime aLifetime = ChildLifetime::EndsWithOwner,
                            const ChildStart& aStart = {});
  // A running process that this one did not start, to wait for or end; empty
  // when there is no such process any more. It is not killed when this goes.
  static ChildProcess Open(uint32_t aPid);
  // A process that this one started by other means, from its handle (taken
  // over): put in the job and killed when this goes, as Start's are. What it
  // started before it was put in the job is not in it.
  static ChildProcess Adopt(void* aProcess);
  ChildProcess(ChildProcess&& a) noexcept;
  ChildProcess& operator=(ChildProcess&& a) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  explicit operator bool() const { return fProcess.Valid(); }
  uint32_t Pid() const { return fPid; }
  void* Handle() const { return fProcess.Get(); }
  // The system's error when Start failed.
  uint32_t StartError() const { return fStartError; }
  // Why Start failed, for a test's message: "cannot start <exe>: OS error
  // <code>: <the system's text>"; empty when it did not fail.
  String StartFailure() const;
  bool Running() const;
  // True when the process has ended within aTimeoutMs.
  bool WaitExit(uint32_t aTimeoutMs) const;
  // 0xDEADDEAD when it cannot be read.
  uint32_t ExitCode() const;
  // The most memory it has had in its working set so far, in bytes; 0 when it cannot be read.
  uint64_t PeakWorkingSet() const;
  void Kill();
  // Posts WM_CLOSE to its window, as a user closes it, and kills it when it
  // has not ended within aTimeoutMs. False when it had to be killed.
  bool CloseWindow(uint32_t aTimeoutMs);

 private:
  void EndIfOwned();
  TKernelHandle fProcess;
  uint32_t fPid = 0;
  String fExe;  // what Start was asked to run
  bool fStartFailed = false;
  uint32_t fStartError = 0;
  ChildLifetime fLifetime = ChildLifetime::Independent;
};

// Under Wine on a busy machine, CreateProcessW now and then fails with
// ERROR_INTERNAL_ERROR: the new process ended before it had started, and
// nothing says why (about once in several thousand starts, and only beside
// other test runs). It is no fault of what is started, which the next start
// runs; a start is tried this often before it counts as failed.
constexpr int kInternalErrorAttempts = 3;

// The ids of the running processes that aParent started.
std::vector<uint32_t> ChildProcessIds(uint32_t aParent);

// What this process starts from now on: a call that must start nothing is
// judged by the children that are new after it, not by any child at all,
// which may be one that another check left ending.
class ChildWatch {
 public:
  ChildWatch();
  // The new children's names and ids ("Tarvek.exe 1a4"); empty when none.
  String Started() const;

 private:
  std::vector<uint32_t> fBefore;
};

// A named manual-reset event, not set at first, that another process opens by name.
class NamedEvent {
 public:
  explicit NamedEvent(String aName);
  const String& Name() const { return fName; }
  bool Valid() const { return fHandle.Valid(); }
  void* Handle() const { return fHandle.Get(); }
  void Set() const;
  bool Wait(uint32_t aTimeoutMs) const;
  // True when it was set within aTimeoutMs before aProcess ended.
  bool WaitWhileRunning(const ChildProcess& aProcess, uint32_t aTimeoutMs) const;

 private:
  String fName;
  TKernelHandle fHandle;
};
