// The sizes of calendar the figures are measured at, how many rounds each size
// gets (enough for a steady figure, one for the largest, whose rounds take
// seconds), and the run of a benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "CalendarGenerator.h"

namespace CalDAVBench {

inline constexpr int kSizes[] = {1000, 10000, 50000};
// The size the ratios are taken at.
inline constexpr int kRatioSize = 10000;

// One measurement over a generated calendar.
using TMeasure = std::function<void(benchmark::State& state, const TGeneratedCalendar& calendar)>;

// Registers `measure` as "what/count", timed by the clock on the wall (a load
// waits for the server much of its time). The calendar is made when the
// benchmark first runs, so that a filtered run makes only those it needs. A
// failure thrown by `measure` ends the benchmark with its message.
benchmark::internal::Benchmark* Register(TCalendars& calendars, const char* what, int count,
                                         TMeasure measure);
// The same at every size, with the rounds of each size, repeated.
void RegisterPerSize(TCalendars& calendars, const char* what, const TMeasure& measure);
// Three runs of the benchmark, of which the median counts: other work on the
// machine slows some runs down, and the median leaves those out. The console
// shows the mean, median and spread; the JSON output every run as well.
void Repeated(benchmark::internal::Benchmark* benchmark);

// The time per event, so that figures of different sizes compare.
void CountPerEvent(benchmark::State& state, int events);

// Runs the benchmarks `registerAll` registers, as the command line picks them.
// Local times convert through a zone file with summer time, as on a desktop
// whose /etc/localtime names one.
int RunBenchmarks(int& argc, char** argv, const std::function<void(TCalendars&)>& registerAll);

}  // namespace CalDAVBench
