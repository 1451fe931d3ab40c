// The generic library against hand-written standard code: the array sort,
// the integer text form in both directions, and the record comparer.
// Prints each pair's ratio and its goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "bench/RatioReporter.h"

namespace {

constexpr int32_t kItems = 1000000;

TArray<int32_t> RandomIntegers() {
  std::mt19937 rng(42);
  TArray<int32_t> a = TArray<int32_t>::Create(kItems);
  for (auto& v : a) v = static_cast<int32_t>(rng());
  return a;
}
TArray<int32_t> SequentialIntegers() {
  TArray<int32_t> a = TArray<int32_t>::Create(kItems);
  for (int32_t i = 0; i < kItems; ++i) a[i] = i;
  return a;
}
const TArray<int32_t>& Data(int64_t aKind) {
  static const TArray<int32_t> random = RandomIntegers(), sequential = SequentialIntegers();
  return aKind == 0 ? random : sequential;
}

// Sorting: both sides copy the input first, as SortArray does.
void BM_SortArray(benchmark::State& state) {
  const TArray<int32_t>& a = Data(0);
  for ([[maybe_unused]] auto _ : state) {
    TArray<int32_t> r = TypeUtils<int32_t>::SortArray(a);
    benchmark::DoNotOptimize(r.Data());
  }
}
BENCHMARK(BM_SortArray)->Unit(benchmark::kMillisecond);

void BM_StdSort(benchmark::State& state) {
  const TArray<int32_t>& a = Data(0);
  for ([[maybe_unused]] auto _ : state) {
    std::vector<int32_t> v(a.begin(), a.end());
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);

// Text form: argument 0 is random 32-bit values (mostly ten digits), 1 is
// 0 to 999,999.
void BM_ToString(benchmark::State& state) {
  const TArray<int32_t>& a = Data(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    String s = TypeUtils<int32_t>::ToString(a);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_ToString)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ToCharsLoop(benchmark::State& state) {
  const TArray<int32_t>& a = Data(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    String s;
    char buf[16];
    for (int32_t i = 0; i < a.Length(); ++i) {
      if (i > 0) s.push_back(u',');
      char* end = std::to_chars(buf, buf + sizeof buf, a[i]).ptr;
      s.append(buf, end);
    }
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_ToCharsLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const String& Text(int64_t aKind) {
  static const String random = TypeUtils<int32_t>::ToString(Data(0)),
                      sequential = TypeUtils<int32_t>::ToString(Data(1));
  return aKind == 0 ? random : sequential;
}

void BM_FromString(benchmark::State& state) {
  const String& s = Text(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    TArray<int32_t> a = TypeUtils<int32_t>::FromString(s);
    benchmark::DoNotOptimize(a.Data());
  }
}
BENCHMARK(BM_FromString)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FromCharsLoop(benchmark::State& state) {
  const String& s = Text(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    std::vector<int32_t> v;
    char buf[16];
    size_t i = 0;
    while (i < s.size()) {
      size_t n = 0;
      while (i < s.size() && s[i] != u',' && n < sizeof buf) buf[n++] = static_cast<char>(s[i++]);
      int32_t x = 0;
      std::from_chars(buf, buf + n, x);
      v.push_back(x);
      ++i;
    }
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_FromCharsLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Record comparison: half of the pairs agree on the integer, so that the
// short string decides.
struct TBenchRecord {
  int32_t Id;
  ShortString Name;
  static constexpr auto TypeFields() { return TFields<&TBenchRecord::Id, &TBenchRecord::Name>{}; }
};

const std::vector<TBenchRecord>& Records() {
  static const std::vector<TBenchRecord> records = [] {
    std::mt19937 rng(5);
    std::vector<TBenchRecord> r(size_t{2} * 100000);
    for (auto& x : r) {
      x.Id = static_cast<int32_t>(rng() % 2);
      x.Name = ShortString(std::string("name") + std::to_string(rng() % 1000));
    }
    return r;
  }();
  return records;
}

void BM_RecordComparer(benchmark::State& state) {
  const auto& r = Records();
  IComparerRef<TBenchRecord> c = TRecordComparer<TBenchRecord>::Create();
  for ([[maybe_unused]] auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < r.size(); i += 2) sum += c->Compare(r[i], r[i + 1]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RecordComparer);

int32_t HandCompare(const TBenchRecord& a, const TBenchRecord& b) {
  if (a.Id != b.Id) return a.Id < b.Id ? -1 : 1;
  std::string_view x = a.Name.View(), y = b.Name.View();
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]);
  return static_cast<int32_t>(x.size()) - static_cast<int32_t>(y.size());
}

void BM_HandComparison(benchmark::State& state) {
  const auto& r = Records();
  for ([[maybe_unused]] auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < r.size(); i += 2) sum += HandCompare(r[i], r[i + 1]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HandComparison);

// The same hand-written comparison behind the comparer interface, to tell
// the cost of the virtual call from the cost of the field walk.
class THandComparer : public IComparer<TBenchRecord> {
 public:
  int32_t Compare(const TBenchRecord& a, const TBenchRecord& b) const override { return HandCompare(a, b); }
};

void BM_HandComparer(benchmark::State& state) {
  const auto& r = Records();
  IComparerRef<TBenchRecord> c = std::make_shared<THandComparer>();
  for ([[maybe_unused]] auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < r.size(); i += 2) sum += c->Compare(r[i], r[i + 1]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HandComparer);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(
      argc, argv,
      {
          {"SortArray", "BM_SortArray", "BM_StdSort", 1.2},
          {"ToString (random)", "BM_ToString/0", "BM_ToCharsLoop/0", 2.0},
          {"ToString (0..999999)", "BM_ToString/1", "BM_ToCharsLoop/1", 2.0},
          {"FromString (random)", "BM_FromString/0", "BM_FromCharsLoop/0", 2.0},
          {"FromString (0..999999)", "BM_FromString/1", "BM_FromCharsLoop/1", 2.0},
          {"RecordComparer", "BM_RecordComparer", "BM_HandComparison", 1.5},
          {"RecordComparer (both virtual)", "BM_RecordComparer", "BM_HandComparer", 1.5},
      });
}
