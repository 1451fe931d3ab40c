#include "Platform/Win/KernelHandle.h"

#include <windows.h>

// The one place that closes a kernel handle.
void CloseKernelHandle(void* aHandle) noexcept {
  DWORD lastError = GetLastError();
  CloseHandle(aHandle);
  SetLastError(lastError);
}
