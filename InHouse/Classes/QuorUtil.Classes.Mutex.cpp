#include "InHouse/Classes/QuorUtil.Classes.Mutex.h"

#include <windows.h>

// The base constructor ends right after CreateMutexW, so the last error read
// here is still the one that call left: ERROR_ALREADY_EXISTS or 0.
TMutexEx::TMutexEx(_SECURITY_ATTRIBUTES* aMutexAttributes, bool aInitialOwner, const String& aName,
                   bool aUseCOMWait)
    : TMutex(aMutexAttributes, aInitialOwner, aName, aUseCOMWait), fAlreadyExists(GetLastError() != 0) {}

// OpenMutexW leaves the last error as it found it when it succeeds, so it
// says nothing here; a mutex that could be opened existed already.
TMutexEx::TMutexEx(uint32_t aDesiredAccess, bool aInheritHandle, const String& aName, bool aUseCOMWait)
    : TMutex(aDesiredAccess, aInheritHandle, aName, aUseCOMWait), fAlreadyExists(true) {}
