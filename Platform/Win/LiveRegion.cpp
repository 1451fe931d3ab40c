#include "Platform/Win/LiveRegion.h"

// after windows.h, which it needs
#include <oleacc.h>

namespace {

// The system's published identities, here so that nothing is linked for them.
constexpr GUID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kPolite = 1;
constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED, Windows 8 and later

using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

template <class F>
F Ole32Function(HMODULE aOle32, const char* aName) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(aOle32, aName)));
}

}  // namespace

bool MarkPoliteLiveRegion(HWND aWnd) {
  HMODULE ole32 = LoadLibraryW(L"ole32.dll");  // kept: COM stays up on this thread
  if (!ole32) return false;
  auto coInitializeEx = Ole32Function<CoInitializeExFn>(ole32, "CoInitializeEx");
  auto coCreateInstance = Ole32Function<CoCreateInstanceFn>(ole32, "CoCreateInstance");
  if (!coInitializeEx || !coCreateInstance) return false;
  // S_FALSE and RPC_E_CHANGED_MODE both mean COM is there already.
  coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IAccPropServices* services = nullptr;
  if (FAILED(coCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER, kAccPropServicesInterface,
                              reinterpret_cast<void**>(&services))))
    return false;
  VARIANT polite{};
  polite.vt = VT_I4;
  polite.lVal = kPolite;
  HRESULT hr = services->SetHwndProp(aWnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                     kLiveSettingProperty, polite);
  services->Release();
  return SUCCEEDED(hr);
}

void AnnounceLiveRegionChange(HWND aWnd) {
  NotifyWinEvent(kLiveRegionChanged, aWnd, OBJID_CLIENT, CHILDID_SELF);
}
