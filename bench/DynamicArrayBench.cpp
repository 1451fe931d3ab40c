// The dynamic array record against the standard containers: appending one
// item at a time, and a linear search by value. Prints each pair's ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "bench/RatioReporter.h"

namespace {

// Each pair does the same work on the same number of items, one side through TDynamicArray and the
// other through the standard library. The BENCHMARK lines register the functions before main runs,
// and main pairs them by name: a function renamed here but not in main's table loses its ratio
// line without an error.
constexpr int32_t kItems = 1000000;

void BM_DynamicArrayAdd(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state) {
    // Built and destroyed inside the timed loop, so growth from empty and the release count on
    // both sides.
    TDynamicArray<int32_t> d;
    for (int32_t i = 0; i < kItems; ++i) d.Add(i);
    benchmark::DoNotOptimize(d.Elements.Data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DynamicArrayAdd)->Unit(benchmark::kMillisecond);

void BM_VectorPushBack(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state) {
    std::vector<int32_t> v;
    // NOLINTNEXTLINE(performance-inefficient-vector-operation): one item at a time is what is measured
    for (int32_t i = 0; i < kItems; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_VectorPushBack)->Unit(benchmark::kMillisecond);

TDynamicArray<int32_t> Ramp() {
  TDynamicArray<int32_t> d;
  // Sized once and filled by index, so each value equals its position and 999,999 occurs only at
  // the end.
  d.Elements.SetLength(kItems);
  for (int32_t i = 0; i < kItems; ++i) d.Elements[i] = i;
  return d;
}

// The wanted value is last, so both walk the whole array.
void BM_DynamicArrayIndexOf(benchmark::State& state) {
  TDynamicArray<int32_t> d = Ramp();
  int32_t wanted = kItems - 1;
  for ([[maybe_unused]] auto _ : state) {
    // Makes the value opaque to the compiler, which could otherwise work out the search once and
    // reuse it.
    benchmark::DoNotOptimize(wanted);
    benchmark::DoNotOptimize(d.IndexOf(wanted));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DynamicArrayIndexOf)->Unit(benchmark::kMicrosecond);

void BM_StdFind(benchmark::State& state) {
  TDynamicArray<int32_t> d = Ramp();
  int32_t wanted = kItems - 1;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(wanted);
    const int32_t* p = std::find(d.Elements.begin(), d.Elements.end(), wanted);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StdFind)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A goal of 2.0 lets Add take twice the baseline's time: 3 ms against 2 ms gives 1.50, met. A
  // missed goal is only printed; the exit code stays 0.
  return RunBenchmarksWithRatios(argc, argv,
                                 {
                                     {"Add", "BM_DynamicArrayAdd", "BM_VectorPushBack", 2.0},
                                     {"IndexOf", "BM_DynamicArrayIndexOf", "BM_StdFind", 1.5},
                                 });
}
