#include "tests/support/Process.h"

#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/TarvekWindow.h"

namespace {

// The job of everything this process starts to end with it.
const KillOnCloseJob& RunJob() {
  // Made at first use and then held, so its last handle closes with this process even if no
  // destructor runs.
  static const KillOnCloseJob job;
  return job;
}

}  // namespace

KillOnCloseJob::KillOnCloseJob() : fJob(CreateJobObjectW(nullptr, nullptr)) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (fJob && !SetInformationJobObject(fJob.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    fJob.Reset();  // a job that would not end its processes is no use
}

bool KillOnCloseJob::Assign(void* aProcess) const {
  return fJob && AssignProcessToJobObject(fJob.Get(), aProcess);
}

ChildProcess ChildProcess::Start(const String& aExe, const String& aTail, ChildLifetime aLifetime,
                                 const ChildStart& aStart) {
  String line = CommandLineOf(aExe, aTail);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ChildProcess p;
  p.fExe = aExe;
  // Suspended until it is in the job, so that nothing it starts escapes it.
  const bool suspended = aLifetime == ChildLifetime::EndsWithOwner || aStart.beforeResume;
  const wchar_t* folder = aStart.currentFolder.empty() ? nullptr : WStr(aStart.currentFolder);
  bool started = false;
  for (int attempt = 1; !started; ++attempt) {
    started = CreateProcessW(WStr(aExe), reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE,
                             suspended ? CREATE_SUSPENDED : 0, nullptr, folder, &si, &pi);
    if (started || GetLastError() != ERROR_INTERNAL_ERROR || attempt == kInternalErrorAttempts) break;
    std::fprintf(stderr, "note: %s: the system's internal error; started again\n",
                 StringToUtf8(aExe).c_str());
  }
  if (!started) {
    p.fStartError = GetLastError();
    p.fStartFailed = true;
    // Said here too, for the suites whose check of the start names only what
    // did not happen after it (no window, no log).
    std::fprintf(stderr, "note: %s\n", StringToUtf8(p.StartFailure()).c_str());
    return p;
  }
  TKernelHandle thread(pi.hThread);
  p.fProcess.Reset(pi.hProcess);
  p.fPid = pi.dwProcessId;
  p.fLifetime = aLifetime;
  // Where the system has no job for it, the child still runs; its owner ends it.
  if (aLifetime == ChildLifetime::EndsWithOwner) RunJob().Assign(pi.hProcess);
  if (aStart.beforeResume) aStart.beforeResume(p.fPid);
  if (suspended) ResumeThread(thread.Get());
  return p;
}

ChildProcess ChildProcess::Open(uint32_t aPid) {
  ChildProcess p;
  // Each right serves a method: SYNCHRONIZE the waits, PROCESS_TERMINATE Kill, the query right
  // ExitCode and PeakWorkingSet.
  p.fProcess.Reset(
      OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, aPid));
  if (p.fProcess) p.fPid = aPid;
  return p;
}

ChildProcess ChildProcess::Adopt(void* aProcess) {
  ChildProcess p;
  p.fProcess.Reset(aProcess);
  if (!p.fProcess) return p;
  p.fPid = GetProcessId(aProcess);
  p.fLifetime = ChildLifetime::EndsWithOwner;
  RunJob().Assign(aProcess);
  return p;
}

namespace {

std::optional<ULONGLONG> CreationTime(uint32_t aPid) {
  TKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, aPid));
  FILETIME created, exited, kernel, user;
  if (!process || !GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

std::vector<uint32_t> ChildProcessIds(uint32_t aParent) {
  std::vector<uint32_t> children;
  // A process keeps the id of a parent that has ended, and ids are reused
  // (at once under Wine, whose desktop and services outlive the programs
  // that started them): one made before aParent is not its child.
  std::optional<ULONGLONG> parentCreated = CreationTime(aParent);
  TFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = snapshot && Process32FirstW(snapshot.Get(), &e); more;
       more = Process32NextW(snapshot.Get(), &e)) {
    if (e.th32ParentProcessID != aParent) continue;
    std::optional<ULONGLONG> created = CreationTime(e.th32ProcessID);
    if (parentCreated && created && *created < *parentCreated) continue;
    children.push_back(e.th32ProcessID);
  }
  return children;
}

ChildWatch::ChildWatch() : fBefore(ChildProcessIds(GetCurrentProcessId())) {}

