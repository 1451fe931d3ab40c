#pragma once
// CPU time of a Windows process as Linux's scheduler counts it, in
// nanoseconds. Under Wine, process times come in 10 ms ticks, too coarse for a
// figure of a few milliseconds; the Linux process behind a Wine process can be
// read through the Z: drive (/proc) instead.
#include <optional>
#include <string>

#include "Platform/Rtl/String.h"

class UnixCpuClock {
 public:
  // The Linux process that has aMarker as one of its arguments, if there is one.
  static std::optional<UnixCpuClock> Find(const String& aMarker);
  // Run time of the process's live threads, in milliseconds.
  std::optional<double> CpuMs() const;
  // Times its live threads were switched off the CPU: each wake-up costs at
  // least one, and each round trip to the Wine server one more.
  std::optional<long long> ContextSwitches() const;

 private:
  explicit UnixCpuClock(String aProcDir) : fProcDir(std::move(aProcDir)) {}
  String fProcDir;  // Z:\proc\<pid>
};
