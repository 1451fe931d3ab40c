#include "Platform/Win/LiveRegion.h"

// after windows.h, which it needs
#include <oleacc.h>

#include <utility>

#include "Platform/Win/SystemLibrary.h"

namespace {

constexpr LONG kPolite = 1;
constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED, Windows 8 and later

using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

template <class F>
F Ole32Function(HMODULE aOle32, const char* aName) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(aOle32, aName)));
}

// Loaded on the first mark and kept for the process: a service's code must
// not go while a mark holds it.
struct TOle32 {
  CoInitializeExFn coInitializeEx = nullptr;
  CoUninitializeFn coUninitialize = nullptr;
  CoCreateInstanceFn coCreateInstance = nullptr;
  explicit operator bool() const { return coInitializeEx && coUninitialize && coCreateInstance; }
};

const TOle32& Ole32() {
  static const TOle32 ole = [] {
    TOle32 o;
    if (HMODULE m = LoadSystemLibrary(L"ole32.dll")) {
      o.coInitializeEx = Ole32Function<CoInitializeExFn>(m, "CoInitializeEx");
      o.coUninitialize = Ole32Function<CoUninitializeFn>(m, "CoUninitialize");
      o.coCreateInstance = Ole32Function<CoCreateInstanceFn>(m, "CoCreateInstance");
    }
    return o;
  }();
  return ole;
}

}  // namespace

TLiveRegionMark::TLiveRegionMark(HWND aWnd) {
  const TOle32& ole = Ole32();
  if (!ole) return;
  // S_OK and S_FALSE each want a CoUninitialize; RPC_E_CHANGED_MODE means
  // the thread is in another apartment already, which is not ours to leave.
  if (SUCCEEDED(ole.coInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) fLeaveCom = ole.coUninitialize;
  IAccPropServices* services = nullptr;
  HRESULT hr = ole.coCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                    kAccPropServicesInterface, reinterpret_cast<void**>(&services));
  if (SUCCEEDED(hr)) {
    VARIANT polite{};
    polite.vt = VT_I4;
    polite.lVal = kPolite;
    hr = services->SetHwndProp(aWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty,
                               polite);
  }
  if (SUCCEEDED(hr)) {
    fWnd = aWnd;
    fServices = services;
    return;
  }
  // No such service here (Wine answers E_NOTIMPL): nothing to keep.
  if (services) services->Release();
  Clear();
}

TLiveRegionMark::TLiveRegionMark(TLiveRegionMark&& a) noexcept
    : fWnd(std::exchange(a.fWnd, nullptr)),
      fServices(std::exchange(a.fServices, nullptr)),
      fLeaveCom(std::exchange(a.fLeaveCom, nullptr)) {}

TLiveRegionMark& TLiveRegionMark::operator=(TLiveRegionMark&& a) noexcept {
  if (this != &a) {
    Clear();
    fWnd = std::exchange(a.fWnd, nullptr);
    fServices = std::exchange(a.fServices, nullptr);
    fLeaveCom = std::exchange(a.fLeaveCom, nullptr);
  }
  return *this;
}

void TLiveRegionMark::Clear() noexcept {
  if (fServices) {
    fServices->ClearHwndProps(fWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &kLiveSettingProperty, 1);
    fServices->Release();
    fServices = nullptr;
  }
  if (fLeaveCom) std::exchange(fLeaveCom, nullptr)();
  fWnd = nullptr;
}

void AnnounceLiveRegionChange(HWND aWnd) {
  NotifyWinEvent(kLiveRegionChanged, aWnd, OBJID_CLIENT, CHILDID_SELF);
}