String ChildWatch::Started() const {
  String started;
  std::vector<uint32_t> now = ChildProcessIds(GetCurrentProcessId());
  TFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = snapshot && Process32FirstW(snapshot.Get(), &e); more;
       more = Process32NextW(snapshot.Get(), &e)) {
    const uint32_t pid = e.th32ProcessID;
    if (std::find(now.begin(), now.end(), pid) == now.end() ||
        std::find(fBefore.begin(), fBefore.end(), pid) != fBefore.end())
      continue;
    char hex[16];
    std::snprintf(hex, sizeof hex, " %x", static_cast<unsigned>(pid));
    if (!started.empty()) started += u", ";
    started += FromWStr(e.szExeFile) + Utf8ToString(hex);
  }
  return started;
}

ChildProcess::ChildProcess(ChildProcess&& a) noexcept
    : fProcess(std::move(a.fProcess)),
      fPid(std::exchange(a.fPid, 0)),
      fExe(std::move(a.fExe)),
      fStartFailed(a.fStartFailed),
      fStartError(a.fStartError),
      fLifetime(a.fLifetime) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& a) noexcept {
  if (this != &a) {
    EndIfOwned();
    fProcess = std::move(a.fProcess);
    fPid = std::exchange(a.fPid, 0);
    fExe = std::move(a.fExe);
    fStartFailed = a.fStartFailed;
    fStartError = a.fStartError;
    fLifetime = a.fLifetime;
  }
  return *this;
}

ChildProcess::~ChildProcess() { EndIfOwned(); }

String ChildProcess::StartFailure() const {
  if (!fStartFailed) return String();
  return u"cannot start " + fExe + u": " + OSErrorMessage(fStartError);
}

void ChildProcess::EndIfOwned() {
  if (fLifetime == ChildLifetime::EndsWithOwner) Kill();
}

bool ChildProcess::Running() const {
  return fProcess && WaitForSingleObject(fProcess.Get(), 0) == WAIT_TIMEOUT;
}

bool ChildProcess::WaitExit(uint32_t aTimeoutMs) const {
  return fProcess && WaitForSingleObject(fProcess.Get(), aTimeoutMs) == WAIT_OBJECT_0;
}

uint32_t ChildProcess::ExitCode() const {
  DWORD code = 0;
  // While the process still runs, the system gives STILL_ACTIVE (259), so wait for the exit before
  // trusting the code.
  if (!fProcess || !GetExitCodeProcess(fProcess.Get(), &code)) return 0xDEADDEAD;
  return code;
}

uint64_t ChildProcess::PeakWorkingSet() const {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!fProcess || !GetProcessMemoryInfo(fProcess.Get(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

void ChildProcess::Kill() {
  if (Running()) {
    TerminateProcess(fProcess.Get(), 0xDEAD);
    // TerminateProcess returns before the process is gone; the wait lets a caller delete files it
    // held open.
    WaitForSingleObject(fProcess.Get(), 5000);
  }
}

// The wait for a window comes on top of aTimeoutMs: with 3000 and no window, the kill comes after
// about 4 seconds.
bool ChildProcess::CloseWindow(uint32_t aTimeoutMs) {
  if (!Running()) return true;
  // A program just started may not show its window yet.
  if (HWND w = FindTopLevelWindow(fPid, nullptr, 1000)) PostCloseMessage(w);
  if (WaitExit(aTimeoutMs)) return true;
  Kill();
  return false;
}

NamedEvent::NamedEvent(String aName)
    : fName(std::move(aName)), fHandle(CreateEventW(nullptr, TRUE, FALSE, WStr(fName))) {}

void NamedEvent::Set() const { SetEvent(fHandle.Get()); }

bool NamedEvent::Wait(uint32_t aTimeoutMs) const {
  return WaitForSingleObject(fHandle.Get(), aTimeoutMs) == WAIT_OBJECT_0;
}

bool NamedEvent::WaitWhileRunning(const ChildProcess& aProcess, uint32_t aTimeoutMs) const {
  // The event stands first because the lowest signalled index is returned: an event set before the
  // process ended still counts when both are signalled.
  HANDLE both[2] = {fHandle.Get(), aProcess.Handle()};
  return WaitForMultipleObjects(2, both, FALSE, aTimeoutMs) == WAIT_OBJECT_0;
}
