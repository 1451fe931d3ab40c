#include "Platform/Win/ResourceString.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr UINT kStringsPerBlock = 16;
// Chinese has two scripts under one primary language: the neutral form
// follows the region's script, not the language.
constexpr LANGID kChineseSimplified = 0x0004;   // zh-Hans
constexpr LANGID kChineseTraditional = 0x7C04;  // zh-Hant

LPCWSTR BlockName(UINT aId) { return MAKEINTRESOURCEW(aId / kStringsPerBlock + 1); }

LANGID NeutralForm(LANGID aLanguage) {
  if (PRIMARYLANGID(aLanguage) != LANG_CHINESE) return MAKELANGID(PRIMARYLANGID(aLanguage), SUBLANG_NEUTRAL);
  switch (SUBLANGID(aLanguage)) {
    case SUBLANG_NEUTRAL:
    case SUBLANG_CHINESE_SIMPLIFIED:
    case SUBLANG_CHINESE_SINGAPORE:
      return kChineseSimplified;
    default:
      return kChineseTraditional;
  }
}

void AddOnce(std::vector<LANGID>& aList, LANGID aLanguage) {
  if (std::find(aList.begin(), aList.end(), aLanguage) == aList.end()) aList.push_back(aLanguage);
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD aLanguage, LONG_PTR aList) {
  try {
    reinterpret_cast<std::vector<LANGID>*>(aList)->push_back(aLanguage);
    return TRUE;
  } catch (...) {  // nothing may unwind into the system's enumeration
    return FALSE;
  }
}

// The block is sixteen counted texts: a length, then that many UTF-16 units.
String StringOfBlock(HMODULE aModule, UINT aId, LANGID aLanguage) {
  HRSRC found = FindResourceExW(aModule, RT_STRING, BlockName(aId), aLanguage);
  HGLOBAL loaded = found ? LoadResource(aModule, found) : nullptr;
  const auto* p = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
  if (!p) return String();
  const WCHAR* end = p + SizeofResource(aModule, found) / sizeof(WCHAR);
  for (UINT i = 0; i < kStringsPerBlock && p < end; ++i) {
    const size_t length = *p++;
    if (length > static_cast<size_t>(end - p)) break;  // a damaged table
    if (i == aId % kStringsPerBlock) return String(reinterpret_cast<const Char*>(p), length);
    p += length;
  }
  return String();
}

}  // namespace

std::vector<LANGID> PreferredUILanguages() {
  const DWORD flags = MUI_LANGUAGE_ID | MUI_MERGE_USER_FALLBACK | MUI_MERGE_SYSTEM_FALLBACK;
  std::vector<LANGID> languages;
  ULONG count = 0;
  ULONG size = 0;
  std::vector<wchar_t> ids;
  if (GetThreadPreferredUILanguages(flags, &count, nullptr, &size) && size > 0) {
    ids.resize(size);
    if (!GetThreadPreferredUILanguages(flags, &count, ids.data(), &size)) ids.clear();
  }
  // Hexadecimal ids ("0407"), each closed by a NUL, the list by a second one.
  for (size_t at = 0; at < ids.size() && ids[at] != L'\0'; at += std::wcslen(&ids[at]) + 1) {
    wchar_t* stop = nullptr;
    const unsigned long id = std::wcstoul(&ids[at], &stop, 16);
    if (stop != &ids[at] && *stop == L'\0' && id <= 0xFFFF) AddOnce(languages, static_cast<LANGID>(id));
  }
  if (languages.empty()) languages.push_back(GetUserDefaultUILanguage());
  return languages;
}

std::vector<LANGID> ResourceLanguageOrder(const std::vector<LANGID>& aPreferred) {
  std::vector<LANGID> order;
  for (LANGID language : aPreferred) {
    AddOnce(order, language);
    AddOnce(order, NeutralForm(language));
  }
  AddOnce(order, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  AddOnce(order, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  return order;
}

std::vector<LANGID> ResourceStringLanguages(HMODULE aModule, UINT aId) {
  std::vector<LANGID> languages;
  EnumResourceLanguagesW(aModule, RT_STRING, BlockName(aId), AddLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  return languages;
}

// Only the languages the module has are asked for: FindResourceExW of a
// language that is missing may hand back another, by the loader's own rules.
String LoadResourceString(HMODULE aModule, UINT aId, const std::vector<LANGID>& aLanguages) {
  const std::vector<LANGID> present = ResourceStringLanguages(aModule, aId);
  for (LANGID language : aLanguages) {
    if (std::find(present.begin(), present.end(), language) == present.end()) continue;
    String text = StringOfBlock(aModule, aId, language);
    if (!text.empty()) return text;
  }
  return String();
}

String LoadResourceString(UINT aId) {
  return LoadResourceString(GetModuleHandleW(nullptr), aId, ResourceLanguageOrder(PreferredUILanguages()));
}
