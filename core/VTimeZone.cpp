// Reading a VTIMEZONE block into a zone: the onsets of its observances, their
// RDATE lists and their yearly RRULEs become the zone's changes of offset, and
// the rules that never end become its yearly rules.
#include "VTimeZone.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ContentLine.h"
#include "Failures.h"
#include "LineView.h"
#include "Recurrence.h"

namespace CalDAV {

namespace {

// A resource is untrusted input: its rules are spelled out only this far.
constexpr size_t kMaxChanges = 5000;
// Rules that never end and have no weekday-of-month form are spelled out up to this year.
constexpr int kLastSpelledOutYear = 2200;

// One STANDARD or DAYLIGHT block.
struct Observance {
  bool daylight = false;
  int32_t offsetFrom = 0, offsetTo = 0;
  TDateTime onset = 0;                 // wall-clock time in offsetFrom
  std::vector<TDateTime> onsetsInUTC;  // from RDATE
  std::optional<TRecurrenceRule> rule;
};

struct Change {
  TDateTime utc;
  int32_t from, to;
};

TDateTime AddMinutes(TDateTime t, int32_t minutes) {
  return (t * 1440 + minutes) / 1440;
}

int YearOf(TDateTime t) {
  int year, month, day;
  DecodeDate(t, year, month, day);
  return year;
}

// A UTC offset, "+HHMM" or "-HHMMSS" (RFC 5545 3.3.14), in whole minutes.
bool ReadUTCOffset(const std::string& text, int32_t& minutes) {
  if ((text.size() != 5 && text.size() != 7) || (text[0] != '+' && text[0] != '-')) return false;
  int pieces[3] = {0, 0, 0};
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    pieces[(i - 1) / 2] = pieces[(i - 1) / 2] * 10 + (text[i] - '0');
  }
  if (pieces[1] > 59 || pieces[2] > 59) return false;
  const int seconds = (pieces[0] * 60 + pieces[1]) * 60 + pieces[2];
  minutes = static_cast<int32_t>(std::lround(seconds / 60.0)) * (text[0] == '-' ? -1 : 1);
  return true;
}

// The dates of an RDATE value; a PERIOD counts from its start.
std::vector<std::string> DateList(const std::string& value) {
  std::vector<std::string> dates;
  for (size_t at = 0; at < value.size();) {
    const size_t comma = std::min(value.find(',', at), value.size());
    const std::string date = value.substr(at, comma - at);
    if (!date.empty()) dates.push_back(date.substr(0, date.find('/')));
    at = comma + 1;
  }
  return dates;
}

// The UTC instant of a value written in an observance: a wall-clock time in
// the offset before it, or a UTC time.
TDateTime OnsetInUTC(const std::string& value, int32_t offsetFrom) {
  const TDateTime t = WrittenDateTime(value);
  return IsUTCValue(value) ? t : AddMinutes(t, -offsetFrom);
}

// Reads the observance whose BEGIN line is lines[begin]; false when it lacks
// TZOFFSETTO or DTSTART. Returns the index of its END line in `end`.
bool ReadObservance(const TLineList& lines, int32_t begin, int32_t limit, Observance& o,
                    int32_t& end) {
  bool hasFrom = false, hasTo = false, hasStart = false, startInUTC = false;
  std::vector<std::string> dates;
  int32_t depth = 0;
  for (end = begin + 1; end < limit; ++end) {
    const std::string line(lines.View(end));
    const std::string name = PropName(line);
    if (name == "BEGIN") ++depth;
    if (name == "END" && depth-- == 0) break;
    if (depth > 0 || name == "END") continue;
    if (name == "TZOFFSETFROM") {
      hasFrom = ReadUTCOffset(DateValueText(line), o.offsetFrom);
    } else if (name == "TZOFFSETTO") {
      hasTo = ReadUTCOffset(DateValueText(line), o.offsetTo);
    } else if (name == "DTSTART") {
      const std::string value = DateValueText(line);
      o.onset = WrittenDateTime(value);
      startInUTC = IsUTCValue(value);
      hasStart = true;
    } else if (name == "RDATE") {
      for (const std::string& date : DateList(DateValueText(line))) dates.push_back(date);
    } else if (name == "RRULE") {
      TRecurrenceRule rule;
      if (ParseRecurrenceRule(DateValueText(line), rule)) o.rule = rule;
    }
  }
  if (!hasTo || !hasStart) return false;
  if (!hasFrom) o.offsetFrom = o.offsetTo;
  if (startInUTC) o.onset = AddMinutes(o.onset, o.offsetFrom);
  for (const std::string& date : dates) o.onsetsInUTC.push_back(OnsetInUTC(date, o.offsetFrom));
  return true;
}

bool NeverEnds(const Observance& o) {
  return o.rule && o.rule->Freq == "YEARLY" && o.rule->Count == 0 && o.rule->Until.empty();
}

// The wall-clock times of a yearly rule's occurrences in `year`, in order:
// in the months of BYMONTH (else the onset's month), on the days of BYDAY and
// BYMONTHDAY (else the onset's day), at the onset's time of day.
std::vector<TDateTime> YearOccurrences(const TRecurrenceRule& rule, TDateTime onset, int year) {
  int onsetYear, onsetMonth, onsetDay;
  DecodeDate(onset, onsetYear, onsetMonth, onsetDay);
  const TDateTime timeOfDay = onset - std::floor(onset);
  const std::vector<int> months =
      rule.ByMonth.empty() ? std::vector<int>{onsetMonth} : rule.ByMonth;
  std::vector<TDateTime> result;
  for (const int month : months) {
    const int last = DaysInMonth(year, month);
    const TDateTime first = EncodeDate(year, month, 1);
    const auto dayOfMonth = [last](int day) { return day > 0 ? day : last + 1 + day; };
    const auto onMonthDay = [&](int day) {
      return rule.ByMonthDay.empty() ||
             std::any_of(rule.ByMonthDay.begin(), rule.ByMonthDay.end(),
                         [&](int wanted) { return dayOfMonth(wanted) == day; });
    };
    std::vector<int> days;
    for (const TRecurrenceRule::TWeekday& weekday : rule.ByDay) {
      const int firstOfKind = 1 + (weekday.Day - (DayOfWeek(first) - 1) + 7) % 7;
      const int kinds = (last - firstOfKind) / 7 + 1;
      const int only = weekday.Ordinal > 0 ? weekday.Ordinal : kinds + 1 + weekday.Ordinal;
      for (int n = 1; n <= kinds; ++n) {
        const int day = firstOfKind + 7 * (n - 1);
        if ((weekday.Ordinal == 0 || n == only) && onMonthDay(day)) days.push_back(day);
      }
    }
    if (rule.ByDay.empty() && !rule.ByMonthDay.empty()) {
      for (const int wanted : rule.ByMonthDay) days.push_back(dayOfMonth(wanted));
    } else if (rule.ByDay.empty()) {
      days.push_back(onsetDay);
    }
    for (const int day : days)
      if (day >= 1 && day <= last) result.push_back(first + (day - 1) + timeOfDay);
  }
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

// Adds the changes of an observance's yearly rule after its onset, up to the
// end of `lastYear`, as far as UNTIL and COUNT let it run.
void SpellOut(const Observance& o, int lastYear, std::vector<Change>& changes) {
  const TRecurrenceRule& rule = *o.rule;
  if (rule.Freq != "YEARLY") return;
  const bool hasUntil = !rule.Until.empty();
  const bool untilInUTC = IsUTCValue(rule.Until);
  const TDateTime until = hasUntil ? WrittenDateTime(rule.Until) : 0;
  const bool untilIsDate = hasUntil && rule.Until.find('T') == std::string::npos;
  int32_t count = 1;  // the onset is the first occurrence
  for (int year = YearOf(o.onset); year <= lastYear; year += rule.Interval) {
    for (const TDateTime wallClock : YearOccurrences(rule, o.onset, year)) {
      if (wallClock <= o.onset) continue;
      const TDateTime utc = AddMinutes(wallClock, -o.offsetFrom);
      const bool passed = untilIsDate  ? std::floor(wallClock) > until
                          : untilInUTC ? utc > until
                                       : wallClock > until;
      if ((hasUntil && passed) || (rule.Count != 0 && count >= rule.Count)) return;
      if (changes.size() >= kMaxChanges) return;
      changes.push_back({utc, o.offsetFrom, o.offsetTo});
      ++count;
    }
  }
}

// The weekday-of-month form of a rule that never ends: one month, one weekday
// and its occurrence (first to fourth, or the last), written as BYDAY=2SU or
// as BYDAY=SU with the seven days of one week of the month in BYMONTHDAY.
std::optional<TSystemTime> WeekdayOfMonth(const Observance& o) {
  const TRecurrenceRule& rule = *o.rule;
  if (rule.Interval != 1 || rule.ByMonth.size() != 1 || rule.ByDay.size() != 1 ||
      !rule.OtherParts.empty()) {
    return std::nullopt;
  }
  int occurrence = rule.ByDay.front().Ordinal;
  if (!rule.ByMonthDay.empty()) {
    std::vector<int> days = rule.ByMonthDay;
    std::sort(days.begin(), days.end());
    const bool week = occurrence == 0 && days.size() == 7 && days.back() - days.front() == 6 &&
                      std::adjacent_find(days.begin(), days.end(),
                                         [](int a, int b) { return b != a + 1; }) == days.end();
    if (!week) return std::nullopt;
    occurrence = days.front() == -7 ? -1 : days.front() % 7 == 1 ? days.front() / 7 + 1 : 0;
  }
  if (occurrence == -1) occurrence = 5;
  if (occurrence < 1 || occurrence > 5 || (occurrence == 5 && rule.ByDay.front().Ordinal > 0))
    return std::nullopt;
  TSystemTime date;
  date.wMonth = static_cast<uint16_t>(rule.ByMonth.front());
  date.wDayOfWeek = static_cast<uint16_t>(rule.ByDay.front().Day);
  date.wDay = static_cast<uint16_t>(occurrence);
  int hour, minute, second, msec;
  DecodeTime(o.onset, hour, minute, second, msec);
  date.wHour = static_cast<uint16_t>(hour);
  date.wMinute = static_cast<uint16_t>(minute);
  date.wSecond = static_cast<uint16_t>(second);
  return date;
}

// The yearly rules of the observances that never end: one offset, or two
// offsets that change by weekday-of-month rules. None for any other set.
std::optional<TTimeZoneInformation> YearlyRules(std::vector<const Observance*> open) {
  if (open.empty()) return std::nullopt;
  TTimeZoneInformation rules;
  rules.Bias = -open.front()->offsetTo;
  if (std::all_of(open.begin(), open.end(),
                  [&](const Observance* o) { return o->offsetTo == open.front()->offsetTo; })) {
    return rules;
  }
  if (open.size() != 2) return std::nullopt;
  // The standard one first; of two of a kind, the one with the smaller offset.
  if (open[0]->daylight != open[1]->daylight ? open[0]->daylight
                                             : open[0]->offsetTo > open[1]->offsetTo) {
    std::swap(open[0], open[1]);
  }
  const auto standard = WeekdayOfMonth(*open[0]), daylight = WeekdayOfMonth(*open[1]);
  if (!standard || !daylight) return std::nullopt;
  rules.Bias = -open[0]->offsetTo;
  rules.DaylightBias = open[0]->offsetTo - open[1]->offsetTo;
  rules.StandardDate = *standard;
  rules.DaylightDate = *daylight;
  return rules;
}

TZonePtr ZoneOf(const std::vector<Observance>& observances) {
  // The onsets, the RDATE lists and the rules that end are spelled out in full.
  std::vector<Change> changes;
  std::vector<const Observance*> open;
  for (const Observance& o : observances) {
    changes.push_back({AddMinutes(o.onset, -o.offsetFrom), o.offsetFrom, o.offsetTo});
    for (const TDateTime utc : o.onsetsInUTC) changes.push_back({utc, o.offsetFrom, o.offsetTo});
    if (NeverEnds(o))
      open.push_back(&o);
    else if (o.rule)
      SpellOut(o, 9999, changes);
  }
  int lastYear = 1;
  for (const Change& change : changes) lastYear = std::max(lastYear, YearOf(change.utc));
  // The rules that never end are spelled out as long as other changes come,
  // and further only when they have no yearly form.
  const std::optional<TTimeZoneInformation> rules = YearlyRules(open);
  for (const Observance* o : open)
    SpellOut(*o, rules ? lastYear : std::max(lastYear, kLastSpelledOutYear), changes);

  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.utc < b.utc; });
  std::vector<TZoneTransition> transitions;
  transitions.reserve(changes.size());
  int32_t offset = changes.front().from;
  for (const Change& change : changes) {
    transitions.push_back({change.utc, offset, change.to});
    offset = change.to;
  }
  return std::make_shared<const TTimeZone>(changes.front().from, std::move(transitions), rules);
}

}  // namespace

TZonePtr ReadVTimeZone(const TLineList& lines, int32_t begin, int32_t end) {
  std::vector<Observance> observances;
  try {
    for (int32_t i = begin + 1; i < end; ++i) {
      if (InPlace::PropName(lines.View(i)) != "BEGIN") continue;
      const std::u16string kind = PropValue(std::string(lines.View(i)));
      Observance o;
      o.daylight = kind == u"DAYLIGHT";
      int32_t blockEnd = i;
      if (ReadObservance(lines, i, end, o, blockEnd) && (o.daylight || kind == u"STANDARD"))
        observances.push_back(std::move(o));
      i = blockEnd;
    }
    return observances.empty() ? nullptr : ZoneOf(observances);
  } catch (const EConvertError&) {
    // A block whose dates do not read defines no zone: its values read as local time.
    return nullptr;
  }
}

}  // namespace CalDAV
