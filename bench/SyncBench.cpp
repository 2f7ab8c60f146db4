#include "SyncBench.h"

#include <filesystem>
#include <memory>
#include <string>

#include "BenchPlan.h"
#include "CalDAV.h"
#include "FakeCollection.h"
#include "ServerProcess.h"

namespace CalDAVBench {

namespace {

// A collection offering sync-collection that holds the calendar's events,
// and a calendar with its copy in a folder of its own, synced once.
struct TSynced {
  explicit TSynced(const TGeneratedCalendar& calendar) : Server(Fake.Responder()) {
    for (size_t i = 0; i < calendar.Texts.size(); ++i)
      Fake.Put("event-" + std::to_string(i) + ".ics", calendar.Texts[i]);
    Folder = (Temp.Path() / "copy").string();
    Calendar = Open();
    Calendar->Sync();
  }
  std::unique_ptr<CalDAV::TCDCalendar> Open() const {
    auto calendar = std::make_unique<CalDAV::TCDCalendar>();
    calendar->SetURL(Server.URL("/cal/"));
    calendar->SetCacheFolder(Folder);
    return calendar;
  }
  // The bytes of every request and reply so far.
  size_t Traffic() const {
    size_t bytes = Fake.SentBytes();
    for (const auto& request : Server.Requests()) bytes += request.Raw.size();
    return bytes;
  }

  CalDAVTest::TFakeCollection Fake;
  CalDAVTest::TScriptedServer Server;
  CalDAVTest::TTempFolder Temp;
  std::string Folder;
  std::unique_ptr<CalDAV::TCDCalendar> Calendar;
};

// Requests and kilobytes of a refresh with nothing changed, and requests of
// one with one event changed and one removed.
void SyncFigures(benchmark::State& state, const TGeneratedCalendar& calendar) {
  TSynced synced(calendar);
  CalDAV::TCDSyncResult unchanged, changed;
  double kB = 0;
  for (auto _ : state) {
    const size_t before = synced.Traffic();
    unchanged = synced.Calendar->Sync();
    kB = static_cast<double>(synced.Traffic() - before) / 1024;
    state.PauseTiming();
    synced.Fake.Put("event-1.ics", calendar.Texts[2]);
    synced.Fake.Remove("event-3.ics");
    state.ResumeTiming();
    changed = synced.Calendar->Sync();
  }
  if (changed.Fetched != 1 || changed.Removed != 1)
    state.SkipWithError("The refresh did not find the change and the removal.");
  state.counters["sync_unchanged_requests"] = unchanged.Requests;
  state.counters["sync_unchanged_kB"] = kB;
  state.counters["sync_one_change_requests"] = changed.Requests;
}

// Opening the copy into the lists, without a request.
void CachedOpen(benchmark::State& state, const TGeneratedCalendar& calendar) {
  TSynced synced(calendar);
  for (auto _ : state) {
    auto opened = synced.Open();
    if (!opened->LoadCached() ||
        opened->EventCount() != static_cast<int32_t>(calendar.Texts.size())) {
      state.SkipWithError("The copy did not open whole.");
      break;
    }
    state.PauseTiming();
    opened.reset();
    state.ResumeTiming();
  }
  CountPerEvent(state, static_cast<int>(calendar.Texts.size()));
}

}  // namespace

void RegisterSync(TCalendars& calendars) {
  Register(calendars, "SyncFigures", kRatioSize, SyncFigures)->Iterations(1);
  Repeated(Register(calendars, "CachedOpen", kRatioSize, CachedOpen));
}

}  // namespace CalDAVBench
