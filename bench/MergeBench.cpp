#include "MergeBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "CalDAV.h"
#include "Merge.h"

namespace CalDAVBench {

namespace {

using TClock = std::chrono::steady_clock;

// The three texts of an item with this many property lines, half of them of
// names of their own and half attendees, changed in different places on the
// two sides.
struct TMergeTexts {
  explicit TMergeTexts(int64_t lines) {
    const auto count = static_cast<size_t>(lines);
    std::string inside = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\n";
    for (size_t i = 0; i < count / 2; ++i) inside += "X-P" + std::to_string(i) + ":v\r\n";
    for (size_t i = 0; i < count / 2; ++i)
      inside += "ATTENDEE:mailto:p" + std::to_string(i) + "@x\r\n";
    const std::string end = "END:VEVENT\r\nEND:VCALENDAR\r\n";
    Mine = inside + "SUMMARY:Mine\r\n" + end;
    Theirs = inside + "LOCATION:There\r\n" + end;
    Base = std::move(inside) + end;
  }
  std::string Base, Mine, Theirs;
};

void MergeLines(benchmark::State& state) {
  const TMergeTexts texts(state.range(0));
  for (auto _ : state) {
    const auto merged = CalDAV::MergeItemTexts(texts.Base, texts.Mine, texts.Theirs, "VEVENT");
    if (!merged.Merged) state.SkipWithError("The texts did not merge.");
    benchmark::DoNotOptimize(merged.Text.data());
  }
}

// The time from Cancel on another thread to the merge's return, as a
// transfer's Cancel ends it. Each round cancels at another point of the
// merge, from its start to its end; the longest wait counts.
void MergeCancel(benchmark::State& state) {
  const TMergeTexts texts(state.range(0));
  const auto start = TClock::now();
  (void)CalDAV::MergeItemTexts(texts.Base, texts.Mine, texts.Theirs, "VEVENT");
  const auto whole = TClock::now() - start;
  double longest = 0;
  int64_t round = 0, finishedFirst = 0;
  for (auto _ : state) {
    CalDAV::TCDTransfer transfer;
    std::atomic<bool> started{false};
    TClock::time_point returned;
    std::thread merging([&] {
      try {
        (void)CalDAV::MergeItemTexts(texts.Base, texts.Mine, texts.Theirs, "VEVENT",
                                     CalDAV::TOverlapSide::None, [&](CalDAV::TMergeStep) {
                                       started = true;
                                       transfer.CheckCancelled();
                                     });
      } catch (const CalDAV::ECalDAVCancelled&) {
      }
      returned = TClock::now();
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(whole * (round++ % 10) / 10);
    const auto cancelled = TClock::now();
    transfer.Cancel();
    merging.join();
    const double seconds =
        std::max(0.0, std::chrono::duration<double>(returned - cancelled).count());
    if (returned < cancelled) ++finishedFirst;
    longest = std::max(longest, seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["cancel_ms"] = longest * 1e3;
  state.counters["finished_first"] = static_cast<double>(finishedFirst);
}

}  // namespace

void RegisterMerge() {
  benchmark::RegisterBenchmark("MergeLines", MergeLines)
      ->Arg(1'000'000)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MergeCancel", MergeCancel)
      ->Arg(1'000'000)
      ->Iterations(10)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace CalDAVBench
