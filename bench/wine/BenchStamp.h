#pragma once
// Clock stamps shared by the benchmark programs: QueryPerformanceCounter values,
// which are consistent across processes, written as sixteen hex digits and a
// newline so that a reader can tell a whole stamp from one being written.
// (BenchSetup, which has no run-time library, writes the same form itself.)
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Rtl/String.h"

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
std::optional<int64_t> ReadStamp(const String& aPath);
// Polls until the stamp in aPath is whole.
std::optional<int64_t> WaitForStamp(const String& aPath, uint32_t aTimeoutMs);
