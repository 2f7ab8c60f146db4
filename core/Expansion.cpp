// Expanding an event into its occurrences: the dates of the series in the
// zone DTSTART is written in, so that a weekly 09:00 stays at 09:00 across a
// change of daylight saving time, then the resource's overrides in their place.
#include "Expansion.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "ContentLine.h"
#include "Event.h"
#include "Failures.h"
#include "LineView.h"
#include "RuleDates.h"
#include "SeriesFrame.h"

namespace CalDAV {

namespace {

// A component that overrides the occurrence its RECURRENCE-ID names.
struct TOverride {
  // The line index of the override's BEGIN, handed on as the occurrence's Override.
  int32_t Begin = -1;
  // The RECURRENCE-ID read as wall-clock time in the series' frame; a date naming an occurrence of
  // a timed series becomes that day at the series' time of day.
  TDateTime OriginalWall = 0;
  // The frame's key of OriginalWall, the same key Generate gives the series' own date, so an
  // override finds the occurrence it replaces by key alone.
  int64_t Key = 0;
  TDateTime Start = 0, End = 0;  // local time
  bool AllDay = false, ThisAndFuture = false, HasSummary = false;
  std::u16string Summary;
};

// The series of one event, read from its resource.
class TSeries {
 public:
  // Only the first DTSTART among the main component's children counts, while every RRULE, RDATE
  // and EXDATE line is gathered. Without a start the constructor throws EConvertError, which
  // ExpandEvent catches to show the single event instead.
  explicit TSeries(const TCDEvent& event) : FEvent(event) {
    const TLineList& lines = event.FLines;
    ForEachChild(lines, event.FCompIndex, [&](int32_t index, const std::string& name) {
      if (name == "DTSTART" && FStartLine.empty()) FStartLine = lines[index];
      if (name == "RRULE") FRules.push_back(PropValueUTF8(lines[index]));
      if (name == "RDATE") FDates.push_back(lines[index]);
      if (name == "EXDATE") FExcluded.push_back(lines[index]);
    });
    if (FStartLine.empty()) throw EConvertError("The event has no start.");
    FFrame = FrameOf(FStartLine, event.Zones());
    const double length = event.EndTime() - event.FStart;
    FLength = length > 0 ? length : 0;
    // A timed length is measured in UTC: an event from 01:00 to 04:00 local on a night the clocks
    // go forward one hour lasts 2/24 days, not 3/24. A negative or zero length stays 0.
    if (!FFrame.Date && length > 0)
      FLength = LocalToUTC(event.EndTime()) - LocalToUTC(event.FStart);
    ReadExclusions();
    ReadOverrides();
  }

  std::vector<TSeriesOccurrence> Expand(TDateTime from, TDateTime to) const;

 private:
  void ReadExclusions();
  void ReadOverrides();
  // Adds the series' own dates in [wallFrom, wallTo] to FCandidates.
  void Generate(TDateTime wallFrom, TDateTime wallTo, std::map<int64_t, TDateTime>& starts,
                std::map<int64_t, TDateTime>& periodEnds) const;
  // An EXDATE value that reads as a whole day removes a timed series' occurrence on that day,
  // matched by the millisecond count of its midnight; the day set is consulted only when the
  // series itself is not date-valued.
  bool Excluded(int64_t key, TDateTime wall) const {
    return FExcludedKeys.count(key) > 0 ||
           (!FFrame.Date && FExcludedDays.count(Ms(std::floor(wall))) > 0);
  }
  // The end of an occurrence starting at wall-clock `wall` that lasts `length`.
  TDateTime EndOf(TDateTime wall, double length) const {
    // A date occurrence adds the length to its wall value; a timed one goes to UTC through the
    // frame's zone, adds the exact length and comes back to local time, so a one-hour occurrence
    // ends one real hour later even across a change of daylight saving time.
    return FFrame.Date ? wall + length : UTCToLocal(FFrame.Zone->ToUTC(wall) + length);
  }

