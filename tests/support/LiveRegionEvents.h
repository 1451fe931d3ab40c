#pragma once
// What a screen reader hears: the live-region events of every process, each
// with the accessible name read inside the event, as assistive technology
// reads it. An out-of-context WinEvent hook on a thread of its own.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Rtl/String.h"

struct LiveRegionEvent {
  uint32_t pid;  // of the window's process
  HWND window;
  LONG object;
  LONG child;
  String name;  // the accessible name, read in the event; empty when unread
};

// Whether the name is read in the event. Reading it from another thread of
// the window's own process stalls under Wine, so a suite that listens to its
// own windows leaves it.
enum class EventNames { Read, Unread };

class LiveRegionEvents {
 public:
  explicit LiveRegionEvents(EventNames aNames = EventNames::Read);  // listening once it returns
  ~LiveRegionEvents();
  LiveRegionEvents(const LiveRegionEvents&) = delete;
  LiveRegionEvents& operator=(const LiveRegionEvents&) = delete;

  bool Listening() const { return fListening.load(); }
  // Whether this system gives accessible objects at all: 64-bit Wine 8 does
  // not, not even for a window of the asking process.
  static bool NamesReadable();
  // The events from aPid's windows so far, in order.
  std::vector<LiveRegionEvent> Of(uint32_t aPid) const;

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND aWnd, LONG aObject, LONG aChild, DWORD, DWORD);
  void Run();

  const EventNames fNames;
  mutable std::mutex fLock;
  std::vector<LiveRegionEvent> fEvents;
  std::atomic<bool> fReady{false}, fListening{false};
  std::atomic<DWORD> fThreadId{0};
  std::thread fThread;
};
