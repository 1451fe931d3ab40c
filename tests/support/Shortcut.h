#pragma once
// Shell shortcuts (.lnk files), made the way the system's own shell makes them.
#include "Platform/Rtl/String.h"

// Saves a shortcut at aLinkPath that starts aTarget with aArguments; false
// when the shell could not make it.
bool MakeShortcut(const String& aLinkPath, const String& aTarget, const String& aArguments);
