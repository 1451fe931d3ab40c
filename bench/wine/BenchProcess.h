#pragma once
// What the benchmark needs to drive other processes: start them with a
// quoted command line, named events, and the status text of their windows.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A started process; one still running when this goes is killed.
class BenchProcess {
 public:
  BenchProcess() = default;
  // Runs aExe with every argument quoted, as Tarvek hands arguments on.
  static BenchProcess Start(const std::wstring& aExe, const std::vector<std::wstring>& aArgs);
  BenchProcess(BenchProcess&& a) noexcept;
  BenchProcess& operator=(BenchProcess&& a) noexcept;
  BenchProcess(const BenchProcess&) = delete;
  BenchProcess& operator=(const BenchProcess&) = delete;
  ~BenchProcess();

  explicit operator bool() const { return fProcess != nullptr; }
  HANDLE Handle() const { return fProcess; }
  DWORD Pid() const { return fPid; }
  DWORD StartError() const { return fStartError; }
  bool WaitExit(DWORD aTimeoutMs) const;
  bool Running() const { return fProcess && !WaitExit(0); }
  DWORD ExitCode() const;
  void Kill();
  // Asks the process to close its window, as a user would; kills it if it has
  // not ended within aTimeoutMs. False when it had to be killed.
  bool Close(DWORD aTimeoutMs);

 private:
  HANDLE fProcess = nullptr;
  DWORD fPid = 0;
  DWORD fStartError = 0;
};

// A named manual-reset event that the programs under test open by name.
class BenchEvent {
 public:
  explicit BenchEvent(std::wstring aName);
  ~BenchEvent();
  BenchEvent(const BenchEvent&) = delete;
  BenchEvent& operator=(const BenchEvent&) = delete;
  const std::wstring& Name() const { return fName; }
  HANDLE Handle() const { return fHandle; }
  bool Wait(DWORD aTimeoutMs) const { return WaitForSingleObject(fHandle, aTimeoutMs) == WAIT_OBJECT_0; }
  void Set() const { SetEvent(fHandle); }

 private:
  std::wstring fName;
  HANDLE fHandle;
};

struct StatusWindow {
  HWND top = nullptr;  // the top-level window that holds the label
  std::wstring text;
};

// The text of the first visible STATIC window of aPid, read with WM_GETTEXT
// as a screen reader would.
std::optional<StatusWindow> FindStatus(DWORD aPid);

// Polls until aProcess shows aText; returns the clock stamp of the moment it
// was seen, or nothing on time-out or when the process ended. aLast gets the
// last text seen.
std::optional<int64_t> WaitForStatus(const BenchProcess& aProcess, const std::wstring& aText,
                                     DWORD aTimeoutMs, std::wstring* aLast = nullptr);

// Polls until the stamp in aPath is whole.
std::optional<int64_t> WaitForStamp(const std::wstring& aPath, DWORD aTimeoutMs);

std::wstring BinDir();
std::wstring BinPath(const std::wstring& aFileName);
// A name that no other run or round uses.
std::wstring UniqueName(const std::wstring& aStem);
std::wstring TempPath(const std::wstring& aStem);
bool FileExists(const std::wstring& aPath);
std::string Narrow(const std::wstring& aText);
