#pragma once
// The console report of Google Benchmark, followed by each comparison's ratio
// (ours over the baseline) and whether it meets its goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "InHouse/Units.h"

struct TBenchRatio {
  const char* what;
  std::string ours;    // a benchmark's full name, e.g. "BM_ToString/0"
  std::string theirs;  // the baseline's
  double goal;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved report reads cleanly.
  explicit RatioReporter(std::vector<TBenchRatio> aRatios)
      : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), fRatios(std::move(aRatios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        fTimes[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
            r.GetAdjustedRealTime();
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const TBenchRatio& r : fRatios) {
      auto a = fTimes.find(r.ours);
      auto b = fTimes.find(r.theirs);
      if (a == fTimes.end() || b == fTimes.end() || b->second <= 0) continue;
      double ratio = a->second / b->second;
      char line[240];
      std::snprintf(line, sizeof line, "ratio %-30s %s / %s = %.2f (goal <= %.1f: %s)\n", r.what,
                    r.ours.c_str(), r.theirs.c_str(), ratio, r.goal, ratio <= r.goal ? "met" : "missed");
      GetOutputStream() << line;
    }
  }

 private:
  std::vector<TBenchRatio> fRatios;
  std::map<std::string, double> fTimes;
};

// The whole main of a benchmark program, with the units initialised as the
// program has them. --list_ratios prints each comparison's two benchmarks and
// its goal, one a line, for scripts/bench --instructions.
inline int RunBenchmarksWithRatios(int argc, char** argv, std::vector<TBenchRatio> aRatios) {
  if (argc == 2 && std::string(argv[1]) == "--list_ratios") {
    for (const TBenchRatio& r : aRatios)
      std::printf("%s %s %.1f %s\n", r.ours.c_str(), r.theirs.c_str(), r.goal, r.what);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializeUnits();
  RatioReporter reporter(std::move(aRatios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  FinalizeUnits();
  return 0;
}
