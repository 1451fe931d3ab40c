// The generic library against hand-written standard code: the array sort,
// the integer text form in both directions, and the record comparer.
// Prints each pair's ratio and its goal. The functions named *Once do one
// run each, out of line, for counting instructions with callgrind.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "InHouse/Classes/QuorUtil.ComplexTypes.h"
#include "bench/RatioReporter.h"

namespace {

constexpr int32_t kItems = 1000000;
constexpr int32_t kTexts = 100000;

// Argument 0 is random 32-bit values (mostly ten digits and a sign), 1 is
// random values from 0 to 999,999.
TArray<int32_t> RandomIntegers(uint32_t aBelow) {
  std::mt19937 rng(42);
  TArray<int32_t> a = TArray<int32_t>::Create(kItems);
  for (auto& v : a) v = static_cast<int32_t>(aBelow ? rng() % aBelow : rng());
  return a;
}
const TArray<int32_t>& Data(int64_t aKind) {
  static const TArray<int32_t> random = RandomIntegers(0), small = RandomIntegers(1000000);
  return aKind == 0 ? random : small;
}

// Sorting: 1M integers and 100k words of 3 to 20 small letters, each in four
// shapes (the argument): random, sorted, reversed, all equal.
enum TShape : int64_t { shRandom, shSorted, shReversed, shEqual };

template <class T>
std::vector<T> RandomItems();
template <>
std::vector<int32_t> RandomItems<int32_t>() {
  const TArray<int32_t>& a = Data(0);
  return std::vector<int32_t>(a.begin(), a.end());
}
template <>
std::vector<String> RandomItems<String>() {
  std::mt19937 rng(43);
  std::vector<String> r(kTexts);
  for (String& s : r) {
    s.resize(3 + rng() % 18);
    for (char16_t& c : s) c = static_cast<char16_t>(u'a' + rng() % 26);
  }
  return r;
}

template <class T>
TArray<T> Shaped(int64_t aShape) {
  std::vector<T> v = RandomItems<T>();
  if (aShape == shSorted || aShape == shReversed) std::sort(v.begin(), v.end());
  if (aShape == shReversed) std::reverse(v.begin(), v.end());
  if (aShape == shEqual) std::fill(v.begin(), v.end(), v[0]);
  TArray<T> a = TArray<T>::Create(static_cast<int32_t>(v.size()));
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}
template <class T>
const TArray<T>& SortInput(int64_t aShape) {
  static const TArray<T> inputs[] = {Shaped<T>(shRandom), Shaped<T>(shSorted), Shaped<T>(shReversed),
                                     Shaped<T>(shEqual)};
  return inputs[aShape];
}

// One sort each, out of line, so that callgrind can count its instructions
// alone (--toggle-collect='*SortOnce*').
template <class T>
[[gnu::noinline]] TArray<T> SortArrayOnce(const TArray<T>& a) {
  return TypeUtils<T>::SortArray(a);
}
// Both sides copy the input first, as SortArray does.
template <class T>
[[gnu::noinline]] std::vector<T> StdSortOnce(const TArray<T>& a) {
  std::vector<T> v(a.begin(), a.end());
  std::sort(v.begin(), v.end());
  return v;
}

template <class T>
void BM_SortArray(benchmark::State& state) {
  const TArray<T>& a = SortInput<T>(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    TArray<T> r = SortArrayOnce(a);
    benchmark::DoNotOptimize(r.Data());
  }
}
BENCHMARK_TEMPLATE(BM_SortArray, int32_t)->DenseRange(shRandom, shEqual)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SortArray, String)->DenseRange(shRandom, shEqual)->Unit(benchmark::kMillisecond);

template <class T>
void BM_StdSort(benchmark::State& state) {
  const TArray<T>& a = SortInput<T>(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    std::vector<T> v = StdSortOnce(a);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK_TEMPLATE(BM_StdSort, int32_t)->DenseRange(shRandom, shEqual)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_StdSort, String)->DenseRange(shRandom, shEqual)->Unit(benchmark::kMillisecond);

// Text form, both directions.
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
                      small = TypeUtils<int32_t>::ToString(Data(1));
  return aKind == 0 ? random : small;
}

[[gnu::noinline]] TArray<int32_t> FromStringOnce(const String& s) {
  return TypeUtils<int32_t>::FromString(s);
}

// The standard library's loop: the text split at each comma into views of
// it, each field narrowed to chars and read whole by std::from_chars (a field
// that is not a number, or not all of one, is refused), and each value pushed
// onto a vector.
[[gnu::noinline]] std::vector<int32_t> FromCharsLoopOnce(std::u16string_view s) {
  std::vector<int32_t> v;
  char buf[16];
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(u',', pos);
    if (end == std::u16string_view::npos) end = s.size();
    const std::u16string_view field = s.substr(pos, end - pos);
    if (field.size() > sizeof buf) throw std::invalid_argument("field too long");
    std::copy(field.begin(), field.end(), buf);
    int32_t x = 0;
    auto [ptr, ec] = std::from_chars(buf, buf + field.size(), x);
    if (ec != std::errc() || ptr != buf + field.size()) throw std::invalid_argument("not a number");
    v.push_back(x);
    pos = end + 1;
  }
  return v;
}

void BM_FromString(benchmark::State& state) {
  const String& s = Text(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    TArray<int32_t> a = FromStringOnce(s);
    benchmark::DoNotOptimize(a.Data());
  }
}
BENCHMARK(BM_FromString)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FromCharsLoop(benchmark::State& state) {
  const String& s = Text(state.range(0));
  for ([[maybe_unused]] auto _ : state) {
    std::vector<int32_t> v = FromCharsLoopOnce(s);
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
          {"SortArray (ints, random)", "BM_SortArray<int32_t>/0", "BM_StdSort<int32_t>/0", 1.2},
          {"SortArray (ints, sorted)", "BM_SortArray<int32_t>/1", "BM_StdSort<int32_t>/1", 1.2},
          {"SortArray (ints, reversed)", "BM_SortArray<int32_t>/2", "BM_StdSort<int32_t>/2", 1.2},
          {"SortArray (ints, all equal)", "BM_SortArray<int32_t>/3", "BM_StdSort<int32_t>/3", 1.2},
          {"SortArray (strings, random)", "BM_SortArray<String>/0", "BM_StdSort<String>/0", 1.2},
          {"SortArray (strings, sorted)", "BM_SortArray<String>/1", "BM_StdSort<String>/1", 1.2},
          {"SortArray (strings, reversed)", "BM_SortArray<String>/2", "BM_StdSort<String>/2", 1.2},
          {"SortArray (strings, all equal)", "BM_SortArray<String>/3", "BM_StdSort<String>/3", 1.2},
          {"ToString (random)", "BM_ToString/0", "BM_ToCharsLoop/0", 2.0},
          {"ToString (random, 0..999999)", "BM_ToString/1", "BM_ToCharsLoop/1", 2.0},
          {"FromString (random)", "BM_FromString/0", "BM_FromCharsLoop/0", 1.5},
          {"FromString (random, 0..999999)", "BM_FromString/1", "BM_FromCharsLoop/1", 1.5},
          {"RecordComparer", "BM_RecordComparer", "BM_HandComparison", 1.5},
          {"RecordComparer (both virtual)", "BM_RecordComparer", "BM_HandComparer", 1.5},
      });
}
