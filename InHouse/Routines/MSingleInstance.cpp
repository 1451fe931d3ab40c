#include "InHouse/Routines/MSingleInstance.h"

#include <windows.h>

#include "InHouse/Classes/QuorUtil.Classes.Mutex.h"
#include "InHouse/Routines/WinPas.Windows.h"
#include "Platform/Win/OSError.h"

namespace {
const String kUnit = u"InHouse\\Routines\\MSingleInstance";

// The running program's file name (name and extension, no folder).
String OwnFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) RaiseLastOSError();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
  String s(reinterpret_cast<const Char*>(path.c_str()), path.size());
  size_t slash = s.find_last_of(u"\\/");
  return slash == String::npos ? s : s.substr(slash + 1);
}
}  // namespace

TMutexEx* SingleInstanceMutex = nullptr;
uint32_t SingleInstanceMessage = 0;

void InitSingleInstance(const String& aName) {
  Assert(SingleInstanceMutex == nullptr, kUnit, 39);  // 39: part of the message, not a line here
  String messageName = aName.empty() ? OwnFileName() : aName;
  SingleInstanceMessage = RegisterWindowMessageChecked(messageName);
  SingleInstanceMutex = new TMutexEx(nullptr, false, aName, false);
}

void AcquireSingleInstance() {
  Assert(SingleInstanceMutex != nullptr, kUnit, 89);  // 89: part of the message, not a line here
  SingleInstanceMutex->Acquire();
}

void FinalizeMSingleInstance() {
  delete SingleInstanceMutex;
  SingleInstanceMutex = nullptr;
}
