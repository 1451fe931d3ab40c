#pragma once
// The window's English texts the suites wait for, and the UTF-8 form in which
// a failed assertion prints a text.
#include <string>

#include "Platform/Rtl/String.h"

inline const String kWaiting = u"Waiting...";
inline const String kUpdating = u"Updating Velmora...";
inline const String kComplete = u"Update complete.";
inline const String kRestartNeeded = u"Update complete. A restart will finish it.";
inline const String kFailed = u"Setup failed.";
inline const String kNotFollowed = u"Setup started; its end cannot be followed.";

inline std::string U8(const String& s) { return StringToUtf8(s); }
