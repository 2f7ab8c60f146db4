// Keeping a recurring item whole when its start moves: the rules' day parts
// and the values that name occurrences of the series (RDATE, EXDATE,
// RECURRENCE-ID) move with the start.
#include <cmath>

#include "ContentLine.h"
#include "Failures.h"
#include "Item.h"
#include "RuleMove.h"

namespace CalDAV {

namespace {

bool IsDateValue(const std::string& value) {
  return value.find('T') == std::string::npos;
}

// The zone a date-time of `line` is written in: UTC, the zone of its TZID,
// or local time for a floating value and an unknown TZID.
TZonePtr ZoneOfLine(const std::string& line, const std::string& value, const TResourceZones& zones,
                    const TZonePtr& utc) {
  if (IsUTCValue(value)) return utc;
  const std::string tzid = ParamValue(line, "TZID");
  const TZonePtr zone = tzid.empty() ? nullptr : zones.Find(tzid);
  return zone ? zone : LocalTimeZone();
}

// The value text of a line and the line before it.
struct SplitValue {
  std::string head, value;
};

SplitValue ValueOfLine(const std::string& line) {
  std::string head = LineHead(line);
  std::string value = line.substr(head.empty() ? 0 : head.size() + 1);
  return {std::move(head), std::move(value)};
}

// How far the start of the series moves, in the frame its DTSTART is written
// in: whole days for a date, else wall-clock time in the start's zone.
struct Move {
  bool inDays = false;
  double days = 0;      // the move, in days (whole ones for a date)
  double dateDays = 0;  // the move of the start's date
  TZonePtr zone;        // the start's zone, for a date-time start
};

TDateTime RoundToSeconds(TDateTime t) {
  return std::round(t * 86400) / 86400;
}

// One value of an EXDATE, RDATE or RECURRENCE-ID line moved as the start
// moves, written in the form it was written in. A PERIOD moves its start and
// an end it names; a duration stays.
std::string MovedValue(const std::string& value, const TZonePtr& zone, const Move& move) {
  const size_t slash = value.find('/');
  if (slash != std::string::npos) {
    const std::string end = value.substr(slash + 1);
    return MovedValue(value.substr(0, slash), zone, move) + "/" +
           (end.find('P') != std::string::npos ? end : MovedValue(end, zone, move));
  }
  const TDateTime written = WrittenDateTime(value);
  if (IsDateValue(value)) return FormatDateValue(written + move.dateDays);
  if (move.inDays)
    return FormatWallClockValue(written + move.days) + (IsUTCValue(value) ? "Z" : "");
  const TDateTime inSeriesZone = move.zone->FromUTC(zone->ToUTC(written));
  const TDateTime moved = zone->FromUTC(move.zone->ToUTC(inSeriesZone + move.days));
  return FormatWallClockValue(moved) + (IsUTCValue(value) ? "Z" : "");
}

// How the start written on `startLine` moves to `newStart` (local time);
// false when it does not move or does not read.
bool StartMove(const std::string& startLine, const TResourceZones& zones, TDateTime newStart,
               Move& move, TDateTime& written) {
  const TZonePtr utc = std::make_shared<const TTimeZone>(0);
  const std::string startValue = ValueOfLine(startLine).value;
  try {
    written = WrittenDateTime(startValue);
    move.inDays = IsDateValue(startValue);
    if (move.inDays) {
      move.days = std::floor(newStart) - std::floor(written);
    } else {
      move.zone = ZoneOfLine(startLine, startValue, zones, utc);
      move.days = RoundToSeconds(move.zone->FromUTC(LocalToUTC(newStart)) - written);
    }
    move.dateDays = std::floor(written + move.days) - std::floor(written);
  } catch (const EConvertError&) {
    return false;  // a start that does not read names no occurrences
  }
  return !(std::fabs(move.days) < 0.5 / 86400000);
}

bool IsRuleLine(const std::string& name) {
  return name == "RRULE" || name == "EXRULE";
}

}  // namespace

TRuleMove TCDItem::MoveRule(const std::string& rule, TDateTime newStart) const {
  const int32_t startIndex = FindProp("DTSTART", {});
  Move move;
  TDateTime written = 0;
  if (startIndex < 0 || newStart == 0 ||
      !StartMove(FLines[startIndex], FZones, newStart, move, written))
    return {rule, {}};
  const TZonePtr utc = std::make_shared<const TTimeZone>(0);
  const bool timeMoves = !move.inDays && !SameMoment(move.days, move.dateDays);
  return MoveRecurrenceRule(rule, written, static_cast<int32_t>(move.dateDays), timeMoves,
                            [&](const std::string& until) {
                              return MovedValue(until, IsUTCValue(until) ? utc : move.zone, move);
                            });
}

std::string TCDItem::SeriesMoveProblem(TDateTime newStart) const {
  const int32_t startIndex = FindProp("DTSTART", {});
  Move move;
  TDateTime written = 0;
  if (startIndex < 0 || newStart == 0 ||
      !StartMove(FLines[startIndex], FZones, newStart, move, written))
    return {};
  std::string problem;
  FindChild(FCompIndex, [&](int32_t index, const std::string& name) {
    if (!IsRuleLine(name)) return false;
    const TRuleMove moved = MoveRule(ValueOfLine(FLines[index]).value, newStart);
    if (!moved.Moved()) problem = SeriesMoveText(moved, static_cast<int32_t>(move.dateDays));
    return !problem.empty();
  });
  return problem;
}

void TCDItem::MoveExceptions(TDateTime newStart) {
  const int32_t startIndex = FindProp("DTSTART", {});
  if (startIndex < 0 || newStart == 0 || (FindProp("RRULE", {}) < 0 && FindProp("RDATE", {}) < 0))
    return;
  const TZonePtr utc = std::make_shared<const TTimeZone>(0);
  Move move;
  TDateTime written = 0;
  if (!StartMove(FLines[startIndex], FZones, newStart, move, written)) return;
  // Nothing changes before every rule is known to move.
  const std::string problem = SeriesMoveProblem(newStart);
  if (!problem.empty()) throw ECalDAVSeriesMove(problem);
  FindChild(FCompIndex, [&](int32_t index, const std::string& name) {
    if (!IsRuleLine(name)) return false;
    const TRuleMove moved = MoveRule(ValueOfLine(FLines[index]).value, newStart);
    const std::string head = ValueOfLine(FLines[index]).head;
    if (moved.Rule != ValueOfLine(FLines[index]).value) FLines.Put(index, head + ":" + moved.Rule);
    return false;
  });

  const auto moveLine = [&](int32_t index) {
    const std::string& line = FLines[index];
    const SplitValue split = ValueOfLine(line);
    std::string moved;
    try {
      for (size_t at = 0; at <= split.value.size();) {
        const size_t comma = std::min(split.value.find(',', at), split.value.size());
        const std::string value = split.value.substr(at, comma - at);
        if (at > 0) moved += ',';
        moved += MovedValue(value, ZoneOfLine(line, value, FZones, utc), move);
        at = comma + 1;
      }
    } catch (const EConvertError&) {
      return;  // a value that does not read is left as it is
    }
    FLines.Put(index, split.head + ":" + moved);
  };
  FindChild(FCompIndex, [&](int32_t index, const std::string& name) {
    if (name == "EXDATE" || name == "RDATE") moveLine(index);
    return false;
  });
  // The components that override single occurrences: same kind, same UID.
  const std::string component = PropValueUTF8(FLines[FCompIndex]);
  for (int32_t begin = 0; begin < FLines.Count(); ++begin) {
    if (begin == FCompIndex || !IsBegin(FLines[begin], component)) continue;
    int32_t recurrenceId = -1;
    bool sameUID = false;
    FindChild(begin, [&](int32_t index, const std::string& name) {
      if (name == "UID") sameUID = ValueOfLine(FLines[index]).value == FUID;
      if (name == "RECURRENCE-ID") recurrenceId = index;
      return false;
    });
    if (sameUID && recurrenceId >= 0) moveLine(recurrenceId);
    begin = BlockEnd(begin);
  }
}

}  // namespace CalDAV