  const TCDEvent& FEvent;
  std::string FStartLine;
  std::vector<std::string> FRules, FDates, FExcluded;
  TFrame FFrame;
  double FLength = 0;  // days; exact (UTC) for date-times
  std::set<int64_t> FExcludedKeys, FExcludedDays;
  std::vector<TOverride> FOverrides;  // sorted by Key
};

// Each value on each EXDATE line is read in the series' frame; a whole-day value goes into the day
// set, any other into the key set.
void TSeries::ReadExclusions() {
  for (const std::string& line : FExcluded) {
    ForEachValue(line, [&](const std::string& value) {
      try {
        bool wholeDay = false;
        const TDateTime wall = FFrame.WallOf(line, value, wholeDay);
        if (wholeDay)
          FExcludedDays.insert(Ms(wall));
        else
          FExcludedKeys.insert(FFrame.Key(wall));
      } catch (const EConvertError&) {
        // A value that does not read excludes nothing.
      }
    });
  }
}

// Every BEGIN line of the resource is visited; blocks other than VCALENDAR, and the main component
// itself, are skipped in one step by jumping to their END, so their inner components are never
// taken for overrides.
void TSeries::ReadOverrides() {
  const TLineList& lines = FEvent.FLines;
  for (int32_t begin = 0; begin < lines.Count(); ++begin) {
    const std::string_view view = lines.View(begin);
    // The first-character test skips most lines without extracting a property name; both cases are
    // accepted because names may be written in lowercase.
    if (view.empty() || (view[0] != 'B' && view[0] != 'b') || InPlace::PropName(view) != "BEGIN")
      continue;
    const int32_t end = BlockEndIndex(lines, begin);
    if (begin == FEvent.FCompIndex || PropValueUTF8(lines[begin]) != "VEVENT") {
      // VCALENDAR is not skipped, so the loop continues into its children, where sibling VEVENTs
      // stand.
      if (PropValueUTF8(lines[begin]) != "VCALENDAR") begin = end;
      continue;
    }
    TOverride item;
    item.Begin = begin;
    std::string uid, idLine, startLine, endLine, durationLine;
    ForEachChild(lines, begin, [&](int32_t index, const std::string& name) {
      if (name == "UID") uid = PropValueUTF8(lines[index]);
      if (name == "RECURRENCE-ID") idLine = lines[index];
      if (name == "DTSTART") startLine = lines[index];
      if (name == "DTEND") endLine = lines[index];
      if (name == "DURATION") durationLine = lines[index];
      if (name == "SUMMARY") {
        item.HasSummary = true;
        item.Summary = PropValue(lines[index]);
      }
    });
    // Moving past the END line first means a rejected or unreadable VEVENT is still skipped whole.
    begin = end;
    if (uid != FEvent.FUID || idLine.empty()) continue;
    try {
      bool wholeDay = false;
      item.OriginalWall = FFrame.WallOf(idLine, DateValueText(idLine), wholeDay);
      // A date naming an occurrence of a timed series: the one on that day,
      // at the series' time of day.
      if (wholeDay && !FFrame.Date)
        item.OriginalWall =
            std::floor(item.OriginalWall) + (FFrame.WallStart - std::floor(FFrame.WallStart));
      item.Key = FFrame.Key(item.OriginalWall);
      item.ThisAndFuture = ParamIs(idLine, "RANGE", "THISANDFUTURE");
      const TResourceZones& zones = FEvent.Zones();
      // An override without DTSTART keeps the series' form and its original time.
      item.AllDay =
          startLine.empty() ? FFrame.Date : IsDateLine(startLine, DateValueText(startLine));
      item.Start =
          startLine.empty() ? FFrame.ToLocal(item.OriginalWall) : zones.LineDateTime(startLine);
      if (!endLine.empty())
        item.End = zones.LineDateTime(endLine);
      else if (!durationLine.empty())
        item.End = item.Start + PropDateTime(durationLine);
      else
        item.End = item.AllDay ? item.Start + std::max(1.0, FLength)
                               : UTCToLocal(LocalToUTC(item.Start) + FLength);
      // An end before the start is raised to the start, so the override never has negative length.
      item.End = std::max(item.End, item.Start);
    } catch (const EConvertError&) {
      continue;  // an override whose dates do not read overrides nothing
    }
    FOverrides.push_back(std::move(item));
  }
  // The sort is stable, so overrides with equal keys keep their resource order for the pass below.
  std::stable_sort(FOverrides.begin(), FOverrides.end(),
                   [](const TOverride& a, const TOverride& b) { return a.Key < b.Key; });
  // Two overrides of one occurrence: the later in the resource stands.
  std::vector<TOverride> kept;
  // Keys 5, 5, 7 from components A, B, C in that order keep B and C.
  for (TOverride& item : FOverrides) {
    if (!kept.empty() && kept.back().Key == item.Key)
      kept.back() = std::move(item);
    else
      kept.push_back(std::move(item));
  }
  FOverrides = std::move(kept);
}

// The map is keyed by the frame's key and filled with emplace, so a date given by both an RRULE
// and an RDATE yields one occurrence, the first one added.
void TSeries::Generate(TDateTime wallFrom, TDateTime wallTo, std::map<int64_t, TDateTime>& starts,
                       std::map<int64_t, TDateTime>& periodEnds) const {
  const auto add = [&](TDateTime wall) {
    if (wall >= wallFrom && wall <= wallTo) starts.emplace(FFrame.Key(wall), wall);
  };
  // Without an RRULE the start itself is a date of the series; RDATE values may add more.
  if (FRules.empty()) add(FFrame.WallStart);
  for (const std::string& rule : FRules) {
    WalkRule(rule, FFrame.WallStart, FFrame.Date, FFrame.Zone, wallFrom, [&](TDateTime wall) {
      if (wall > wallTo) return false;
      add(wall);
      return true;
    });
  }
  for (const std::string& line : FDates) {
    ForEachValue(line, [&](const std::string& value) {
      try {
        // An RDATE value may be a period, start and end or start and duration separated by a
        // slash; without a slash the whole value is the start.
        const size_t slash = value.find('/');
        bool wholeDay = false;
        const TDateTime wall = FFrame.WallOf(line, value.substr(0, slash), wholeDay);
        add(wall);
        if (slash == std::string::npos) return;
        const std::string rest = value.substr(slash + 1);
        const TDateTime startLocal = FFrame.ToLocal(wall);
        // A period's own end replaces the series' length for that date: a value ending in /PT2H
        // gives an end two hours after its local start, the text after 'P' being read as the
        // duration.
        periodEnds[FFrame.Key(wall)] =
            rest.find('P') != std::string::npos
                ? startLocal + DurationOfValue(rest.substr(rest.find('P') + 1))
                : FFrame.ToLocal(FFrame.WallOf(line, rest, wholeDay));
      } catch (const EConvertError&) {
        // A date that does not read adds no occurrence.
      }
    });
  }
}

std::vector<TSeriesOccurrence> TSeries::Expand(TDateTime from, TDateTime to) const {
  // Dates a little outside the range may reach into it: by their length, or
  // moved by an override of all that follow.
  double reach = FLength + 1;
  // An override of all that follow that moves occurrences three days later and lasts one hour
  // widens the reach to 3 + 1/24 + 1 days, unless the series' length plus one day is larger.
  for (const TOverride& item : FOverrides)
    if (item.ThisAndFuture)
      reach = std::max(reach, std::fabs(item.Start - FFrame.ToLocal(item.OriginalWall)) +
                                  (item.End - item.Start) + 1);
  std::map<int64_t, TDateTime> starts, periodEnds;
  // The range is widened in wall time only to find candidates; overlaps filters them against the
  // exact range afterwards.
  Generate(FFrame.ToWall(from) - reach, FFrame.ToWall(to) + reach, starts, periodEnds);

  const auto overlaps = [&](TDateTime start, TDateTime end) {
    // The second test keeps zero-length occurrences: a start and end both equal to `from` fails
    // end > from but passes start >= from.
    return start < to && (end > from || start >= from);
  };
  std::vector<TSeriesOccurrence> result;
  const auto single = [&](int64_t key) {
    return std::find_if(FOverrides.begin(), FOverrides.end(),
                        [&](const TOverride& o) { return o.Key == key; });
  };
  for (const auto& [key, wall] : starts) {
    // A date that has an override with its key is left out here; the override adds it in the loop
    // below.
    if (Excluded(key, wall) || single(key) != FOverrides.end()) continue;
    TSeriesOccurrence occurrence;
    occurrence.OriginalStart = FFrame.ToLocal(wall);
    occurrence.RecurrenceID = FFrame.Format(wall);
    occurrence.AllDay = FFrame.Date;
    occurrence.Summary = FEvent.FSummary;
    occurrence.Start = occurrence.OriginalStart;
    const auto period = periodEnds.find(key);
    occurrence.End = period != periodEnds.end() ? period->second : EndOf(wall, FLength);
    // The latest override of all that follow, from before this date, applies.
    for (auto it = FOverrides.rbegin(); it != FOverrides.rend(); ++it) {
      if (!it->ThisAndFuture || it->Key >= key) continue;
      const double shift = FFrame.ToWall(it->Start) - it->OriginalWall;
      occurrence.Start = FFrame.ToLocal(wall + shift);
      occurrence.End = occurrence.Start + (it->End - it->Start);
      if (it->HasSummary) occurrence.Summary = it->Summary;
      break;
    }
    if (overlaps(occurrence.Start, occurrence.End)) result.push_back(std::move(occurrence));
  }
  // Overrides are added whenever their own dates overlap the range, whether or not the series
  // generated their original date inside it.
  for (const TOverride& item : FOverrides) {
    if (Excluded(item.Key, item.OriginalWall) || !overlaps(item.Start, item.End)) continue;
    TSeriesOccurrence occurrence;
    occurrence.Start = item.Start;
    occurrence.End = item.End;
    occurrence.OriginalStart = FFrame.ToLocal(item.OriginalWall);
    occurrence.RecurrenceID = FFrame.Format(item.OriginalWall);
    occurrence.Summary = item.HasSummary ? item.Summary : FEvent.FSummary;
    occurrence.AllDay = item.AllDay;
    occurrence.Override = item.Begin;
    result.push_back(std::move(occurrence));
  }
  std::sort(result.begin(), result.end(),
            [](const TSeriesOccurrence& a, const TSeriesOccurrence& b) {
              // Ties on start are ordered by original start, so the order does not depend on the
              // map's keys.
              return a.Start != b.Start ? a.Start < b.Start : a.OriginalStart < b.OriginalStart;
            });
  return result;
}

}  // namespace

bool IsRecurring(const TCDEvent& event) {
  return !event.FRRule.empty() || event.FHasRDate;
}

// A series that does not read, or an event that does not recur, becomes one occurrence with an end
// no earlier than its start, tested against the range like any expanded occurrence.
std::vector<TSeriesOccurrence> ExpandEvent(const TCDEvent& event, TDateTime from, TDateTime to) {
  if (IsRecurring(event)) {
    try {
      return TSeries(event).Expand(from, to);
    } catch (const EConvertError&) {
      // A series whose start does not read is shown as the single event it names.
    }
  }
  const TDateTime end = std::max(event.FStart, event.EndTime());
  if (!(event.FStart < to && (end > from || event.FStart >= from))) return {};
  TSeriesOccurrence occurrence;
  occurrence.Start = occurrence.OriginalStart = event.FStart;
  occurrence.End = end;
  occurrence.Summary = event.FSummary;
  occurrence.AllDay = event.FAllDay;
  return {occurrence};
}

// The expansion is sorted by start, and an occurrence still running at `from` overlaps the range,
// so such an occurrence is the one returned.
bool NextOccurrence(const TCDEvent& event, TDateTime from, double within,
                    TSeriesOccurrence& occurrence) {
  const std::vector<TSeriesOccurrence> found = ExpandEvent(event, from, from + within);
  if (found.empty()) return false;
  occurrence = found.front();
  return true;
}

// Without DTSTART the local value is formatted as a plain date-time; otherwise it is converted to
// wall time in the frame of that line and written in its form.
std::string RecurrenceIdValue(const TCDEvent& event, TDateTime originalStart) {
  const int32_t start = event.FindProp("DTSTART", {});
  if (start < 0) return FormatDateTimeValue(originalStart);
  const TFrame frame = FrameOf(event.FLines[start], event.Zones());
  return frame.Format(frame.ToWall(originalStart));
}

}  // namespace CalDAV
