// TarvekBench: the figures a user of Tarvek cares about, each measured beside
// a baseline of ours in the same run, printed as median, minimum and maximum.
//
// Usage: TarvekBench.exe [--tarvek PATH] [--rounds N] [--idle-seconds S] [--only LIST]
//                        [--close-message NAME]
//   LIST is a comma-separated choice of: size, startup, idle, handover, close
//   NAME replaces the run's own close message name; "*" shows what the
//   broadcast costs (Tarvek then broadcasts nothing).
// The helper programs are expected beside this executable.
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Rtl/String.h"
#include "Platform/Win/WideText.h"
#include "bench/wine/BenchStamp.h"
#include "bench/wine/PeImports.h"
#include "bench/wine/UnixCpuClock.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/TarvekWindow.h"
#include "tests/support/Wait.h"

namespace {

const String kWaiting = u"Waiting...";
const String kComplete = u"Update complete.";
const uint32_t kStateTimeoutMs = 10000;
// The moment a state is seen is the figure, so rounds look every millisecond.
const uint32_t kPollMs = 1;

struct Options {
  String tarvek = BinPath(u"Tarvek.exe");
  int rounds = 10;
  int idleSeconds = 10;
  std::vector<String> only;
  String closeMessage;
  bool Wants(const String& aFigure) const {
    return only.empty() || std::find(only.begin(), only.end(), aFigure) != only.end();
  }
};

// Where the CPU time of another process is read. Wine 8 answers
// GetProcessTimes for another process with the caller's own times, so under
// Wine it comes from the Linux scheduler instead.
enum class CpuTimes { FromWindows, FromLinux };

// What holds for the whole run, set before the first round.
struct Run {
  Options options;
  String closeMessage;  // the close message name of this run; only our holder answers it
  double qpcPerMs = 1.0;
  CpuTimes cpuTimes = CpuTimes::FromWindows;
  bool haveTarvek = false;

