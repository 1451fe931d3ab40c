#include "Platform/Win/SystemLibrary.h"

#include <cwchar>

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using SetProcessMitigationPolicyFn = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);

// kernel32 is loaded in every process, so asking for it searches nowhere.
template <class F>
F Kernel32Function(const char* aName) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  FARPROC p = kernel32 ? GetProcAddress(kernel32, aName) : nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

// Windows 8, and Vista and 7 with KB2533623: the LOAD_LIBRARY_SEARCH_ flags
// come with these functions, and only with them.
SetDefaultDllDirectoriesFn SetDefaultDllDirectoriesFunction() {
  static const auto f = Kernel32Function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
  return f;
}

}  // namespace

void RestrictDllSearch() {
  SetDefaultDllDirectoriesFn setDefault = SetDefaultDllDirectoriesFunction();
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    // What an older system offers: the current folder leaves the search.
    SetDllDirectoryW(L"");
  }
  // Windows 10 1607 and later: the system folder also comes first for the
  // loads that name their folders themselves (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS,
  // which includes the program's folder). Elsewhere the call fails or is
  // missing, and the search above is what there is.
  static const auto setPolicy = Kernel32Function<SetProcessMitigationPolicyFn>("SetProcessMitigationPolicy");
  if (setPolicy) {
    PROCESS_MITIGATION_IMAGE_LOAD_POLICY policy{};
    policy.PreferSystem32Images = 1;
    setPolicy(ProcessImageLoadPolicy, &policy, sizeof policy);
  }
}

HMODULE LoadSystemLibrary(const wchar_t* aName) {
  if (SetDefaultDllDirectoriesFunction()) return LoadLibraryExW(aName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Without the flags: the full path, and the DLL's own imports looked for
  // beside it first, in the system folder.
  wchar_t path[MAX_PATH];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  size_t name = std::wcslen(aName);
  if (length == 0) return nullptr;
  if (length + 1 + name >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  path[length] = L'\\';
  std::wmemcpy(path + length + 1, aName, name + 1);
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
