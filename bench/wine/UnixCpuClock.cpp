/*
 * Finds a process by walking the numeric folders under /proc and matching its command line, then
 * keeps only that folder's path. Both readings walk the task folder below it afresh on each call
 * and add up one file per thread. A thread that ends takes its share along, so a later sum can be
 * lower.
 */
#include "bench/wine/UnixCpuClock.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "Platform/Win/WideText.h"
#include "tests/support/Paths.h"

namespace {

bool AllDigits(const wchar_t* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::iswdigit(*s)) return false;
  return true;
}

template <class Visit>
void ForEachNumericDir(const String& aDir, Visit aVisit) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(WStr(aDir + u"\\*"), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    // The digit test also drops "." and "..", as well as named entries such as "self".
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && AllDigits(d.cFileName))
      if (!aVisit(aDir + u"\\" + FromWStr(d.cFileName))) break;
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

}  // namespace

std::optional<UnixCpuClock> UnixCpuClock::Find(const String& aMarker) {
  std::string marker = StringToUtf8(aMarker);
  std::optional<UnixCpuClock> found;
  ForEachNumericDir(u"Z:\\proc", [&](const String& aDir) {
    // Arguments are separated by NULs; the marker must be a whole one, so that
    // a name is not taken for a longer name that starts with it.
    auto line = ReadFileBytes(aDir + u"\\cmdline");
    // The NUL put in front lets the first argument match too: "ab" is found in "ab\0x\0" but not
    // in "abc\0x\0".
    if (line && (std::string(1, '\0') + *line).find('\0' + marker + '\0') != std::string::npos)
      found = UnixCpuClock(aDir);
    return !found;
  });
  return found;
}

std::optional<double> UnixCpuClock::CpuMs() const {
  bool any = false;
  double ns = 0;
  ForEachNumericDir(fProcDir + u"\\task", [&](const String& aDir) {
    if (auto s = ReadFileBytes(aDir + u"\\schedstat")) {
      ns += std::strtod(s->c_str(), nullptr);  // first field: time spent running
      any = true;
    }
    return true;
  });
  // No readable thread gives no value, which keeps a failed reading apart from a true zero.
  if (!any) return std::nullopt;
  return ns / 1e6;
}

std::optional<long long> UnixCpuClock::ContextSwitches() const {
  bool any = false;
  long long n = 0;
  ForEachNumericDir(fProcDir + u"\\task", [&](const String& aDir) {
    auto s = ReadFileBytes(aDir + u"\\status");
    if (!s) return true;
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      // The newline ties the key to a line start, since the first key is also the tail of the
      // second.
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
