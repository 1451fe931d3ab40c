#include "tests/support/Process.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "Platform/Win/WideText.h"

ChildProcess ChildProcess::Start(const String& aExe, const String& aTail) {
  String line = u"\"" + aExe + u"\" " + aTail;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring buffer(reinterpret_cast<const wchar_t*>(line.c_str()), line.size());
  buffer.push_back(L'\0');
  ChildProcess p;
  if (!CreateProcessW(WStr(aExe), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return p;
  CloseHandle(pi.hThread);
  p.fProcess = pi.hProcess;
  p.fPid = pi.dwProcessId;
  return p;
}

ChildProcess::ChildProcess(ChildProcess&& a) noexcept : fProcess(a.fProcess), fPid(a.fPid) {
  a.fProcess = nullptr;
  a.fPid = 0;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& a) noexcept {
  if (this != &a) {
    Kill();
    if (fProcess) CloseHandle(fProcess);
    fProcess = a.fProcess;
    fPid = a.fPid;
    a.fProcess = nullptr;
    a.fPid = 0;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  Kill();
  if (fProcess) CloseHandle(fProcess);
}

bool ChildProcess::Running() const { return fProcess && WaitForSingleObject(fProcess, 0) == WAIT_TIMEOUT; }

bool ChildProcess::WaitExit(uint32_t aTimeoutMs) const {
  return fProcess && WaitForSingleObject(fProcess, aTimeoutMs) == WAIT_OBJECT_0;
}

uint32_t ChildProcess::ExitCode() const {
  DWORD code = 0;
  if (!fProcess || !GetExitCodeProcess(fProcess, &code)) return 0xDEADDEAD;
  return code;
}

void ChildProcess::Kill() {
  if (Running()) {
    TerminateProcess(fProcess, 0xDEAD);
    WaitForSingleObject(fProcess, 5000);
  }
}

String BinDir() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  String s(reinterpret_cast<const Char*>(path), n);
  return s.substr(0, s.find_last_of(u"\\/"));
}

String BinPath(const String& aFileName) { return BinDir() + u"\\" + aFileName; }

String UniqueName(const String& aStem) {
  static std::atomic<int> counter{0};
  return aStem + u"-" + IntToStr(GetCurrentProcessId()) + u"-" + IntToStr(GetTickCount()) + u"-" +
         IntToStr(++counter);
}

String UniqueTempPath(const String& aStem) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return FromWStr(dir) + UniqueName(aStem) + u".txt";
}

bool FileExists(const String& aPath) { return GetFileAttributesW(WStr(aPath)) != INVALID_FILE_ATTRIBUTES; }

String ReadTextFile(const String& aPath) {
  HANDLE f = CreateFileW(WStr(aPath), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return String();
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  return Utf8ToString(bytes);
}

void DeleteFileIfAny(const String& aPath) { DeleteFileW(WStr(aPath)); }
