// Moves every recurring event of folders of .ics files by one and by three
// days through the event's setters, and checks with libical's recurrence
// iterator, which shares no code with ours, that the moved series has exactly
// the occurrences of the original moved by as much: its rule, its EXDATE and
// RDATE values and the RECURRENCE-ID of its overrides all moved together.
// A series the setters refuse to move counts as refused, with the sentence.
// Prints one line for each series that differs and the counts at the end;
// exits with 1 when one differs.
#include "CalDAV.h"

#include <libical/ical.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace CalDAV;

namespace {

// Occurrences past this many, or after this many years, are not compared.
constexpr int kMostOccurrences = 2000;
constexpr int kYears = 30;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using TComponent = std::unique_ptr<icalcomponent, TComponentDeleter>;

// The frame a time is written in: "DATE", "UTC", "FLOATING" or the TZID.
std::string FrameOf(icalproperty* property, const icaltimetype& t) {
  if (t.is_date) return "DATE";
  if (icaltime_is_utc(t)) return "UTC";
  icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  return tzid ? icalparameter_get_tzid(tzid) : "FLOATING";
}

// Wall-clock seconds of a time in its own frame.
long long WallClock(icaltimetype t) {
  t.zone = nullptr;
  return static_cast<long long>(icaltime_as_timet(t));
}

// One series as libical reads it: the occurrences in the start's frame
// (wall-clock seconds), and the overrides' RECURRENCE-IDs in that frame.
struct TExpansion {
  bool read = false;
  long long start = 0;
  std::set<long long> occurrences;
  std::vector<long long> overrides;
  int valuesInOtherFrames = 0;  // EXDATE, RDATE, RECURRENCE-ID values not compared
};

TExpansion Expand(const std::string& text, long long until) {
  TExpansion result;
  TComponent calendar(icalparser_parse_string(text.c_str()));
  if (!calendar) return result;
  icalcomponent* root = calendar.get();
  icalcomponent* master = icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT
                              ? root
                              : icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
  if (!master) return result;
  icalproperty* startProp = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
  icalproperty* ruleProp = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
  if (!startProp || !ruleProp) return result;
  icaltimetype start = icalproperty_get_dtstart(startProp);
  const std::string frame = FrameOf(startProp, start);
  start.zone = nullptr;
  result.start = WallClock(start);
  const icalrecurrencetype rule = icalproperty_get_rrule(ruleProp);
  icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
  if (!it) return result;
  for (int n = 0; n < kMostOccurrences; ++n) {
    const icaltimetype next = icalrecur_iterator_next(it);
    if (icaltime_is_null_time(next)) break;
    const long long at = WallClock(next);
    if (at > until) break;
    result.occurrences.insert(at);
  }
  icalrecur_iterator_free(it);
  // Values in the start's frame only: converting the others would bring the
  // zone data of both libraries into the comparison.
  const auto inFrame = [&](icalproperty* property, const icaltimetype& t, long long& at) {
    if (FrameOf(property, t) != frame) {
      ++result.valuesInOtherFrames;
      return false;
    }
    at = WallClock(t);
    return true;
  };
  long long at = 0;
  for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
    if (inFrame(p, icalproperty_get_exdate(p), at)) result.occurrences.erase(at);
  for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
    const icaltimetype t = icaltime_is_null_time(value.time) ? value.period.start : value.time;
    if (inFrame(p, t, at) && at <= until) result.occurrences.insert(at);
  }
  const char* uid = icalcomponent_get_uid(master);
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
    icalproperty* id = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    const char* otherUid = icalcomponent_get_uid(c);
    if (c == master || !id || !uid || !otherUid || std::string(uid) != otherUid) continue;
    if (inFrame(id, icalproperty_get_recurrenceid(id), at)) result.overrides.push_back(at);
  }
  result.read = true;
  return result;
}

