#pragma once
// Closes the system's message boxes that a test's own process shows.
#include <atomic>
#include <cstdint>
#include <thread>

#include "Platform/Rtl/String.h"

// While it lives, a second thread closes every dialog box (class "#32770")
// of this process as soon as it appears.
class DialogDismisser {
 public:
  DialogDismisser();
  ~DialogDismisser();
  DialogDismisser(const DialogDismisser&) = delete;
  DialogDismisser& operator=(const DialogDismisser&) = delete;

  int Dismissed() const { return fDismissed.load(); }

 private:
  void Run();
  std::atomic<bool> fStop{false};
  std::atomic<int> fDismissed{0};
  std::thread fThread;
};
