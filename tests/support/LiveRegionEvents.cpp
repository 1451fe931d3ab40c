#include "tests/support/LiveRegionEvents.h"

// after windows.h, which it needs
#include <oleacc.h>

#include "tests/support/Wait.h"

namespace {
constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
// The interface's id from the header, not from a library: x86_64 mingw-w64
// defines IID_IAccessible in both liboleacc and libuuid, and a program that
// also takes a shell interface's id from libuuid would get it twice.
const IID kIAccessible = __uuidof(IAccessible);
// The hook's callback has no user data; one recorder listens at a time.
LiveRegionEvents* gRecorder = nullptr;

String AccessibleName(HWND aWnd, LONG aObject, LONG aChild) {
  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(aWnd, static_cast<DWORD>(aObject), kIAccessible,
                                        reinterpret_cast<void**>(&acc))) ||
      !acc)
    return u"(no accessible object)";
  VARIANT child{};
  child.vt = VT_I4;
  child.lVal = aChild;
  BSTR name = nullptr;
  String result = u"(no name)";
  if (SUCCEEDED(acc->get_accName(child, &name)) && name) {
    result = String(reinterpret_cast<const Char*>(name), SysStringLen(name));
    SysFreeString(name);
  }
  acc->Release();
  return result;
}
}  // namespace

bool LiveRegionEvents::NamesReadable() {
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND probe =
      CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  IAccessible* acc = nullptr;
  bool readable =
      probe && SUCCEEDED(AccessibleObjectFromWindow(probe, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                                    reinterpret_cast<void**>(&acc)));
  if (acc) acc->Release();
  if (probe) DestroyWindow(probe);
  if (SUCCEEDED(com)) CoUninitialize();
  return readable;
}

LiveRegionEvents::LiveRegionEvents(EventNames aNames) : fNames(aNames) {
  fThread = std::thread([this] { Run(); });
  WaitUntil([this] { return fReady.load(); }, 10000);
}

LiveRegionEvents::~LiveRegionEvents() {
  if (fThreadId) PostThreadMessageW(fThreadId, WM_QUIT, 0, 0);
  fThread.join();
}

std::vector<LiveRegionEvent> LiveRegionEvents::Of(uint32_t aPid) const {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<LiveRegionEvent> mine;
  for (const LiveRegionEvent& e : fEvents)
    if (e.pid == aPid) mine.push_back(e);
  return mine;
}

void CALLBACK LiveRegionEvents::OnEvent(HWINEVENTHOOK, DWORD, HWND aWnd, LONG aObject, LONG aChild, DWORD,
                                        DWORD) {
  DWORD pid = 0;
  GetWindowThreadProcessId(aWnd, &pid);
  LiveRegionEvent e{pid, aWnd, aObject, aChild,
                    gRecorder->fNames == EventNames::Read ? AccessibleName(aWnd, aObject, aChild) : String()};
  std::lock_guard<std::mutex> lock(gRecorder->fLock);
  gRecorder->fEvents.push_back(std::move(e));
}

void LiveRegionEvents::Run() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  gRecorder = this;
  HWINEVENTHOOK hook =
      SetWinEventHook(kLiveRegionChanged, kLiveRegionChanged, nullptr, OnEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
  fListening = hook != nullptr;
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue, for the quit message
  fThreadId = GetCurrentThreadId();
  fReady = true;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  if (hook) UnhookWinEvent(hook);
  gRecorder = nullptr;
  CoUninitialize();
}
