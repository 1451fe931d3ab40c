#pragma once
// A running application that serves the shell's "open" requests itself over
// DDE, and a file type that sends its "open" there: the shell then starts no process.
#include <atomic>
#include <cstdint>
#include <thread>

#include "Platform/Rtl/String.h"
#include "Platform/Win/KernelHandle.h"

// When a server acknowledges an execute request: at once, or only when the
// test lets it (the shell's call then stays inside its DDE conversation).
enum class DdeAnswer { AtOnce, WhenLetGo };

// A DDE server for aService on a thread of its own, until it goes.
class DdeOpenServer {
 public:
  // Waits up to aReadyMs for the server to be registered (or to have failed).
  DdeOpenServer(const String& aService, uint32_t aReadyMs, DdeAnswer aAnswer = DdeAnswer::AtOnce);
  ~DdeOpenServer();
  DdeOpenServer(const DdeOpenServer&) = delete;
  DdeOpenServer& operator=(const DdeOpenServer&) = delete;

  bool Registered() const { return fRegistered.load(); }
  // The execute requests that reached any server of this process.
  static int Executes();
  // The execute requests that reached this server, counted as they arrive: a
  // WhenLetGo server holds its answer from then until LetGo.
  int OwnExecutes() const { return fOwnExecutes.load(); }
  // A WhenLetGo server answers the request it holds, and every later one at once.
  void LetGo() const;
  // The server's DDE callback, on the server's thread, for each execute request.
  void Execute();

 private:
  void Run();
  String fService;
  DdeAnswer fAnswer;
  TKernelHandle fLetGo;
  std::atomic<int> fOwnExecutes{0};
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
