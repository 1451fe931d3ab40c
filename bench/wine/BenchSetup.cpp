// The setup that the hand-over figure starts: it stamps the clock at its very
// first instruction and exits with code 0.
//
// Built without the C run-time and with this function as the image's entry
// point, so nothing of ours runs before the stamp. Usage: BenchSetup.exe StampFile
#include <windows.h>

#include "Platform/Win/KernelHandle.h"

namespace {

// The argument after the program name, quotes removed; Tarvek and the baseline
// both hand it on quoted, but a bare one is taken as well.
const wchar_t* FirstArgument(wchar_t* aLine) {
  wchar_t* p = aLine;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  wchar_t stop = L' ';
  if (*p == L'"') {
    stop = L'"';
    ++p;
  }
  wchar_t* end = p;
  while (*end && *end != stop && (stop == L'"' || *end != L'\t')) ++end;
  *end = 0;
  return p;
}

}  // namespace

extern "C" void SetupEntry() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);

  const wchar_t* path = FirstArgument(GetCommandLineW());
  if (!*path) ExitProcess(2);

  // Sixteen hex digits and a newline: the newline tells the reader the stamp is whole.
  char text[17];
  unsigned long long v = static_cast<unsigned long long>(now.QuadPart);
  for (int i = 15; i >= 0; --i) {
    text[i] = "0123456789abcdef"[v & 15];
    v >>= 4;
  }
  text[16] = '\n';

  DWORD written = 0;
  BOOL ok = FALSE;
  {
    TFileHandle f(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) ExitProcess(3);
    ok = WriteFile(f.Get(), text, sizeof text, &written, nullptr);
  }  // closed before the exit, which does not return
  ExitProcess(ok && written == sizeof text ? 0 : 4);
}
