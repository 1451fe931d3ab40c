#include "tests/support/LiveRegionEvents.h"

// after windows.h, which it needs
#include <oleacc.h>

#include "Platform/Win/WideText.h"
#include "tests/support/LiveRegionHook.h"
#include "tests/support/Paths.h"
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
  // Object ids such as OBJID_CLIENT are negative as a LONG; the cast keeps the bits, so -4 arrives
  // as 0xFFFFFFFC.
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
    // A BSTR carries its own length and belongs to the caller, so it is copied by that length and
    // then freed.
    result = String(reinterpret_cast<const Char*>(name), SysStringLen(name));
    SysFreeString(name);
  }
  acc->Release();
  return result;
}

std::vector<LiveRegionEvent> EventsOf(const std::vector<LiveRegionEvent>& aEvents, uint32_t aPid) {
  std::vector<LiveRegionEvent> mine;
  for (const LiveRegionEvent& e : aEvents)
    if (e.pid == aPid) mine.push_back(e);
  return mine;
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
  // Every successful CoInitializeEx needs its own CoUninitialize, also when it only reports that
  // COM was already set up. A failed one, as in a thread with another apartment model, must have
  // none.
  if (SUCCEEDED(com)) CoUninitialize();
  return readable;
}

LiveRegionEvents::LiveRegionEvents(EventNames aNames) : fNames(aNames) {
  fThread = std::thread([this] { Run(); });
  // Ready does not mean that the hooks were set; Listening tells that.
  WaitUntil([this] { return fReady.load(); }, 10000);
}

LiveRegionEvents::~LiveRegionEvents() {
  if (fThreadId) PostThreadMessageW(fThreadId, WM_QUIT, 0, 0);
  fThread.join();
}

std::vector<LiveRegionEvent> LiveRegionEvents::Of(uint32_t aPid) const {
  std::lock_guard<std::mutex> lock(fLock);
  return EventsOf(fEvents, aPid);
}

std::vector<LiveRegionEvent> LiveRegionEvents::InContextOf(uint32_t aPid) const {
  std::lock_guard<std::mutex> lock(fLock);
  return EventsOf(fInContext, aPid);
}

// Both callbacks run on the listener's thread, which clears gRecorder
// before its hooks go with it (Run).
void CALLBACK LiveRegionEvents::OnEvent(HWINEVENTHOOK, DWORD, HWND aWnd, LONG aObject, LONG aChild, DWORD,
                                        DWORD) {
  if (!gRecorder) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(aWnd, &pid);
  LiveRegionEvent e{pid,
                    aWnd,
                    aObject,
                    aChild,
                    gRecorder->fNames == EventNames::Read ? AccessibleName(aWnd, aObject, aChild) : String(),
                    String()};
  std::lock_guard<std::mutex> lock(gRecorder->fLock);
  gRecorder->fEvents.push_back(std::move(e));
}

// A record from the in-context half, sent while the raising thread waits
// inside the event: the name read now is the one in place then.
LRESULT CALLBACK LiveRegionEvents::OnRecord(HWND aWnd, UINT aMsg, WPARAM aWParam, LPARAM aLParam) {
  if (aMsg != WM_COPYDATA) return DefWindowProcW(aWnd, aMsg, aWParam, aLParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(aLParam);
  if (!gRecorder || !data || data->dwData != kLiveRegionRecordTag || data->cbData < sizeof(LiveRegionRecord))
    return FALSE;
  const auto* record = static_cast<const LiveRegionRecord*>(data->lpData);
  if ((data->cbData - sizeof(LiveRegionRecord)) != static_cast<size_t>(record->textLength) * sizeof(wchar_t))
    return FALSE;
  auto* window = reinterpret_cast<HWND>(static_cast<uintptr_t>(record->window));
  LiveRegionEvent e{record->pid,
                    window,
                    record->object,
                    record->child,
                    gRecorder->fNames == EventNames::Read
                        ? AccessibleName(window, record->object, record->child)
                        : String(),
                    String(reinterpret_cast<const Char*>(record + 1), record->textLength)};
  std::lock_guard<std::mutex> lock(gRecorder->fLock);
  gRecorder->fInContext.push_back(std::move(e));
  return TRUE;
}

void LiveRegionEvents::Run() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  gRecorder = this;
  HWINEVENTHOOK hook =
      SetWinEventHook(kLiveRegionChanged, kLiveRegionChanged, nullptr, OnEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OnRecord;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kLiveRegionListenerClass;
  RegisterClassExW(&wc);  // fails harmlessly for a second recorder of this process
  HWND listener = CreateWindowExW(0, kLiveRegionListenerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
  HMODULE inContextHalf = LoadLibraryW(WStr(BinPath(u"LiveRegionHook.dll")));
  auto inContextProc = inContextHalf ? reinterpret_cast<WINEVENTPROC>(reinterpret_cast<void*>(
                                           GetProcAddress(inContextHalf, kLiveRegionHookProc)))
                                     : nullptr;
  HWINEVENTHOOK inContext = listener && inContextProc
                                ? SetWinEventHook(kLiveRegionChanged, kLiveRegionChanged, inContextHalf,
                                                  inContextProc, 0, 0, WINEVENT_INCONTEXT)
                                : nullptr;
  if (inContext) {
    wchar_t title[17];
    LiveRegionListenerTitle(inContext, title);
    SetWindowTextW(listener, title);
  }
  fListening = hook && inContext;
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue, for the quit message
  fThreadId = GetCurrentThreadId();
  fReady = true;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // The hooks are not unhooked: they go with this thread, which ends now.
  // Wine 10's wineserver takes a hook unhooked while another thread runs a
  // WinEvent hook (a program inside the in-context half, say) as removed
  // once more when its owner's thread ends, and dies on an assertion
  // (add_queue_hook_count); the tests under that server then hang. The
  // library stays loaded for the same hooks.
  gRecorder = nullptr;
  if (listener) DestroyWindow(listener);  // the in-context half finds no one to wait for
  CoUninitialize();
}
