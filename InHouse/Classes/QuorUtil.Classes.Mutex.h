#pragma once
// TMutexEx: the platform's mutex that also tells whether its name was taken.
#include <cstdint>

#include "Platform/Rtl/String.h"
#include "Platform/Win/Mutex.h"

class TMutexEx : public TMutex {
 public:
  // The same four arguments as TMutex's creating constructor.
  TMutexEx(_SECURITY_ATTRIBUTES* aMutexAttributes, bool aInitialOwner, const String& aName, bool aUseCOMWait);
  // The same four arguments as TMutex's opening constructor.
  TMutexEx(uint32_t aDesiredAccess, bool aInheritHandle, const String& aName, bool aUseCOMWait);

  // Created: the name was in use already (ERROR_ALREADY_EXISTS). Opened: always.
  bool AlreadyExists() const { return fAlreadyExists; }

 private:
  bool fAlreadyExists;
};
