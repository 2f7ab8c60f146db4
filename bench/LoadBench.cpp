// What loading the events costs, beside what no load can do without: libcurl's
// transfer of the reply and libxml2's parse of it (the floor). Beside our parse
// of the items, libical's parse of the same texts; beside a plain reply, a
// gzip-compressed one, on loopback and through a slow link; and the peak memory
// of a process that loads. Each figure comes for 1,000, 10,000 and 50,000
// events with its time per event, so that growth from the one to the other shows.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libical/ical.h>
#include <libxml/parser.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchPlan.h"
#include "CalDAV.h"
#include "CalendarGenerator.h"
#include "Gzip.h"
#include "MergeBench.h"
#include "MultistatusReplies.h"
#include "PeakMemory.h"
#include "ServedCalendar.h"
#include "SyncBench.h"

using namespace CalDAVBench;

namespace {

// The calendar the compressed and slow-link cases load.
constexpr int kMidSize = kRatioSize;
// Links of 100 and 20 Mbit/s, in bytes a second.
constexpr std::pair<const char*, long> kLinks[] = {{"100Mbit", 12'500'000}, {"20Mbit", 2'500'000}};

// The time per event, and the bytes of reply or text handled per second.
void CountWork(benchmark::State& state, int events, size_t bytes) {
  CountPerEvent(state, events);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

size_t Count(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

// The events query's reply as libcurl alone receives it: the transfer half of
// the floor. The bytes are counted and dropped, as a parser fed while they
// arrive would leave no copy of them.
size_t Fetch(const std::string& url, bool acceptCompressed) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(curl_slist_append(nullptr, "Depth: 1"),
                        "Content-Type: application/xml; charset=\"utf-8\""),
      curl_slist_free_all);
  const std::string query = EventsQuery();
  size_t received = 0;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "REPORT");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, query.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(query.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Count);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &received);
  if (acceptCompressed) curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");
  long status = 0;
  if (curl_easy_perform(curl.get()) != CURLE_OK ||
      curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 207)
    throw std::runtime_error("The reply could not be fetched from " + url);
  return received;
}

void FloorTransfer(benchmark::State& state, const TGeneratedCalendar& calendar,
                   TServedCalendar::TEncoding encoding) {
  const TServedCalendar served(calendar, encoding);
  const bool compressed = encoding == TServedCalendar::TEncoding::Gzip;
  for (auto _ : state) {
    if (Fetch(served.URL(), compressed) != calendar.Multistatus.size()) {
      state.SkipWithError("The reply arrived incomplete.");
      break;
    }
  }
  CountWork(state, static_cast<int>(calendar.Texts.size()), calendar.Multistatus.size());
}

// The parse half of the floor: a document tree of the reply, with the options
// the core reads replies with (no network, no messages).
void FloorXmlParse(benchmark::State& state, const TGeneratedCalendar& calendar) {
  const std::string& reply = calendar.Multistatus;
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
      state.SkipWithError("libxml2 did not read the reply.");
      break;
    }
    xmlFreeDoc(doc);
  }
  CountWork(state, static_cast<int>(calendar.Texts.size()), reply.size());
}

// A load from start to end: a new calendar, the request, the reply read into
// items. Freeing the items afterwards is left out.
void LoadEvents(benchmark::State& state, const TGeneratedCalendar& calendar,
                TServedCalendar::TEncoding encoding, long bytesPerSecond) {
  const TServedCalendar served(calendar, encoding, bytesPerSecond);
  const int expected = static_cast<int>(calendar.Texts.size());
  for (auto _ : state) {
    auto loaded = std::make_unique<CalDAV::TCDCalendar>();
    loaded->SetURL(served.URL());
    loaded->LoadEvents();
    state.PauseTiming();
    const int events = loaded->EventCount();
    loaded.reset();
    state.ResumeTiming();
    if (events != expected) {
      state.SkipWithError("The load left events out.");
      break;
    }
    if (encoding == TServedCalendar::TEncoding::Gzip && !served.LastQueryAcceptedGzip()) {
      state.SkipWithError(
          "Not measured: the client does not ask for compressed replies (no Accept-Encoding).");
      break;
    }
  }
  CountWork(state, expected, calendar.Multistatus.size());
  state.counters["sent_bytes"] = static_cast<double>(served.SentEventsSize());
}

// The texts as the reply hands them to the parse, and their size in all.
std::vector<std::string> DeliveredTexts(const TGeneratedCalendar& calendar, size_t& bytes) {
  std::vector<std::string> texts;
  for (const auto& text : calendar.Texts) {
    texts.push_back(CalDAVTest::AsParsed(text));
    bytes += texts.back().size();
  }
  return texts;
}

// Our parse alone: each text as the reply hands it on, made into an event the
// way a load makes it.
void ItemParse(benchmark::State& state, const TGeneratedCalendar& calendar) {
  size_t bytes = 0;
  const std::vector<std::string> texts = DeliveredTexts(calendar, bytes);
  for (const auto& text : texts) {
    CalDAV::TCDEvent event(nullptr, CalDAV::TCDItem::TEmpty{});
    event.Parse(text);
    if (event.FStart == 0 || event.FSummary.empty()) {
      state.SkipWithError("An event was read without its start or summary.");
      return;
    }
  }
  for (auto _ : state) {
    for (const auto& text : texts) {
      CalDAV::TCDEvent event(nullptr, CalDAV::TCDItem::TEmpty{});
      event.Parse(text);
      benchmark::DoNotOptimize(event.FStart);
    }
  }
  CountWork(state, static_cast<int>(texts.size()), bytes);
}

