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
#include <optional>
#include <string>
#include <vector>

#include "bench/wine/BenchProcess.h"
#include "bench/wine/BenchStamp.h"
#include "bench/wine/PeImports.h"
#include "bench/wine/UnixCpuClock.h"

namespace {

struct Options {
  std::wstring tarvek = BinPath(L"Tarvek.exe");
  int rounds = 10;
  int idleSeconds = 10;
  std::vector<std::wstring> only;
  std::wstring closeMessage;
  bool Wants(const wchar_t* aFigure) const {
    return only.empty() || std::find(only.begin(), only.end(), aFigure) != only.end();
  }
};

const wchar_t kWaiting[] = L"Waiting...";
const wchar_t kComplete[] = L"Update complete.";
const DWORD kStateTimeoutMs = 10000;

double gQpcPerMs = 1.0;
std::wstring gCloseMessage;  // the close message name of this run; only our holder answers it

double Ms(int64_t aFrom, int64_t aTo) { return static_cast<double>(aTo - aFrom) / gQpcPerMs; }

void Note(const char* aFormat, const std::string& aText) {
  std::printf(aFormat, aText.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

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

// ---- the table ----

struct Row {
  std::string figure, program, median, min, max, goal, result;
};
std::vector<Row> gRows;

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
  gRows.push_back(r);
}

std::string Verdict(bool aMeasured, bool aMet) {
  return !aMeasured ? "not measured" : aMet ? "met" : "missed";
}

void PrintTable() {
  std::vector<Row> rows = gRows;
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

// ---- the programs under test ----

std::wstring SetupExe() { return BinPath(L"BenchSetup.exe"); }

// Tarvek in wait mode on aMutex; the setup would write aSetupStamp.
BenchProcess StartTarvek(const Options& aOptions, const std::wstring& aMutex,
                         const std::wstring& aSetupStamp) {
  return BenchProcess::Start(aOptions.tarvek, {L"wait", aMutex, gCloseMessage, SetupExe(), aSetupStamp});
}

std::string StartFailure(const char* aWhat, const BenchProcess& aProcess) {
  return std::string("cannot start ") + aWhat + " (error " + std::to_string(aProcess.StartError()) + ")";
}

// An updated program that holds a mutex until it is told to end.
struct Holder {
  std::wstring tag = UniqueName(L"TarvekBench");
  std::wstring mutex = tag + L"-mutex";
  std::wstring stamp = TempPath(tag + L"-holder");
  BenchEvent ready{tag + L"-ready"};
  BenchEvent go{tag + L"-go"};
  BenchProcess process;

  // With aOnCloseMessage it also ends when the run's close message reaches it.
  std::string Start(bool aOnCloseMessage) {
    std::vector<std::wstring> args{mutex, stamp, ready.Name(), go.Name()};
    if (aOnCloseMessage) args.push_back(gCloseMessage);
    process = BenchProcess::Start(BinPath(L"BenchHolder.exe"), args);
    if (!process) return StartFailure("BenchHolder.exe", process);
    HANDLE both[2] = {ready.Handle(), process.Handle()};
    if (WaitForMultipleObjects(2, both, FALSE, kStateTimeoutMs) != WAIT_OBJECT_0)
      return "the updated program did not take its mutex (exit code " + std::to_string(process.ExitCode()) +
             ")";
    return {};
  }
  ~Holder() {
    go.Set();
    process.WaitExit(5000);
    DeleteFileW(stamp.c_str());
  }
};

// ---- figure 5: size and imports ----

void MeasureSize(const Options& aOptions) {
  Note("== size and imports of %s", Narrow(aOptions.tarvek));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const uint64_t kLimit = 400 * 1024;
  Row size{"5. Size, stripped (bytes)", "Tarvek.exe", "n/a", "", "", "<= " + std::to_string(kLimit), ""};
  bool haveFile = GetFileAttributesExW(aOptions.tarvek.c_str(), GetFileExInfoStandard, &data);
  if (haveFile) {
    uint64_t bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    size.median = std::to_string(bytes);
    size.result = Verdict(true, bytes <= kLimit);
  } else {
    size.result = Verdict(false, false);
  }
  gRows.push_back(size);

  Row imports{"5. Imports", "Tarvek.exe", "", "", "", "system DLLs only", Verdict(false, false)};
  if (haveFile) {
    PeImports pe = ReadPeImports(aOptions.tarvek);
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
      imports.result = Verdict(true, foreign.empty());
      if (!foreign.empty()) imports.result += " (" + foreign.substr(1) + ")";
    }
  }
  gRows.push_back(imports);
}

// ---- figure 2: start-up ----

// From just before CreateProcessW to "Waiting..." read from the process's window.
void StartupRound(BenchProcess (*aStart)(), const char* aName, Series* aSeries, bool aCount) {
  int64_t t0 = QpcNow();
  BenchProcess p = aStart();
  if (!p) return aSeries->Fail(StartFailure(aName, p));
  std::wstring last;
  auto seen = WaitForStatus(p, kWaiting, kStateTimeoutMs, &last);
  if (!seen) {
    aSeries->Fail(std::string(aName) + " did not show \"Waiting...\" (status text \"" + Narrow(last) + "\")");
  } else if (aCount) {
    aSeries->values.push_back(Ms(t0, *seen));
  }
  if (!p.Close(5000)) Note("    %s did not end on WM_CLOSE and was killed", aName);
}

const Options* gOptions = nullptr;
const Holder* gHeld = nullptr;  // holds the mutex Tarvek waits for in the start-up and idle figures

BenchProcess StartWaitingTarvek() {
  return StartTarvek(*gOptions, gHeld->mutex, TempPath(L"TarvekBench-unused"));
}
BenchProcess StartWindow() { return BenchProcess::Start(BinPath(L"BenchWindow.exe"), {}); }

void MeasureStartup(const Options& aOptions, bool aHaveTarvek) {
  Note("== start-up: process creation to %s readable", "\"Waiting...\"");
  Series tarvek, window;
  // The first start of each program pays for loading its files; it is not counted.
  if (aHaveTarvek) StartupRound(StartWaitingTarvek, "Tarvek", &tarvek, false);
  StartupRound(StartWindow, "BenchWindow", &window, false);
  tarvek.failures.clear();
  window.failures.clear();
  for (int i = 0; i < aOptions.rounds; ++i) {
    // Alternate who goes first, so that neither always finds the system warmer.
    if (i % 2 == 0 && aHaveTarvek) StartupRound(StartWaitingTarvek, "Tarvek", &tarvek, true);
    StartupRound(StartWindow, "BenchWindow", &window, true);
    if (i % 2 == 1 && aHaveTarvek) StartupRound(StartWaitingTarvek, "Tarvek", &tarvek, true);
  }
  bool measured = !tarvek.Empty() && !window.Empty();
  double limit = window.Empty() ? 0 : 1.5 * window.Median();
  AddSeries("2. Start-up (ms)", "Tarvek", tarvek, "%.1f",
            "median <= 1.5 x baseline = " + Printf("%.1f", limit),
            Verdict(measured, measured && tarvek.Median() <= limit));
  AddSeries("", "baseline window", window, "%.1f");
}

// ---- figures 3 and 4: idle cost and memory while waiting ----

struct Usage {
  std::optional<double> cpuMs;
  double peakKb = 0;
  std::optional<long long> switches;
};

bool gUnderWine = false;

// One program of an idle round, with what was read of it at both ends.
struct Watched {
  explicit Watched(const char* aName) : name(aName) {}
  const char* name;
  BenchProcess process;
  std::optional<UnixCpuClock> clock;
  std::optional<Usage> first, last;
  Series cpu, memory;

  // Wine 8 answers GetProcessTimes for another process with the caller's own
  // times, so under Wine the CPU time comes from the Linux scheduler instead.
  std::optional<double> CpuMs() const {
    if (clock) return clock->CpuMs();
    if (gUnderWine) return std::nullopt;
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
  void Start(BenchProcess aProcess, const std::wstring& aMarker) {
    first.reset();
    last.reset();
    clock.reset();
    process = std::move(aProcess);
    if (!process) return Fail(StartFailure(name, process));
    std::wstring text;
    if (!WaitForStatus(process, kWaiting, kStateTimeoutMs, &text)) {
      Fail(std::string(name) + " did not show \"Waiting...\" (status text \"" + Narrow(text) + "\")");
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
    auto status = FindStatus(process.Pid());
    if (!status || status->text != kWaiting) {
      last.reset();
      return Fail(std::string(name) + " stopped waiting during the round (status text \"" +
                  (status ? Narrow(status->text) : std::string()) + "\")");
    }
    memory.values.push_back(last->peakKb);
    if (first->cpuMs && last->cpuMs)
      cpu.values.push_back(*last->cpuMs - *first->cpuMs);
    else
      cpu.Fail(std::string("cannot read the CPU time of ") + name);
  }

  void Stop() {
    if (process && !process.Close(5000)) Note("    %s did not end on WM_CLOSE and was killed", name);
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

void MeasureIdle(const Options& aOptions, bool aHaveTarvek) {
  Note("== idle CPU and peak working set while waiting, %s s per round",
       std::to_string(aOptions.idleSeconds));
  Watched tarvek("Tarvek"), window("BenchWindow");
  for (int i = 0; i < aOptions.rounds; ++i) {
    // Both run at once and live through the same broadcasts.
    if (aHaveTarvek) {
      std::wstring marker = TempPath(L"TarvekBench-idle");
      tarvek.Start(StartTarvek(aOptions, gHeld->mutex, marker), marker);
    }
    std::wstring marker = UniqueName(L"TarvekBench-idle");
    window.Start(BenchProcess::Start(BinPath(L"BenchWindow.exe"), {marker}), marker);
    // Let the start-up work settle: the figure is the cost of waiting, not of starting.
    Sleep(1000);
    tarvek.Begin();
    window.Begin();
    Sleep(static_cast<DWORD>(aOptions.idleSeconds) * 1000);
    tarvek.End();
    window.End();
    tarvek.Stop();
    window.Stop();
    std::printf("    round %d: %s; %s\n", i + 1, tarvek.Describe().c_str(), window.Describe().c_str());
  }
  const double kCpuLimit = 20;
  std::string secs = std::to_string(aOptions.idleSeconds);
  AddSeries("3. Idle CPU over " + secs + " s (ms)", "Tarvek", tarvek.cpu, "%.2f", "median <= 20",
            Verdict(!tarvek.cpu.Empty(), !tarvek.cpu.Empty() && tarvek.cpu.Median() <= kCpuLimit));
  AddSeries("", "baseline window", window.cpu, "%.2f");
  bool measured = !tarvek.memory.Empty() && !window.memory.Empty();
  double limit = window.memory.Empty() ? 0 : 1.3 * window.memory.Median();
  AddSeries("4. Peak working set (KB)", "Tarvek", tarvek.memory, "%.0f",
            "median <= 1.3 x baseline = " + Printf("%.0f", limit),
            Verdict(measured, measured && tarvek.memory.Median() <= limit));
  AddSeries("", "baseline window", window.memory, "%.0f");
}

// ---- figure 1: hand-over latency ----

// One hand-over: the updated program ends (on the go event after aDelayMs, or
// on the close message), the waiting program starts the setup. The figure is
// setup stamp minus updated-program stamp.
void HandOverRound(const Options& aOptions, bool aTarvek, DWORD aDelayMs, bool aOnCloseMessage,
                   Series* aSeries) {
  const char* name = aTarvek ? "Tarvek" : "BenchWaiter";
  Holder holder;
  std::string why = holder.Start(aOnCloseMessage);
  if (!why.empty()) return aSeries->Fail(why);
  std::wstring setupStamp = TempPath(holder.tag + L"-setup");
  BenchEvent waiterReady{holder.tag + L"-waiter"};
  BenchProcess p;
  std::wstring last;
  if (aTarvek) {
    p = StartTarvek(aOptions, holder.mutex, setupStamp);
    if (!p) return aSeries->Fail(StartFailure(name, p));
    if (!WaitForStatus(p, kWaiting, kStateTimeoutMs, &last))
      return aSeries->Fail("Tarvek did not show \"Waiting...\" (status text \"" + Narrow(last) + "\")");
  } else {
    p = BenchProcess::Start(BinPath(L"BenchWaiter.exe"),
                            {holder.mutex, waiterReady.Name(), SetupExe(), setupStamp});
    if (!p) return aSeries->Fail(StartFailure(name, p));
    HANDLE both[2] = {waiterReady.Handle(), p.Handle()};
    if (WaitForMultipleObjects(2, both, FALSE, kStateTimeoutMs) != WAIT_OBJECT_0)
      return aSeries->Fail("BenchWaiter did not start waiting (exit code " + std::to_string(p.ExitCode()) +
                           ")");
  }
  if (!aOnCloseMessage) {
    Sleep(aDelayMs);  // a random moment, so the end falls anywhere in the waiter's poll period
    holder.go.Set();
  }
  if (!holder.process.WaitExit(kStateTimeoutMs))
    return aSeries->Fail("the updated program did not end" +
                         std::string(aOnCloseMessage ? " (no close message arrived)" : ""));
  auto ended = ReadStamp(holder.stamp);
  if (!ended) return aSeries->Fail("the updated program left no stamp");
  auto started = WaitForStamp(setupStamp, kStateTimeoutMs);
  if (!started) {
    std::string state =
        aTarvek && FindStatus(p.Pid()) ? " (status text \"" + Narrow(FindStatus(p.Pid())->text) + "\")" : "";
    DeleteFileW(setupStamp.c_str());
    return aSeries->Fail(std::string(name) + " did not start the setup within 10 s" + state);
  }
  DeleteFileW(setupStamp.c_str());
  aSeries->values.push_back(Ms(*ended, *started));

  // The setup's outcome must reach the window too; a wrong end is reported, the figure kept.
  if (aTarvek) {
    if (!WaitForStatus(p, kComplete, kStateTimeoutMs, &last))
      Note("    Tarvek did not show \"Update complete.\" (status text \"%s\")", Narrow(last));
    if (!p.Close(5000)) Note("    %s did not end on WM_CLOSE and was killed", name);
  } else if (!p.WaitExit(kStateTimeoutMs) || p.ExitCode() != 0) {
    Note("    %s did not end with the setup's exit code 0", name);
  }
}

void MeasureHandOver(const Options& aOptions, bool aHaveTarvek) {
  Note("== hand-over: updated program ended to first instruction of the setup, %s", "wait mode");
  Series tarvek, waiter;
  uint32_t seed = 20240601;
  for (int i = 0; i < aOptions.rounds; ++i) {
    seed = seed * 1664525u + 1013904223u;
    DWORD delay = 200 + (seed >> 8) % 300;
    // Alternate who goes first, with the same delay for both in a round.
    if (i % 2 == 0 && aHaveTarvek) HandOverRound(aOptions, true, delay, false, &tarvek);
    HandOverRound(aOptions, false, delay, false, &waiter);
    if (i % 2 == 1 && aHaveTarvek) HandOverRound(aOptions, true, delay, false, &tarvek);
    if (!tarvek.Empty() && !waiter.Empty())
      std::printf("    round %d: %.1f / %.1f ms\n", i + 1, tarvek.values.back(), waiter.values.back());
  }
  bool measured = !tarvek.Empty() && !waiter.Empty();
  double medianLimit = waiter.Empty() ? 0 : waiter.Median() + 110;
  double maxLimit = waiter.Empty() ? 0 : waiter.Max() + 200;
  AddSeries("1. Hand-over latency (ms)", "Tarvek", tarvek, "%.2f",
            "median <= " + Printf("%.1f", medianLimit) + ", max <= " + Printf("%.1f", maxLimit),
            Verdict(measured, measured && tarvek.Median() <= medianLimit && tarvek.Max() <= maxLimit));
  AddSeries("", "baseline waiter", waiter, "%.2f");
}

// The same hand-over when the updated program ends because Tarvek's close
// broadcast reached it, as in real use. No goal: it shows how the 1 s
// broadcast and the 100 ms poll line up.
void MeasureCloseHandOver(const Options& aOptions) {
  Note("== hand-over when the updated program ends on %s", "the close broadcast");
  Series tarvek;
  for (int i = 0; i < aOptions.rounds; ++i) HandOverRound(aOptions, true, 0, true, &tarvek);
  AddSeries("1b. Hand-over after close broadcast (ms)", "Tarvek", tarvek, "%.2f", "(for information)", "");
}

std::string WineVersion() {
  using Fn = const char* (*)();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                  : nullptr;
  return fn ? std::string("Wine ") + fn() : std::string("not Wine");
}

bool ParseOptions(int argc, wchar_t** argv, Options* aOptions) {
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == L"--tarvek" && hasValue) {
      aOptions->tarvek = argv[++i];
    } else if (a == L"--rounds" && hasValue) {
      aOptions->rounds = _wtoi(argv[++i]);
      if (aOptions->rounds < 1) return false;
    } else if (a == L"--idle-seconds" && hasValue) {
      aOptions->idleSeconds = _wtoi(argv[++i]);
      if (aOptions->idleSeconds < 1) return false;
    } else if (a == L"--close-message" && hasValue) {
      aOptions->closeMessage = argv[++i];
      if (aOptions->closeMessage.empty()) return false;
    } else if (a == L"--only" && hasValue) {
      std::wstring list = argv[++i];
      for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(L',', start);
        if (comma == std::wstring::npos) comma = list.size();
        aOptions->only.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
      for (const auto& f : aOptions->only)
        if (f != L"size" && f != L"startup" && f != L"idle" && f != L"handover" && f != L"close")
          return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: TarvekBench [--tarvek PATH] [--rounds N] [--idle-seconds S]\n"
                 "                   [--only size,startup,idle,handover,close] [--close-message NAME]\n");
    return 2;
  }
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  gQpcPerMs = static_cast<double>(f.QuadPart) / 1000.0;
  gCloseMessage = options.closeMessage.empty() ? UniqueName(L"TarvekBench.Close") : options.closeMessage;
  gOptions = &options;
  SYSTEM_INFO si;
  GetSystemInfo(&si);

  gUnderWine = WineVersion() != "not Wine";
  bool haveTarvek = FileExists(options.tarvek);
  std::printf("Tarvek benchmark: %s, %lu processors, %d rounds\n", WineVersion().c_str(),
              static_cast<unsigned long>(si.dwNumberOfProcessors), options.rounds);
  if (!haveTarvek)
    Note("Tarvek.exe not found at %s: only the baselines are measured", Narrow(options.tarvek));

  Holder held;  // holds the mutex that Tarvek waits for during start-up and idle rounds
  gHeld = &held;
  if (options.Wants(L"startup") || options.Wants(L"idle")) {
    std::string why = held.Start(false);
    if (!why.empty()) {
      Note("cannot hold the mutex for the waiting figures: %s", why);
      return 1;
    }
  }

  if (options.Wants(L"handover")) MeasureHandOver(options, haveTarvek);
  if (options.Wants(L"close") && haveTarvek) {
    if (gCloseMessage == L"*")
      Note("== no hand-over on the close broadcast: %s broadcasts nothing", "\"*\"");
    else
      MeasureCloseHandOver(options);
  }
  if (options.Wants(L"startup")) MeasureStartup(options, haveTarvek);
  if (options.Wants(L"idle")) MeasureIdle(options, haveTarvek);
  if (options.Wants(L"size")) MeasureSize(options);

  std::printf("\n");
  PrintTable();
  bool allMet = std::all_of(gRows.begin(), gRows.end(),
                            [](const Row& r) { return r.result.rfind("met", 0) == 0 || r.result.empty(); });
  std::printf("\n%s\n", allMet ? "All goals met." : "Some goals were missed or not measured.");
  return allMet ? 0 : 1;
}
