#pragma once
// The platform's mutex class over one Win32 mutex handle. Kept free of
// <windows.h>: handles are void* and the security record is only declared.
#include <cstdint>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/String.h"
#include "Platform/Win/KernelHandle.h"

// NOLINTNEXTLINE(bugprone-reserved-identifier): the system's own name, so that <windows.h> stays out
struct _SECURITY_ATTRIBUTES;

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TMutex : public TObject {
 public:
  // Creates or opens by name (CreateMutexW); an empty name makes an unnamed
  // mutex private to the process. Raises EOSError when the system gives no handle.
  TMutex(_SECURITY_ATTRIBUTES* aMutexAttributes, bool aInitialOwner, const String& aName, bool aUseCOMWait);
  // Opens an existing named mutex (OpenMutexW); raises EOSError when it cannot.
  TMutex(uint32_t aDesiredAccess, bool aInheritHandle, const String& aName, bool aUseCOMWait);
  // Closes the handle; ownership is not released.
  ~TMutex() override;

  // Waits without a time limit; an abandoned mutex counts as acquired.
  // A failed wait raises EOSError.
  void Acquire();
  // Raises EOSError when the calling thread does not own the mutex.
  void Release();
  // wrError leaves the reason in the thread's last error.
  TWaitResult WaitFor(uint32_t aTimeoutMs);

  void* Handle() const { return fHandle.Get(); }

 private:
  TKernelHandle fHandle;
  bool fUseCOMWait = false;
};