// The occurrences of a year of the calendar, as the agenda and the reminders
// ask for them: every event expanded, its series by their rules, overrides and
// exceptions, sorted by start. The events fall in 2023 to 2026: 2024 holds
// its own and the weekly series still running from 2023.
void ExpandYear(benchmark::State& state, const TGeneratedCalendar& calendar) {
  CalDAV::TCDCalendar events;
  for (const auto& text : calendar.Texts) events.AddEvent()->Parse(text);
  const CalDAV::TDateTime from = CalDAV::EncodeDate(2024, 1, 1);
  const CalDAV::TDateTime to = CalDAV::EncodeDate(2025, 1, 1);
  size_t count = 0;
  for (auto _ : state) {
    const auto occurrences = events.Occurrences(from, to);
    count = occurrences.size();
    benchmark::DoNotOptimize(occurrences.data());
  }
  state.counters["occurrences"] = static_cast<double>(count);
}

// libical's parse of the same texts into its component trees.
void LibicalParse(benchmark::State& state, const TGeneratedCalendar& calendar) {
  size_t bytes = 0;
  const std::vector<std::string> texts = DeliveredTexts(calendar, bytes);
  for (const auto& text : texts) {
    icalcomponent* component = icalparser_parse_string(text.c_str());
    const bool read = component && icalcomponent_count_errors(component) == 0;
    icalcomponent_free(component);
    if (!read) {
      state.SkipWithError("libical found errors in a text.");
      return;
    }
  }
  for (auto _ : state) {
    for (const auto& text : texts) {
      icalcomponent* component = icalparser_parse_string(text.c_str());
      benchmark::DoNotOptimize(component);
      icalcomponent_free(component);
    }
  }
  CountWork(state, static_cast<int>(texts.size()), bytes);
}

// What compressing the reply costs a server, at zlib's default level.
void GzipReply(benchmark::State& state, const TGeneratedCalendar& calendar) {
  for (auto _ : state) benchmark::DoNotOptimize(CalDAVTest::Gzipped(calendar.Multistatus).size());
  CountWork(state, static_cast<int>(calendar.Texts.size()), calendar.Multistatus.size());
}

// Peak memory of a process that loads the calendar, above that of one that
// loads an empty calendar, against the size of the reply.
void PeakMemory(benchmark::State& state, const TGeneratedCalendar& calendar,
                const TGeneratedCalendar& empty) {
  const TServedCalendar served(calendar), servedEmpty(empty);
  TChildLoad full, none;
  for (auto _ : state) {
    none = LoadInChild(CALDAV_LOAD_ONCE, servedEmpty.URL());
    full = LoadInChild(CALDAV_LOAD_ONCE, served.URL());
  }
  if (full.Events != static_cast<int>(calendar.Texts.size())) {
    state.SkipWithError("The load left events out.");
    return;
  }
  const double above = static_cast<double>(full.PeakKiB - none.PeakKiB) * 1024;
  state.counters["peak_MiB"] = static_cast<double>(full.PeakKiB) / 1024;
  state.counters["empty_MiB"] = static_cast<double>(none.PeakKiB) / 1024;
  state.counters["reply_MiB"] = static_cast<double>(calendar.Multistatus.size()) / (1 << 20);
  state.counters["memory_per_reply"] = above / static_cast<double>(calendar.Multistatus.size());
}

void RegisterAll(TCalendars& calendars) {
  using TEncoding = TServedCalendar::TEncoding;
  RegisterPerSize(calendars, "FloorTransfer",
                  [](benchmark::State& state, const TGeneratedCalendar& calendar) {
                    FloorTransfer(state, calendar, TEncoding::Identity);
                  });
  RegisterPerSize(calendars, "FloorXmlParse", FloorXmlParse);
  RegisterPerSize(calendars, "LoadEvents",
                  [](benchmark::State& state, const TGeneratedCalendar& calendar) {
                    LoadEvents(state, calendar, TEncoding::Identity, 0);
                  });
  RegisterPerSize(calendars, "ItemParse", ItemParse);
  RegisterPerSize(calendars, "LibicalParse", LibicalParse);
  Register(calendars, "ExpandYear", kMidSize, ExpandYear)->Unit(benchmark::kMillisecond);
  Repeated(Register(calendars, "FloorTransferGzip", kMidSize,
                    [](benchmark::State& state, const TGeneratedCalendar& calendar) {
                      FloorTransfer(state, calendar, TEncoding::Gzip);
                    })
               ->MinTime(1.0));
  Repeated(Register(calendars, "LoadEventsGzip", kMidSize,
                    [](benchmark::State& state, const TGeneratedCalendar& calendar) {
                      LoadEvents(state, calendar, TEncoding::Gzip, 0);
                    })
               ->MinTime(1.0));
  for (const auto& [link, rate] : kLinks)
    for (const auto& [suffix, encoding] :
         {std::pair{"", TEncoding::Identity}, std::pair{"Gzip", TEncoding::Gzip}})
      Register(calendars, (std::string("LoadEvents") + link + suffix).c_str(), kMidSize,
               [encoding = encoding, rate = rate](benchmark::State& state,
                                                  const TGeneratedCalendar& calendar) {
                 LoadEvents(state, calendar, encoding, rate);
               })
          ->Iterations(2);
  Register(calendars, "GzipReply", kMidSize, GzipReply);
  RegisterSync(calendars);
  RegisterMerge();
  for (const int count : kSizes)
    Register(calendars, "PeakMemory", count,
             [&calendars](benchmark::State& state, const TGeneratedCalendar& calendar) {
               PeakMemory(state, calendar, calendars.Of(0));
             })
        ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int status = RunBenchmarks(argc, argv, RegisterAll);
  curl_global_cleanup();
  return status;
}
