#pragma once
// Clock stamps shared by the benchmark programs: QueryPerformanceCounter values,
// which are consistent across processes, written as sixteen hex digits and a
// newline so that a reader can tell a whole stamp from one being written.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

inline int64_t QpcNow() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}

inline std::string StampText(int64_t aValue) {
  std::string text(17, '\n');
  uint64_t v = static_cast<uint64_t>(aValue);
  for (int i = 15; i >= 0; --i) {
    text[i] = "0123456789abcdef"[v & 15];
    v >>= 4;
  }
  return text;
}

// The stamp in aPath, or nothing while the file is missing or incomplete.
inline std::optional<int64_t> ReadStamp(const std::wstring& aPath) {
  HANDLE f = CreateFileW(aPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  char buf[32];
  DWORD got = 0;
  BOOL ok = ReadFile(f, buf, sizeof buf, &got, nullptr);
  CloseHandle(f);
  if (!ok || got != 17 || buf[16] != '\n') return std::nullopt;
  uint64_t v = 0;
  for (int i = 0; i < 16; ++i) {
    char c = buf[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(v);
}
