/*
 * Asks the system for the running program's path, growing the buffer until it fits, and cuts the
 * file name from it.
 */
#include "Platform/Win/ExePath.h"

#include <windows.h>

#include <string>

#include "Platform/Win/OSError.h"

String ExeFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) RaiseLastOSError();
    // A truncated copy returns the full buffer size, so 260 of 260 means retry.
    if (n < path.size()) return String(reinterpret_cast<const Char*>(path.data()), n);
    path.resize(path.size() * 2);  // cut short: long paths exceed MAX_PATH
  }
}

String ExeFileName() {
  String path = ExeFilePath();
  size_t slash = path.find_last_of(u"\\/");
  return slash == String::npos ? path : path.substr(slash + 1);
}