struct TTally {
  int files = 0, series = 0, moves = 0, agreeing = 0, refused = 0, differing = 0, unreadable = 0,
      otherFrames = 0;
  std::map<std::string, int> refusals;
};

// The moved series against the original moved by `shift` seconds.
std::string Compare(const TExpansion& before, const TExpansion& after, long long shift,
                    long long until) {
  std::set<long long> expected;
  for (long long at : before.occurrences)
    if (at + shift <= until) expected.insert(at + shift);
  std::set<long long> got;
  for (long long at : after.occurrences)
    if (at <= until) got.insert(at);
  if (expected != got) {
    int missing = 0, extra = 0;
    for (long long at : expected) missing += !got.count(at);
    for (long long at : got) extra += !expected.count(at);
    return std::to_string(missing) + " occurrences missing, " + std::to_string(extra) + " extra";
  }
  for (size_t i = 0; i < before.overrides.size() && i < after.overrides.size(); ++i) {
    const bool was = before.occurrences.count(before.overrides[i]) > 0;
    const bool is = after.occurrences.count(after.overrides[i]) > 0;
    if (was != is) return "an override no longer names its occurrence";
  }
  return {};
}

void Check(const fs::path& path, TTally& tally) {
  const std::string text = ReadFile(path);
  TCDEvent event(nullptr);
  try {
    event.Parse(text);
  } catch (const std::exception&) {
    return;
  }
  if (event.FRRule.empty() || event.FStart == 0) return;
  ++tally.series;
  const long long horizon = 365LL * 86400 * kYears;
  const TExpansion before = Expand(event.GetText(), LLONG_MAX);
  if (!before.read) {
    ++tally.unreadable;
    return;
  }
  tally.otherFrames += before.valuesInOtherFrames;
  for (int days : {1, 3}) {
    ++tally.moves;
    TCDEvent moved(nullptr);
    moved.Parse(text);
    try {
      moved.SetStart(moved.FStart + days);
    } catch (const ECalDAVSeriesMove& refusal) {
      ++tally.refused;
      // The reason alone: the sentence around it is the same for all.
      const std::string sentence = refusal.what();
      const size_t from = sentence.find(": ") + 2;
      ++tally.refusals[sentence.substr(from, sentence.find(". Keep") - from)];
      continue;
    } catch (const std::exception& e) {
      ++tally.differing;
      std::cout << "FAIL +" << days << ' ' << path.string() << ": " << e.what() << '\n';
      continue;
    }
    const long long until = before.start + horizon;
    const TExpansion after = Expand(moved.GetText(), LLONG_MAX);
    if (!after.read) {
      ++tally.differing;
      std::cout << "DIFF +" << days << ' ' << path.string() << ": libical cannot read it\n";
      continue;
    }
    const long long shift = after.start - before.start;
    std::string problem = Compare(before, after, shift, until + shift);
    if (problem.empty() && (shift < days * 86400LL - 3600 || shift > days * 86400LL + 3600))
      problem = "the start moved by " + std::to_string(shift) + " seconds";
    if (problem.empty()) {
      ++tally.agreeing;
    } else {
      ++tally.differing;
      std::cout << "DIFF +" << days << ' ' << path.string() << " (" << event.FRRule
                << "): " << problem << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: caldav-series-move-check FOLDER...\n";
    return 2;
  }
  TTally tally;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
      if (!entry.is_regular_file() || entry.path().extension() != ".ics") continue;
      ++tally.files;
      Check(entry.path(), tally);
    }
  }
  std::cout << tally.files << " files, " << tally.series << " recurring events, " << tally.moves
            << " moves: " << tally.agreeing << " agree, " << tally.refused << " refused, "
            << tally.differing << " differ; " << tally.unreadable << " series libical cannot read; "
            << tally.otherFrames
            << " exception values in another frame than the start, not compared\n";
  for (const auto& [reason, count] : tally.refusals)
    std::cout << "  refused " << count << "x: " << reason << '\n';
  return tally.differing > 0 ? 1 : 0;
}
