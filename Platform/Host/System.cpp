/*
 * Answers thread id and tick queries through Linux calls.
 */
#include "Platform/Rtl/System.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint32_t SystemTickCount32() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cut to 32 bits wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
