// A DLL planted where an attacker can write, under the name of a DLL that a
// program loads: when any process loads it, it leaves a marker beside itself,
// "<its own path>.<process id>.loaded", holding the path of that process's
// exe (UTF-16). It exports nothing, and it imports kernel32 alone and has no
// C run-time, so that it loads under any name (msvcrt.dll, user32.dll...) and
// its entry runs before anything it stands in for is called.
#include "tests/support/PlantedDll.h"

#include <windows.h>

namespace {

// Appends aText to aOut (room for aRoom characters and the closing NUL);
// false when it does not fit.
bool Append(wchar_t* aOut, DWORD& aLength, DWORD aRoom, const wchar_t* aText) {
  for (; *aText; ++aText) {
    if (aLength >= aRoom) return false;
    aOut[aLength++] = *aText;
  }
  aOut[aLength] = L'\0';
  return true;
}

void LeaveMarker(HINSTANCE aSelf) {
  constexpr DWORD kRoom = 600;  // two buffers within a page: there is no stack probe without the run-time
  wchar_t marker[kRoom + 1];
  DWORD length = GetModuleFileNameW(aSelf, marker, kRoom);
  if (length == 0 || length >= kRoom) return;
  wchar_t pid[12];
  wchar_t* p = pid + 11;
  *p = L'\0';
  DWORD id = GetCurrentProcessId();
  do {
    *--p = static_cast<wchar_t>(L'0' + id % 10);
    id /= 10;
  } while (id != 0);
  if (!Append(marker, length, kRoom, L".") || !Append(marker, length, kRoom, p) ||
      !Append(marker, length, kRoom, kPlantedMarkerSuffix))
    return;
  wchar_t exe[kRoom];
  DWORD exeLength = GetModuleFileNameW(nullptr, exe, kRoom);
  HANDLE f = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, exe, exeLength * sizeof(wchar_t), &written, nullptr);
  // The handle owners need the C++ run-time, which this DLL goes without.
  CloseHandle(f);
}

}  // namespace

// The entry itself (linked with -e): there is no C run-time to call a DllMain.
extern "C" BOOL WINAPI PlantedDllEntry(HINSTANCE aSelf, DWORD aReason, LPVOID) {
  if (aReason == DLL_PROCESS_ATTACH) LeaveMarker(aSelf);
  return TRUE;
}
