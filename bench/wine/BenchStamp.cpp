/*
 * Reads a stamp file strictly, so that a file still being written counts as no stamp, and polls
 * with that same read until it succeeds or time runs out.
 */
#include "bench/wine/BenchStamp.h"

#include "tests/support/Paths.h"
#include "tests/support/Wait.h"

std::optional<int64_t> ReadStamp(const String& aPath) {
  std::optional<std::string> text = ReadFileBytes(aPath);
  if (!text || text->size() != 17 || (*text)[16] != '\n') return std::nullopt;
  uint64_t v = 0;
  for (int i = 0; i < 16; ++i) {
    char c = (*text)[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    // Each digit moves the value up four bits: "1a" gives 1, then 16 + 10 = 26.
    v = v << 4 | static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(v);
}

std::optional<int64_t> WaitForStamp(const String& aPath, uint32_t aTimeoutMs) {
  std::optional<int64_t> stamp;
  WaitUntil(
      [&] {
        stamp = ReadStamp(aPath);
        return stamp.has_value();
      },
      aTimeoutMs, 1);
  return stamp;
}
