#pragma once
// What a screen reader hears: the live-region events of every process, each
// with the accessible name read for the event, as assistive technology reads
// it. Two hooks on a thread of their own: an out-of-context one, whose events
// come when the raising program has already gone on, and an in-context one
// (LiveRegionHook.dll, loaded into the raising process), which reads the
// window's text on the raising thread inside the event and holds that thread
// while the name is read: only it shows what was in place when the event was
// raised.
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
  String name;  // the accessible name, read for the event; empty when unread
  String text;  // in context only: the window's text inside the event, read on the raising thread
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
  // The events from aPid's windows so far, in order, out of context.
  std::vector<LiveRegionEvent> Of(uint32_t aPid) const;
  // The same events seen in context: text and name are those inside the event.
  std::vector<LiveRegionEvent> InContextOf(uint32_t aPid) const;

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND aWnd, LONG aObject, LONG aChild, DWORD, DWORD);
  static LRESULT CALLBACK OnRecord(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam);
  void Run();

  const EventNames fNames;
  mutable std::mutex fLock;
  std::vector<LiveRegionEvent> fEvents, fInContext;
  std::atomic<bool> fReady{false}, fListening{false};
  std::atomic<DWORD> fThreadId{0};
  std::thread fThread;
};
