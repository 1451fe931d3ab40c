#pragma once
// Real child processes for Windows suites: start, wait, read what they left.
#include <cstdint>

#include "Platform/Rtl/String.h"

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts aExe with the raw command line `"aExe" aTail` (aTail as given, not
  // re-quoted), so a test controls exactly what the child's splitter sees.
  static ChildProcess Start(const String& aExe, const String& aTail);
  ChildProcess(ChildProcess&& a) noexcept;
  ChildProcess& operator=(ChildProcess&& a) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running at the end of a test is killed.
  ~ChildProcess();

  bool Running() const;
  uint32_t Pid() const { return fPid; }
  void* Handle() const { return fProcess; }
  // True when the child has ended within aTimeoutMs.
  bool WaitExit(uint32_t aTimeoutMs) const;
  uint32_t ExitCode() const;
  void Kill();

 private:
  void* fProcess = nullptr;
  uint32_t fPid = 0;
};

// The folder of the running suite; helpers and Tarvek.exe are built beside it.
String BinDir();
String BinPath(const String& aFileName);
// A path in the temporary folder that no other test uses.
String UniqueTempPath(const String& aStem);
// A name no other test or run uses, for mutexes and window messages.
String UniqueName(const String& aStem);
bool FileExists(const String& aPath);
// The file's UTF-8 text as UTF-16; empty when it cannot be read.
String ReadTextFile(const String& aPath);
void DeleteFileIfAny(const String& aPath);
