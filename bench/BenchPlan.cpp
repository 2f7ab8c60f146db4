/*
 * Registers measurements with Google Benchmark under names built as what + "/" + count, such as
 * "x/1000", at each size in kSizes, and runs them. Each benchmark holds a reference to the
 * TCalendars that RunBenchmarks keeps alive across RunSpecifiedBenchmarks. A calendar is therefore
 * generated only inside the run, the first time a benchmark of that size executes. All
 * registration must happen inside `registerAll`, before the run starts.
 */
#include "BenchPlan.h"

#include <cstdlib>
#include <exception>
#include <string>

namespace CalDAVBench {

benchmark::internal::Benchmark* Register(TCalendars& calendars, const char* what, int count,
                                         TMeasure measure) {
  return benchmark::RegisterBenchmark(
             (std::string(what) + "/" + std::to_string(count)).c_str(),
             [&calendars, count, measure = std::move(measure)](benchmark::State& state) {
               // A failure ends this benchmark with its message; the others still run.
               try {
                 // Of builds the calendar on the first call for this count and returns the cached
                 // one afterwards, so generation time falls into the first benchmark of each size.
                 measure(state, calendars.Of(count));
               } catch (const std::exception& failure) {
                 state.SkipWithError(failure.what());
               }
             })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void RegisterPerSize(TCalendars& calendars, const char* what, const TMeasure& measure) {
  for (const int count : kSizes) {
    benchmark::internal::Benchmark* benchmark = Register(calendars, what, count, measure);
    // 50000 events get exactly one iteration, 10000 at least 1 s of measuring, and 1000 at least
    // 0.5 s; each is then repeated three times.
    if (count >= 50000)
      benchmark->Iterations(1);
    else
      benchmark->MinTime(count >= 10000 ? 1.0 : 0.5);
    Repeated(benchmark);
  }
}

void Repeated(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(3)->DisplayAggregatesOnly(true);
}

void CountPerEvent(benchmark::State& state, int events) {
  state.counters["per_event"] = benchmark::Counter(
      events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int RunBenchmarks(int& argc, char** argv, const std::function<void(TCalendars&)>& registerAll) {
  // Set before Initialize and before any benchmark converts a time, so every measurement sees the
  // same zone.
  setenv("TZ", ":Europe/Berlin", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TCalendars calendars;
  registerAll(calendars);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace CalDAVBench
