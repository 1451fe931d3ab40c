#pragma once
// A running application that serves the shell's "open" requests itself over
// DDE, and a file type that sends its "open" there: the shell then starts no process.
#include <atomic>
#include <cstdint>
#include <thread>

#include "Platform/Rtl/String.h"

// A DDE server for aService on a thread of its own, until it goes.
class DdeOpenServer {
 public:
  // Waits up to aReadyMs for the server to be registered (or to have failed).
  DdeOpenServer(const String& aService, uint32_t aReadyMs);
  ~DdeOpenServer();
  DdeOpenServer(const DdeOpenServer&) = delete;
  DdeOpenServer& operator=(const DdeOpenServer&) = delete;

  bool Registered() const { return fRegistered.load(); }
  // The execute requests that reached any server of this process.
  static int Executes();

 private:
  void Run();
  String fService;
  std::atomic<bool> fReady{false}, fRegistered{false};
  std::atomic<uint32_t> fThreadId{0};
  std::thread fThread;
};

// A file type whose "open" goes to the DDE server aService first, and to
// FakeSetup.exe (logging to aFallbackLog) only when no server answers;
// registered where the shell looks under Wine, and removed when this goes.
class DdeFileType {
 public:
  DdeFileType(const String& aExtension, const String& aService, const String& aFallbackLog);
  ~DdeFileType();
  DdeFileType(const DdeFileType&) = delete;
  DdeFileType& operator=(const DdeFileType&) = delete;
  bool Ok() const { return fOk; }

 private:
  String Open() const { return fProgId + u"\\shell\\open"; }
  String fExtension, fProgId;
  bool fOk = false;
};
