#include "bench/wine/UnixCpuClock.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "bench/wine/BenchProcess.h"

namespace {

// /proc files report no size, so they are read to the end.
std::optional<std::string> ReadAll(const std::wstring& aPath) {
  HANDLE f = CreateFileW(aPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(f);
  return out;
}

bool AllDigits(const wchar_t* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::iswdigit(*s)) return false;
  return true;
}

template <class Visit>
void ForEachNumericDir(const std::wstring& aDir, Visit aVisit) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((aDir + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && AllDigits(d.cFileName))
      if (!aVisit(aDir + L"\\" + d.cFileName)) break;
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

}  // namespace

std::optional<UnixCpuClock> UnixCpuClock::Find(const std::wstring& aMarker) {
  std::string marker = Narrow(aMarker);
  std::optional<UnixCpuClock> found;
  ForEachNumericDir(L"Z:\\proc", [&](const std::wstring& aDir) {
    // Arguments are separated by NULs; the marker must be a whole one, so that
    // a name is not taken for a longer name that starts with it.
    auto line = ReadAll(aDir + L"\\cmdline");
    if (line && (std::string(1, '\0') + *line).find('\0' + marker + '\0') != std::string::npos)
      found = UnixCpuClock(aDir);
    return !found;
  });
  return found;
}

std::optional<double> UnixCpuClock::CpuMs() const {
  bool any = false;
  double ns = 0;
  ForEachNumericDir(fProcDir + L"\\task", [&](const std::wstring& aDir) {
    if (auto s = ReadAll(aDir + L"\\schedstat")) {
      ns += std::strtod(s->c_str(), nullptr);  // first field: time spent running
      any = true;
    }
    return true;
  });
  if (!any) return std::nullopt;
  return ns / 1e6;
}

std::optional<long long> UnixCpuClock::ContextSwitches() const {
  bool any = false;
  long long n = 0;
  ForEachNumericDir(fProcDir + L"\\task", [&](const std::wstring& aDir) {
    auto s = ReadAll(aDir + L"\\status");
    if (!s) return true;
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      size_t at = s->find(std::string("\n") + key);
      if (at == std::string::npos) continue;
      n += std::strtoll(s->c_str() + at + 1 + std::strlen(key), nullptr, 10);
      any = true;
    }
    return true;
  });
  if (!any) return std::nullopt;
  return n;
}
