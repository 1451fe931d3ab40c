/*
 * Starts helper processes, ends them, and watches them from outside through their window text or
 * stamp files. A BenchProcess owns its process handle from Start until destruction; killing,
 * closing and waiting go through that handle. FindStatus takes one look at the windows of a
 * process id: Close uses it to find where to post WM_CLOSE, and WaitForStatus repeats it until the
 * text matches. The helpers at the end build paths and names and need no process.
 */
#include "bench/wine/BenchProcess.h"

#include <windows.h>

#include "bench/wine/BenchStamp.h"

namespace {

// Everything the benchmark starts, and what those start in turn, ends with
// it, also when the benchmark itself is killed.
HANDLE BenchJob() {
  // Created once, on the first successful start, and not closed here: the system closes the handle
  // when the benchmark ends, and that triggers the kill.
  static HANDLE job = [] {
    HANDLE h = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (h) SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return h;
  }();
  return job;
}

}  // namespace

BenchProcess BenchProcess::Start(const std::wstring& aExe, const std::vector<std::wstring>& aArgs) {
  std::wstring line = L"\"" + aExe + L"\"";
  for (const auto& a : aArgs) line += L" \"" + a + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BenchProcess p;
  if (!CreateProcessW(aExe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    p.fStartError = GetLastError();
    return p;
  }
  CloseHandle(pi.hThread);
  if (HANDLE job = BenchJob()) AssignProcessToJobObject(job, pi.hProcess);
  p.fProcess = pi.hProcess;
  p.fPid = pi.dwProcessId;
  return p;
}

BenchProcess::BenchProcess(BenchProcess&& a) noexcept
    : fProcess(a.fProcess), fPid(a.fPid), fStartError(a.fStartError) {
  // The emptied source neither kills nor closes the process when it is destroyed.
  a.fProcess = nullptr;
  a.fPid = 0;
}

BenchProcess& BenchProcess::operator=(BenchProcess&& a) noexcept {
  if (this != &a) {
    Kill();
    if (fProcess) CloseHandle(fProcess);
    fProcess = a.fProcess;
    fPid = a.fPid;
    fStartError = a.fStartError;
    a.fProcess = nullptr;
    a.fPid = 0;
  }
  return *this;
}

BenchProcess::~BenchProcess() {
  Kill();
  if (fProcess) CloseHandle(fProcess);
}

bool BenchProcess::WaitExit(DWORD aTimeoutMs) const {
  return fProcess && WaitForSingleObject(fProcess, aTimeoutMs) == WAIT_OBJECT_0;
}

DWORD BenchProcess::ExitCode() const {
  DWORD code = 0;
  // A process that is still running yields STILL_ACTIVE (259), so the code means something only
  // after WaitExit has succeeded.
  if (!fProcess || !GetExitCodeProcess(fProcess, &code)) return 0xDEADDEAD;
  return code;
}

void BenchProcess::Kill() {
  if (Running()) {
    TerminateProcess(fProcess, 0xDEAD);
    // TerminateProcess only starts the end; the wait, at most 5 s, lets the process be gone before
    // the caller goes on.
    WaitForSingleObject(fProcess, 5000);
  }
}

bool BenchProcess::Close(DWORD aTimeoutMs) {
  if (!Running()) return true;
  // Without a visible label nothing is posted, and unless the process ends by itself the wait
  // below runs its full time before the kill.
  if (auto s = FindStatus(fPid)) PostMessageW(s->top, WM_CLOSE, 0, 0);
  if (WaitExit(aTimeoutMs)) return true;
  Kill();
  return false;
}

BenchEvent::BenchEvent(std::wstring aName)
    : fName(std::move(aName)), fHandle(CreateEventW(nullptr, TRUE, FALSE, fName.c_str())) {}

BenchEvent::~BenchEvent() {
  if (fHandle) CloseHandle(fHandle);
}

namespace {

struct Search {
  DWORD pid;
  std::optional<StatusWindow> found;
};

// Returning TRUE goes on to the next child, so a window that is hidden, of another class or too
// slow to answer is passed over; FALSE ends the search at the first match.
BOOL CALLBACK VisitChild(HWND aWnd, LPARAM aSearch) {
  auto& s = *reinterpret_cast<Search*>(aSearch);
  wchar_t cls[32];
  if (!GetClassNameW(aWnd, cls, 32) || lstrcmpiW(cls, L"Static") != 0 || !IsWindowVisible(aWnd)) return TRUE;
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(aWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &len)) return TRUE;
  // The length leaves out the terminator but WM_GETTEXT counts it: "Waiting..." gives len 10, a
  // buffer of 11 and got 10. The text may change between the two messages, so the smaller count is
  // kept.
  std::wstring text(len + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(aWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 1000, &got))
    return TRUE;
  text.resize(got < len ? got : len);
  s.found = StatusWindow{GetAncestor(aWnd, GA_ROOT), text};
  return FALSE;
}

BOOL CALLBACK VisitTop(HWND aWnd, LPARAM aSearch) {
  auto& s = *reinterpret_cast<Search*>(aSearch);
  DWORD pid = 0;
  GetWindowThreadProcessId(aWnd, &pid);
  if (pid != s.pid) return TRUE;
  EnumChildWindows(aWnd, VisitChild, aSearch);
  return s.found ? FALSE : TRUE;
}

}  // namespace

std::optional<StatusWindow> FindStatus(DWORD aPid) {
  Search s{aPid, std::nullopt};
  EnumWindows(VisitTop, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::optional<int64_t> WaitForStatus(const BenchProcess& aProcess, const std::wstring& aText,
                                     DWORD aTimeoutMs, std::wstring* aLast) {
  ULONGLONG deadline = GetTickCount64() + aTimeoutMs;
  for (;;) {
    // The look comes before the deadline check, so a time-out of 0 still gets one look.
    if (auto s = FindStatus(aProcess.Pid())) {
      if (aLast) *aLast = s->text;
      if (s->text == aText) return QpcNow();
    }
    if (!aProcess.Running() || GetTickCount64() >= deadline) return std::nullopt;
    Sleep(1);
  }
}

std::optional<int64_t> WaitForStamp(const std::wstring& aPath, DWORD aTimeoutMs) {
  ULONGLONG deadline = GetTickCount64() + aTimeoutMs;
  for (;;) {
    if (auto v = ReadStamp(aPath)) return v;
    if (GetTickCount64() >= deadline) return std::nullopt;
    Sleep(1);
  }
}

std::wstring BinDir() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/"));
}

std::wstring BinPath(const std::wstring& aFileName) { return BinDir() + L"\\" + aFileName; }

std::wstring UniqueName(const std::wstring& aStem) {
  // The process id separates runs at the same time, the tick count separates runs that get the
  // same id, and the counter separates calls within one tick.
  static int counter = 0;
  return aStem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) +
         L"-" + std::to_wstring(++counter);
}

std::wstring TempPath(const std::wstring& aStem) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return dir + UniqueName(aStem) + L".txt";
}

bool FileExists(const std::wstring& aPath) {
  return GetFileAttributesW(aPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Narrow(const std::wstring& aText) {
  if (aText.empty()) return {};
  // The first call only measures, since UTF-8 can need more bytes than there are UTF-16 units: "é"
  // is one unit but gives n = 2.
  int n = WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}
