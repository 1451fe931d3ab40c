#pragma once
// The apartment hook: entering a COM apartment on a worker thread is left to
// the program. The guard that the hook returns leaves the apartment when its
// last reference goes; an empty guard means nothing is to be undone.
#include <cstdint>

#include "Platform/Rtl/Classes.h"

using TCoInitializeProc = IInterfaceRef (*)(int32_t aApartment);

extern TCoInitializeProc CoInitializeHook;

void InitializeMCoInitialize();
