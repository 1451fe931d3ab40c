#pragma once
// Our String is UTF-16, as Win32's wide text is, so the two convert by a cast.
#include "Platform/Rtl/String.h"

static_assert(sizeof(wchar_t) == sizeof(Char), "Win32 wide text must be UTF-16");

inline const wchar_t* WStr(const Char* s) { return reinterpret_cast<const wchar_t*>(s); }
inline const wchar_t* WStr(const String& s) { return WStr(s.c_str()); }
inline String FromWStr(const wchar_t* s) { return s ? String(reinterpret_cast<const Char*>(s)) : String(); }