  double Ms(int64_t aFrom, int64_t aTo) const { return static_cast<double>(aTo - aFrom) / qpcPerMs; }
};

void Note(const char* aFormat, const std::string& aText) {
  std::printf(aFormat, aText.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

std::string U8(const String& aText) { return StringToUtf8(aText); }

// The values of one program for one figure, and why rounds failed.
struct Series {
  std::vector<double> values;
  std::vector<std::string> failures;

  bool Empty() const { return values.empty(); }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Max() const { return *std::max_element(values.begin(), values.end()); }
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  void Fail(const std::string& aWhy) {
    failures.push_back(aWhy);
    Note("    round failed: %s", aWhy);
  }
};

std::string Printf(const char* aFormat, double aValue) {
  char buf[64];
  std::snprintf(buf, sizeof buf, aFormat, aValue);
  return buf;
}

const char kNotMeasured[] = "not measured";
const char kMet[] = "met";
const char kMissed[] = "missed";

// A goal over series that must all have values; aHolds is asked only then.
std::string Verdict(std::initializer_list<const Series*> aNeeded, const std::function<bool()>& aHolds) {
  for (const Series* s : aNeeded)
    if (s->Empty()) return kNotMeasured;
  return aHolds() ? kMet : kMissed;
}

// ---- the table ----

struct Row {
  std::string figure, program, median, min, max, goal, result;
};

class Table {
 public:
  void Add(Row aRow) { fRows.push_back(std::move(aRow)); }

  void AddSeries(const std::string& aFigure, const std::string& aProgram, const Series& aSeries,
                 const char* aFormat, const std::string& aGoal = {}, const std::string& aResult = {}) {
    Row r{aFigure, aProgram, "n/a", "n/a", "n/a", aGoal, aResult};
    if (!aSeries.Empty()) {
      r.median = Printf(aFormat, aSeries.Median());
      r.min = Printf(aFormat, aSeries.Min());
      r.max = Printf(aFormat, aSeries.Max());
    }
    if (!aSeries.failures.empty())
      r.program += " (" + std::to_string(aSeries.values.size()) + " of " +
                   std::to_string(aSeries.values.size() + aSeries.failures.size()) + " rounds)";
    fRows.push_back(r);
  }

  void Print() const {
    std::vector<Row> rows = fRows;
    rows.insert(rows.begin(), Row{"Figure", "Program", "Median", "Min", "Max", "Goal", "Result"});
    size_t w[7] = {};
    for (const auto& r : rows) {
      const std::string* c[7] = {&r.figure, &r.program, &r.median, &r.min, &r.max, &r.goal, &r.result};
      for (int i = 0; i < 7; ++i) w[i] = std::max(w[i], c[i]->size());
    }
    auto line = [&](const Row& r) {
      const std::string* c[7] = {&r.figure, &r.program, &r.median, &r.min, &r.max, &r.goal, &r.result};
      std::string out = "|";
      for (int i = 0; i < 7; ++i) {
        std::string cell = *c[i];
        bool right = i >= 2 && i <= 4;
        std::string pad(w[i] - cell.size(), ' ');
        out += " " + (right ? pad + cell : cell + pad) + " |";
      }
      std::printf("%s\n", out.c_str());
    };
    line(rows[0]);
    std::string sep = "|";
    for (int i = 0; i < 7; ++i) sep += std::string(w[i] + 1, '-') + (i >= 2 && i <= 4 ? ":|" : "-|");
    std::printf("%s\n", sep.c_str());
    for (size_t i = 1; i < rows.size(); ++i) line(rows[i]);
  }

  bool AllMet() const {
    return std::all_of(fRows.begin(), fRows.end(),
                       [](const Row& r) { return r.result.rfind(kMet, 0) == 0 || r.result.empty(); });
  }

 private:
  std::vector<Row> fRows;
};

// ---- the programs under test ----

String SetupExe() { return BinPath(u"BenchSetup.exe"); }

ChildProcess StartQuoted(const String& aExe, const std::vector<String>& aArgs) {
  return ChildProcess::Start(aExe, QuotedArguments(aArgs));
}

// Tarvek in wait mode on aMutex; the setup would write aSetupStamp.
ChildProcess StartTarvek(const Run& aRun, const String& aMutex, const String& aSetupStamp) {
  return StartQuoted(aRun.options.tarvek, {u"wait", aMutex, aRun.closeMessage, SetupExe(), aSetupStamp});
}

std::string StartFailure(const char* aWhat, const ChildProcess& aProcess) {
  return std::string("cannot start ") + aWhat + " (error " + std::to_string(aProcess.StartError()) + ")";
}

// Polls until aProcess shows aText; returns the clock stamp of the moment it
// was seen, or nothing on time-out or when the process ended. aLast gets the
// last text seen.
std::optional<int64_t> WaitForStatus(const ChildProcess& aProcess, const String& aText, uint32_t aTimeoutMs,
                                     String* aLast = nullptr) {
  std::optional<int64_t> seen;
  WaitUntil(
      [&] {
        if (std::optional<String> text = StatusText(aProcess.Pid())) {
          if (aLast) *aLast = *text;
          if (*text == aText) seen = QpcNow();
        }
        return seen || !aProcess.Running();
      },
      aTimeoutMs, kPollMs);
  return seen;
}

void CloseOrNote(ChildProcess& aProcess, const char* aName) {
  if (!aProcess.CloseWindow(5000)) Note("    %s did not end on WM_CLOSE and was killed", aName);
}

// How the updated program of a round comes to end.
enum class HolderEnds { OnGoEvent, OnCloseMessage };

// An updated program that holds a mutex until it is told to end.
struct Holder {
  String tag = UniqueName(u"TarvekBench");
  String mutex = tag + u"-mutex";
  String stamp = UniqueTempPath(tag + u"-holder");
  NamedEvent ready{tag + u"-ready"};
  NamedEvent go{tag + u"-go"};
  ChildProcess process;

  std::string Start(const Run& aRun, HolderEnds aEnds) {
    std::vector<String> args{mutex, stamp, ready.Name(), go.Name()};
    if (aEnds == HolderEnds::OnCloseMessage) args.push_back(aRun.closeMessage);
    process = StartQuoted(BinPath(u"BenchHolder.exe"), args);
    if (!process) return StartFailure("BenchHolder.exe", process);
    if (!ready.WaitWhileRunning(process, kStateTimeoutMs))
      return "the updated program did not take its mutex (exit code " + std::to_string(process.ExitCode()) +
             ")";
    return {};
  }
  ~Holder() {
    go.Set();
    process.WaitExit(5000);
    DeleteFileIfAny(stamp);
  }
};

// ---- figure 5: size and imports ----

void MeasureSize(const Run& aRun, Table& aTable) {
  const String& tarvek = aRun.options.tarvek;
  Note("== size and imports of %s", U8(tarvek));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const uint64_t kLimit = uint64_t{400} * 1024;
  Row size{"5. Size, stripped (bytes)", "Tarvek.exe", "n/a", "", "", "<= " + std::to_string(kLimit), ""};
  bool haveFile = GetFileAttributesExW(WStr(tarvek), GetFileExInfoStandard, &data);
  if (haveFile) {
    uint64_t bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    size.median = std::to_string(bytes);
    size.result = bytes <= kLimit ? kMet : kMissed;
  } else {
    size.result = kNotMeasured;
  }
  aTable.Add(size);

  Row imports{"5. Imports", "Tarvek.exe", "", "", "", "system DLLs only", kNotMeasured};
  if (haveFile) {
    PeImports pe = ReadPeImports(tarvek);
    if (!pe.error.empty()) {
      imports.program += ": " + pe.error;
    } else {
      std::string list, foreign;
      for (const auto* group : {&pe.dlls, &pe.delayedDlls})
        for (const auto& d : *group) {
          list += (list.empty() ? "" : " ") + d + (group == &pe.delayedDlls ? " (delayed)" : "");
          if (!IsSystemDll(d)) foreign += " " + d;
        }
      imports.program += ": " + list;
      imports.result = foreign.empty() ? kMet : kMissed;
      if (!foreign.empty()) imports.result += " (" + foreign.substr(1) + ")";
    }
  }
  aTable.Add(imports);
}

// ---- figure 2: start-up ----

// The goals, as multiples of the baseline's median in the same run.
const double kStartupGoal = 1.25;
const double kMemoryGoal = 1.15;

// Both programs measured in one round: the round's ratio, which the load on
// the machine at that moment affects alike for both. aBefore: both counts
// before the round.
void AddPairRatio(const Series& aTarvek, const Series& aBaseline, const size_t aBefore[2], Series* aRatio) {
  if (aTarvek.values.size() > aBefore[0] && aBaseline.values.size() > aBefore[1] &&
      aBaseline.values.back() > 0)
    aRatio->values.push_back(aTarvek.values.back() / aBaseline.values.back());
}

// The first start of each program pays for loading its files; it is not counted.
enum class Counting { WarmUp, Counted };

// From just before CreateProcessW to "Waiting..." read from the process's window.
void StartupRound(const Run& aRun, const std::function<ChildProcess()>& aStart, const char* aName,
                  Series* aSeries, Counting aCounting) {
  int64_t t0 = QpcNow();
  ChildProcess p = aStart();
  if (!p) return aSeries->Fail(StartFailure(aName, p));
  String last;
  auto seen = WaitForStatus(p, kWaiting, kStateTimeoutMs, &last);
  if (!seen) {
    aSeries->Fail(std::string(aName) + " did not show \"Waiting...\" (status text \"" + U8(last) + "\")");
  } else if (aCounting == Counting::Counted) {
    aSeries->values.push_back(aRun.Ms(t0, *seen));
  }
  CloseOrNote(p, aName);
}

// aHeld holds the mutex Tarvek waits for.
void MeasureStartup(const Run& aRun, const Holder& aHeld, Table& aTable) {
  Note("== start-up: process creation to %s readable", "\"Waiting...\"");
  auto startTarvek = [&] { return StartTarvek(aRun, aHeld.mutex, UniqueTempPath(u"TarvekBench-unused")); };
  auto startWindow = [] { return StartQuoted(BinPath(u"BenchWindow.exe"), {}); };
  Series tarvek, window;
  if (aRun.haveTarvek) StartupRound(aRun, startTarvek, "Tarvek", &tarvek, Counting::WarmUp);
  StartupRound(aRun, startWindow, "BenchWindow", &window, Counting::WarmUp);
  tarvek.failures.clear();
  window.failures.clear();
  Series ratio;
  for (int i = 0; i < aRun.options.rounds; ++i) {
    size_t before[2] = {tarvek.values.size(), window.values.size()};
    // Alternate who goes first, so that neither always finds the system warmer.
    if (i % 2 == 0 && aRun.haveTarvek) StartupRound(aRun, startTarvek, "Tarvek", &tarvek, Counting::Counted);
    StartupRound(aRun, startWindow, "BenchWindow", &window, Counting::Counted);
    if (i % 2 == 1 && aRun.haveTarvek) StartupRound(aRun, startTarvek, "Tarvek", &tarvek, Counting::Counted);
    AddPairRatio(tarvek, window, before, &ratio);
  }
  double limit = window.Empty() ? 0 : kStartupGoal * window.Median();
  aTable.AddSeries("2. Start-up (ms)", "Tarvek", tarvek, "%.1f",
                   "median <= " + Printf("%.2f", kStartupGoal) + " x baseline = " + Printf("%.1f", limit),
                   Verdict({&tarvek, &window}, [&] { return tarvek.Median() <= limit; }));
  aTable.AddSeries("", "baseline window", window, "%.1f");
  aTable.AddSeries("2b. Start-up, per round (x baseline)", "Tarvek / window", ratio, "%.2f",
                   "(for information)");
}

// ---- figures 3 and 4: idle cost and memory while waiting ----

struct Usage {
  std::optional<double> cpuMs;
  double peakKb = 0;
  std::optional<long long> switches;
};

// One program of an idle round, with what was read of it at both ends.
struct Watched {
  Watched(const char* aName, CpuTimes aCpuTimes) : name(aName), cpuTimes(aCpuTimes) {}
  const char* name;
  CpuTimes cpuTimes;
  ChildProcess process;
  std::optional<UnixCpuClock> clock;
  std::optional<Usage> first, last;
  Series cpu, memory;

  std::optional<double> CpuMs() const {
    if (clock) return clock->CpuMs();
    if (cpuTimes == CpuTimes::FromLinux) return std::nullopt;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process.Handle(), &created, &exited, &kernel, &user)) return std::nullopt;
    auto ticks = [](const FILETIME& f) {
      return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
  }

  std::optional<Usage> Read() const {
    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof mem;
    if (!GetProcessMemoryInfo(process.Handle(), &mem, sizeof mem)) return std::nullopt;
    return Usage{CpuMs(), static_cast<double>(mem.PeakWorkingSetSize) / 1024.0,
                 clock ? clock->ContextSwitches() : std::nullopt};
  }

  // Starts it and waits for its status text; aMarker is on its command line.
  void Start(ChildProcess aProcess, const String& aMarker) {
    first.reset();
    last.reset();
    clock.reset();
    process = std::move(aProcess);
    if (!process) return Fail(StartFailure(name, process));
    String text;
    if (!WaitForStatus(process, kWaiting, kStateTimeoutMs, &text)) {
      Fail(std::string(name) + " did not show \"Waiting...\" (status text \"" + U8(text) + "\")");
      process.Kill();
      return;
    }
    clock = UnixCpuClock::Find(aMarker);
  }

  // A round lost for both figures.
  void Fail(const std::string& aWhy) {
    cpu.Fail(aWhy);
    memory.failures.push_back(aWhy);
  }

  void Begin() {
    if (process.Running()) first = Read();
  }

  void End() {
    if (!first) return;
    last = process.Running() ? Read() : std::nullopt;
    if (!last) return Fail(std::string("cannot read the memory of ") + name + ", or it ended");
    // A program that stopped waiting during the round measured something else.
    std::optional<String> status = StatusText(process.Pid());
    if (!status || *status != kWaiting) {
      last.reset();
      return Fail(std::string(name) + " stopped waiting during the round (status text \"" +
                  (status ? U8(*status) : std::string()) + "\")");
    }
    memory.values.push_back(last->peakKb);
    if (first->cpuMs && last->cpuMs)
      cpu.values.push_back(*last->cpuMs - *first->cpuMs);
    else
      cpu.Fail(std::string("cannot read the CPU time of ") + name);
  }

  void Stop() {
    if (process) CloseOrNote(process, name);
  }

  std::string Describe() const {
    if (!last) return std::string(name) + " not measured";
    std::string cpuText =
        first->cpuMs && last->cpuMs ? Printf("%.2f ms", *last->cpuMs - *first->cpuMs) : std::string("n/a");
    std::string switches =
        first->switches && last->switches
            ? ", " + std::to_string(*last->switches - *first->switches) + " context switches"
            : std::string();
    return std::string(name) + " CPU " + cpuText + switches + ", peak " + Printf("%.0f KB", last->peakKb);
  }
};

// aHeld holds the mutex Tarvek waits for.
void MeasureIdle(const Run& aRun, const Holder& aHeld, Table& aTable) {
  Note("== idle CPU and peak working set while waiting, %s s per round",
       std::to_string(aRun.options.idleSeconds));
  Watched tarvek("Tarvek", aRun.cpuTimes), window("BenchWindow", aRun.cpuTimes);
  Series ratio;
  for (int i = 0; i < aRun.options.rounds; ++i) {
    size_t before[2] = {tarvek.memory.values.size(), window.memory.values.size()};
    // Both run at once and live through the same broadcasts.
    if (aRun.haveTarvek) {
      String marker = UniqueTempPath(u"TarvekBench-idle");
      tarvek.Start(StartTarvek(aRun, aHeld.mutex, marker), marker);
    }
    String marker = UniqueName(u"TarvekBench-idle");
    window.Start(StartQuoted(BinPath(u"BenchWindow.exe"), {marker}), marker);
    // Let the start-up work settle: the figure is the cost of waiting, not of starting.
    Sleep(1000);
    tarvek.Begin();
    window.Begin();
    Sleep(static_cast<DWORD>(aRun.options.idleSeconds) * 1000);
    tarvek.End();
    window.End();
    AddPairRatio(tarvek.memory, window.memory, before, &ratio);
    tarvek.Stop();
    window.Stop();
    std::printf("    round %d: %s; %s\n", i + 1, tarvek.Describe().c_str(), window.Describe().c_str());
  }
  // The goal is 20 ms for 10 s of waiting, so it grows with the round.
  const double kCpuMsPerSecond = 2;
  const double cpuLimit = kCpuMsPerSecond * aRun.options.idleSeconds;
  std::string secs = std::to_string(aRun.options.idleSeconds);
  aTable.AddSeries("3. Idle CPU over " + secs + " s (ms)", "Tarvek", tarvek.cpu, "%.2f",
                   "median <= 2 ms/s x " + secs + " s = " + Printf("%.0f", cpuLimit),
                   Verdict({&tarvek.cpu}, [&] { return tarvek.cpu.Median() <= cpuLimit; }));
  aTable.AddSeries("", "baseline window", window.cpu, "%.2f");
  double limit = window.memory.Empty() ? 0 : kMemoryGoal * window.memory.Median();
  aTable.AddSeries(
      "4. Peak working set (KB)", "Tarvek", tarvek.memory, "%.0f",
      "median <= " + Printf("%.2f", kMemoryGoal) + " x baseline = " + Printf("%.0f", limit),
      Verdict({&tarvek.memory, &window.memory}, [&] { return tarvek.memory.Median() <= limit; }));
  aTable.AddSeries("", "baseline window", window.memory, "%.0f");
  aTable.AddSeries("4b. Peak working set, per round (x baseline)", "Tarvek / window", ratio, "%.3f",
                   "(for information)");
}

// ---- figure 1: hand-over latency ----

// Who waits for the mutex and starts the setup.
enum class Waiter { Tarvek, Baseline };

struct HandOver {
  Waiter waiter;
  HolderEnds ends;
  DWORD delayMs;  // with HolderEnds::OnGoEvent: how long after the waiter waits
};

// One hand-over: the updated program ends (on the go event after a delay, or
// on the close message), the waiting program starts the setup. The figure is
// setup stamp minus updated-program stamp.
void HandOverRound(const Run& aRun, const HandOver& aRound, Series* aSeries) {
  const bool byTarvek = aRound.waiter == Waiter::Tarvek;
  const char* name = byTarvek ? "Tarvek" : "BenchWaiter";
  Holder holder;
  std::string why = holder.Start(aRun, aRound.ends);
  if (!why.empty()) return aSeries->Fail(why);
  String setupStamp = UniqueTempPath(holder.tag + u"-setup");
  NamedEvent waiterReady{holder.tag + u"-waiter"};
  ChildProcess p;
  String last;
  if (byTarvek) {
    p = StartTarvek(aRun, holder.mutex, setupStamp);
    if (!p) return aSeries->Fail(StartFailure(name, p));
    if (!WaitForStatus(p, kWaiting, kStateTimeoutMs, &last))
      return aSeries->Fail("Tarvek did not show \"Waiting...\" (status text \"" + U8(last) + "\")");
  } else {
    p = StartQuoted(BinPath(u"BenchWaiter.exe"), {holder.mutex, waiterReady.Name(), SetupExe(), setupStamp});
    if (!p) return aSeries->Fail(StartFailure(name, p));
    if (!waiterReady.WaitWhileRunning(p, kStateTimeoutMs))
      return aSeries->Fail("BenchWaiter did not start waiting (exit code " + std::to_string(p.ExitCode()) +
                           ")");
  }
  if (aRound.ends == HolderEnds::OnGoEvent) {
    Sleep(aRound.delayMs);  // a random moment, so the end falls anywhere in the waiter's poll period
    holder.go.Set();
  }
  if (!holder.process.WaitExit(kStateTimeoutMs))
    return aSeries->Fail(
        "the updated program did not end" +
        std::string(aRound.ends == HolderEnds::OnCloseMessage ? " (no close message arrived)" : ""));
  auto ended = ReadStamp(holder.stamp);
  if (!ended) return aSeries->Fail("the updated program left no stamp");
  auto started = WaitForStamp(setupStamp, kStateTimeoutMs);
  DeleteFileIfAny(setupStamp);
  if (!started) {
    std::optional<String> status = byTarvek ? StatusText(p.Pid()) : std::nullopt;
    std::string state = status ? " (status text \"" + U8(*status) + "\")" : "";
    return aSeries->Fail(std::string(name) + " did not start the setup within 10 s" + state);
  }
  aSeries->values.push_back(aRun.Ms(*ended, *started));

  // The setup's outcome must reach the window too; a wrong end is reported, the figure kept.
  if (byTarvek) {
    if (!WaitForStatus(p, kComplete, kStateTimeoutMs, &last))
      Note("    Tarvek did not show \"Update complete.\" (status text \"%s\")", U8(last));
    CloseOrNote(p, name);
  } else if (!p.WaitExit(kStateTimeoutMs) || p.ExitCode() != 0) {
    Note("    %s did not end with the setup's exit code 0", name);
  }
}

void MeasureHandOver(const Run& aRun, Table& aTable) {
  Note("== hand-over: updated program ended to first instruction of the setup, %s", "wait mode");
  Series tarvek, waiter;
  uint32_t seed = 20240601;
  for (int i = 0; i < aRun.options.rounds; ++i) {
    seed = seed * 1664525u + 1013904223u;
    DWORD delay = 200 + (seed >> 8) % 300;
    // Alternate who goes first, with the same delay for both in a round.
    const HandOver byTarvek{Waiter::Tarvek, HolderEnds::OnGoEvent, delay};
    if (i % 2 == 0 && aRun.haveTarvek) HandOverRound(aRun, byTarvek, &tarvek);
    HandOverRound(aRun, {Waiter::Baseline, HolderEnds::OnGoEvent, delay}, &waiter);
    if (i % 2 == 1 && aRun.haveTarvek) HandOverRound(aRun, byTarvek, &tarvek);
    if (!tarvek.Empty() && !waiter.Empty())
      std::printf("    round %d: %.1f / %.1f ms\n", i + 1, tarvek.values.back(), waiter.values.back());
  }
  double medianLimit = waiter.Empty() ? 0 : waiter.Median() + 110;
  double maxLimit = waiter.Empty() ? 0 : waiter.Max() + 200;
  aTable.AddSeries("1. Hand-over latency (ms)", "Tarvek", tarvek, "%.2f",
                   "median <= " + Printf("%.1f", medianLimit) + ", max <= " + Printf("%.1f", maxLimit),
                   Verdict({&tarvek, &waiter},
                           [&] { return tarvek.Median() <= medianLimit && tarvek.Max() <= maxLimit; }));
  aTable.AddSeries("", "baseline waiter", waiter, "%.2f");
}

// The same hand-over when the updated program ends because Tarvek's close
// broadcast reached it, as in real use. No goal: it shows how the 1 s
// broadcast and the 100 ms poll line up.
void MeasureCloseHandOver(const Run& aRun, Table& aTable) {
  Note("== hand-over when the updated program ends on %s", "the close broadcast");
  Series tarvek;
  for (int i = 0; i < aRun.options.rounds; ++i)
    HandOverRound(aRun, {Waiter::Tarvek, HolderEnds::OnCloseMessage, 0}, &tarvek);
  aTable.AddSeries("1b. Hand-over after close broadcast (ms)", "Tarvek", tarvek, "%.2f", "(for information)",
                   "");
}

std::string WineVersion() {
  using Fn = const char* (*)();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                  : nullptr;
  return fn ? std::string("Wine ") + fn() : std::string("not Wine");
}

// The options given, or none when they are not understood.
std::optional<Options> ParseOptions(int argc, wchar_t** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    String a = FromWStr(argv[i]);
    bool hasValue = i + 1 < argc;
    if (a == u"--tarvek" && hasValue) {
      o.tarvek = FromWStr(argv[++i]);
    } else if (a == u"--rounds" && hasValue) {
      o.rounds = _wtoi(argv[++i]);
      if (o.rounds < 1) return std::nullopt;
    } else if (a == u"--idle-seconds" && hasValue) {
      o.idleSeconds = _wtoi(argv[++i]);
      if (o.idleSeconds < 1) return std::nullopt;
    } else if (a == u"--close-message" && hasValue) {
      o.closeMessage = FromWStr(argv[++i]);
      if (o.closeMessage.empty()) return std::nullopt;
    } else if (a == u"--only" && hasValue) {
      String list = FromWStr(argv[++i]);
      for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(u',', start);
        if (comma == String::npos) comma = list.size();
        o.only.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
      for (const auto& f : o.only)
        if (f != u"size" && f != u"startup" && f != u"idle" && f != u"handover" && f != u"close")
          return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: TarvekBench [--tarvek PATH] [--rounds N] [--idle-seconds S]\n"
                 "                   [--only size,startup,idle,handover,close] [--close-message NAME]\n");
    return 2;
  }
  Run run;
  run.options = *options;
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  run.qpcPerMs = static_cast<double>(f.QuadPart) / 1000.0;
  run.closeMessage = options->closeMessage.empty() ? UniqueName(u"TarvekBench.Close") : options->closeMessage;
  run.cpuTimes = WineVersion() != "not Wine" ? CpuTimes::FromLinux : CpuTimes::FromWindows;
  run.haveTarvek = FileExists(options->tarvek);
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  std::printf("Tarvek benchmark: %s, %lu processors, %d rounds\n", WineVersion().c_str(),
              static_cast<unsigned long>(si.dwNumberOfProcessors), options->rounds);
  if (!run.haveTarvek)
    Note("Tarvek.exe not found at %s: only the baselines are measured", U8(options->tarvek));

  Table table;
  Holder held;  // holds the mutex that Tarvek waits for during start-up and idle rounds
  if (options->Wants(u"startup") || options->Wants(u"idle")) {
    std::string why = held.Start(run, HolderEnds::OnGoEvent);
    if (!why.empty()) {
      Note("cannot hold the mutex for the waiting figures: %s", why);
      return 1;
    }
  }

  if (options->Wants(u"handover")) MeasureHandOver(run, table);
  if (options->Wants(u"close") && run.haveTarvek) {
    if (run.closeMessage == u"*")
      Note("== no hand-over on the close broadcast: %s broadcasts nothing", "\"*\"");
    else
      MeasureCloseHandOver(run, table);
  }
  if (options->Wants(u"startup")) MeasureStartup(run, held, table);
  if (options->Wants(u"idle")) MeasureIdle(run, held, table);
  if (options->Wants(u"size")) MeasureSize(run, table);

  std::printf("\n");
  table.Print();
  bool allMet = table.AllMet();
  std::printf("\n%s\n", allMet ? "All goals met." : "Some goals were missed or not measured.");
  return allMet ? 0 : 1;
}
