#include "Platform/Win/Mutex.h"

#include <windows.h>

#include "Platform/Win/OSError.h"
#include "Platform/Win/WideText.h"

namespace {

const wchar_t* NameOrNull(const String& aName) { return aName.empty() ? nullptr : WStr(aName); }

// From the COM headers, which the lean Windows headers leave out.
constexpr DWORD kCoWaitWaitAll = 1;
constexpr HRESULT kCallPending = static_cast<HRESULT>(0x80010115);
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x800401F0);

using TCoWaitForMultipleHandles = HRESULT(WINAPI*)(DWORD, DWORD, ULONG, const HANDLE*, DWORD*);

// A thread that uses COM has ole32 loaded already; without it there is no
// apartment to keep serving, and the plain wait is the right one.
TCoWaitForMultipleHandles ComWait() {
  HMODULE ole = GetModuleHandleW(L"ole32.dll");
  if (!ole) return nullptr;
  return reinterpret_cast<TCoWaitForMultipleHandles>(
      reinterpret_cast<void*>(GetProcAddress(ole, "CoWaitForMultipleHandles")));
}

}  // namespace

// Nothing may run between the call and the constructor's end that could
// change the last error: a derived class reads ERROR_ALREADY_EXISTS from it.
TMutex::TMutex(_SECURITY_ATTRIBUTES* aMutexAttributes, bool aInitialOwner, const String& aName,
               bool aUseCOMWait)
    : fHandle(CreateMutexW(aMutexAttributes, aInitialOwner ? TRUE : FALSE, NameOrNull(aName))),
      fUseCOMWait(aUseCOMWait) {
  if (!fHandle) RaiseLastOSError();
}

TMutex::TMutex(uint32_t aDesiredAccess, bool aInheritHandle, const String& aName, bool aUseCOMWait)
    : fHandle(OpenMutexW(aDesiredAccess, aInheritHandle ? TRUE : FALSE, NameOrNull(aName))),
      fUseCOMWait(aUseCOMWait) {
  if (!fHandle) RaiseLastOSError();
}

TMutex::~TMutex() = default;

TWaitResult TMutex::WaitFor(uint32_t aTimeoutMs) {
  HANDLE h = fHandle.Get();
  DWORD result;
  TCoWaitForMultipleHandles coWait = fUseCOMWait ? ComWait() : nullptr;
  if (coWait) {
    DWORD index = 0;
    HRESULT hr = coWait(kCoWaitWaitAll, aTimeoutMs, 1, &h, &index);
    if (hr == kCallPending) return wrTimeout;
    if (hr == kNotInitialized) {
      // No apartment on this thread: nothing to serve while waiting.
      result = WaitForMultipleObjectsEx(1, &h, TRUE, aTimeoutMs, FALSE);
    } else if (FAILED(hr)) {
      SetLastError(static_cast<DWORD>(hr));
      return wrError;
    } else {
      result = index;
    }
  } else {
    result = WaitForMultipleObjectsEx(1, &h, TRUE, aTimeoutMs, FALSE);
  }
  switch (result) {
    case WAIT_OBJECT_0:
      return wrSignaled;
    case WAIT_ABANDONED_0:
      return wrAbandoned;
    case WAIT_TIMEOUT:
      return wrTimeout;
    case WAIT_FAILED:
      return wrError;
    default:
      SetLastError(ERROR_INVALID_FUNCTION);
      return wrError;
  }
}

void TMutex::Acquire() {
  switch (WaitFor(INFINITE)) {
    case wrSignaled:
    case wrAbandoned:
      return;  // the former owner ended; the mutex is ours now
    case wrTimeout:
      RaiseOSError(WAIT_TIMEOUT);
    case wrError:
      RaiseLastOSError();
  }
}

void TMutex::Release() {
  if (!ReleaseMutex(fHandle.Get())) RaiseLastOSError();
}
