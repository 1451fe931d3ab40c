#pragma once
// Texts from a module's string tables (STRINGTABLE), in the language the user
// reads, with the fallbacks of Windows' own resource loader made explicit, so
// that a language without a table reads English on every system.
#include <windows.h>

#include <vector>

#include "Platform/Rtl/String.h"

// The user's UI languages, best first: the thread's, else the process's, else
// the user's, with the user's and the system's fallbacks.
std::vector<LANGID> PreferredUILanguages();
// The languages whose tables are searched for aPreferred, best first, none
// twice: each language followed by its neutral form (de-AT by de, zh-CN and
// zh-SG by zh-Hans, zh-TW, zh-HK and zh-MO by zh-Hant), then the tables of no
// language, then English (United States).
std::vector<LANGID> ResourceLanguageOrder(const std::vector<LANGID>& aPreferred);
// The languages of aModule's string table that holds aId.
std::vector<LANGID> ResourceStringLanguages(HMODULE aModule, UINT aId);
// Text aId of aModule from the first of aLanguages whose table has it (not
// empty); empty when none has.
String LoadResourceString(HMODULE aModule, UINT aId, const std::vector<LANGID>& aLanguages);
// Text aId of the program's own file, in the user's languages.
String LoadResourceString(UINT aId);
