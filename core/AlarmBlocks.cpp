// Reading the VALARM blocks of an item's components, and the duration
// arithmetic of their triggers.
#include "AlarmBlocks.h"

#include <cmath>
#include <optional>

#include "ContentLine.h"
#include "Failures.h"
#include "Item.h"
#include "Zone.h"

namespace CalDAV {
namespace {

// TDateTime counts days, so this turns a fraction of a day into milliseconds and back.
constexpr double kMsPerDay = 86400000.0;

TDateTime RoundToMs(TDateTime t) {
  // Drops the floating-point residue that adding fractions of a day leaves, so a moment reached by
  // arithmetic lands on a whole millisecond.
  return std::round(t * kMsPerDay) / kMsPerDay;
}

// A DURATION value (RFC 5545 3.3.6) with its sign; none when it does not read.
std::optional<TAlarmDuration> ReadDuration(const std::string& value) {
  size_t at = 0;
  double sign = 1;
  if (at < value.size() && (value[at] == '+' || value[at] == '-'))
    sign = value[at++] == '-' ? -1 : 1;
  // The optional sign must be followed by 'P'; "-PT15M" passes with sign -1, while "15M" returns
  // none.
  if (at >= value.size() || value[at] != 'P') return std::nullopt;
  const size_t time = value.find('T', ++at);
  try {
    TAlarmDuration duration;
    duration.Days =
        sign * DurationOfValue(value.substr(at, time == std::string::npos ? time : time - at));
    if (time != std::string::npos) duration.Exact = sign * DurationOfValue(value.substr(time + 1));
    return duration;
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

bool IsBeginOf(const std::string& line, const std::string& component) {
  return PropName(line) == "BEGIN" && PropValueUTF8(line) == component;
}

// A date line's value as local time; 0 when it does not read.
TDateTime LineTime(const TCDItem& item, const std::string& line) {
  try {
    // Callers treat 0 as a time that did not read.
    return item.Zones().LineDateTime(line);
  } catch (const EConvertError&) {
    return 0;
  }
}

bool ReadTrigger(const TCDItem& item, const std::string& line, TAlarmBlock& alarm) {
  const std::string value = DateValueText(line);
  if (value.empty()) return false;
  // A value without 'P' is read as a date-time even when VALUE=DATE-TIME is not given.
  if (ParamIs(line, "VALUE", "DATE-TIME") || value.find('P') == std::string::npos) {
    alarm.Absolute = true;
    alarm.At = LineTime(item, line);
    return alarm.At != 0;
  }
  const std::optional<TAlarmDuration> offset = ReadDuration(value);
  if (!offset) return false;
  alarm.Offset = *offset;
  // Without RELATED=END the offset counts from the start.
  alarm.FromEnd = ParamIs(line, "RELATED", "END");
  return true;
}

// The block opened at `begin` and closed at `end`; none when this client does not show it.
std::optional<TAlarmBlock> ReadAlarm(const TCDItem& item, int32_t begin, int32_t end) {
  const TLineList& lines = item.FLines;
  TAlarmBlock alarm;
  bool triggered = false;
  std::optional<TAlarmDuration> interval;
  for (int32_t i = begin + 1; i < end; ++i) {
    const std::string line(lines.View(i));
    const std::string name = PropName(line);
    if (name == "BEGIN") {
      // A nested block is jumped over whole, so its lines are not taken as the alarm's.
      i = BlockEndIndex(lines, i);
    } else if (name == "TRIGGER") {
      // A later TRIGGER replaces an earlier one, and one that does not read leaves the alarm
      // untriggered.
      triggered = ReadTrigger(item, line, alarm);
    } else if (name == "ACTION") {
      alarm.Action = PropValueUTF8(line);
    } else if (name == "DESCRIPTION") {
      alarm.Description = PropValue(line);
    } else if (name == "REPEAT") {
      try {
        // A negative REPEAT counts as 0, and so does one that does not read.
        alarm.Repeat = std::max(0, StrToInt(DateValueText(line)));
      } catch (const EConvertError&) {
        alarm.Repeat = 0;
      }
    } else if (name == "DURATION") {
      interval = ReadDuration(DateValueText(line));
    } else if (name == "ACKNOWLEDGED") {
      alarm.Acknowledged = LineTime(item, line);
    }
  }
  for (char& c : alarm.Action) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // ACTION is compared in upper case, and a missing ACTION counts as DISPLAY.
  if (alarm.Action.empty()) alarm.Action = "DISPLAY";
  if (!triggered ||
      (alarm.Action != "DISPLAY" && alarm.Action != "AUDIO" && alarm.Action != "EMAIL"))
    return std::nullopt;
  // RFC 5545 3.6.6: REPEAT and DURATION go together; a repetition needs time between.
  if (interval && interval->Days + interval->Exact > 0)
    alarm.Interval = *interval;
  else
    alarm.Repeat = 0;
  return alarm;
}

// The component's UID goes to `uid` rather than into the result, so the caller can compare it with
// the item's.
TComponentAlarms ReadComponent(const TCDItem& item, int32_t begin, int32_t end, std::string& uid) {
  const TLineList& lines = item.FLines;
  TComponentAlarms component;
  int32_t blocks = 0;
  for (int32_t i = begin + 1; i < end; ++i) {
    const std::string line(lines.View(i));
    const std::string name = PropName(line);
    if (name == "BEGIN") {
      const int32_t blockEnd = BlockEndIndex(lines, i);
      if (PropValueUTF8(line) == "VALARM") {
        if (std::optional<TAlarmBlock> alarm = ReadAlarm(item, i, blockEnd)) {
          alarm->Index = blocks;
          component.Alarms.push_back(std::move(*alarm));
        }
        // Counted even for blocks ReadAlarm drops, so Index stays the block's place among all
        // VALARM blocks of the component.
        ++blocks;
      }
      // Skipping to the block's end keeps a nested block's DTSTART or STATUS from being taken as
      // the component's.
      i = blockEnd;
    } else if (name == "UID") {
      uid = PropValueUTF8(line);
    } else if (name == "RECURRENCE-ID") {
      component.RecurrenceValue = DateValueText(line);
      component.Recurrence = LineTime(item, line);
    } else if (name == "DTSTART") {
      component.Start = LineTime(item, line);
    } else if (name == "STATUS") {
      component.Cancelled = PropValueUTF8(line) == "CANCELLED";
    } else if (name == "X-MOZ-LASTACK") {
      component.LastAck = LineTime(item, line);
    }
  }
  return component;
}

}  // namespace

double TAlarmDuration::Reach() const {
  // The magnitudes are added, so a duration whose parts have opposite signs is overestimated
  // rather than underestimated.
  return std::fabs(Days) + std::fabs(Exact);
}

TDateTime Shifted(TDateTime local, const TAlarmDuration& duration, int64_t times) {
  // Days move the wall clock, while exact time is added in UTC. Across a 23-hour day, P1D keeps
  // 09:00 at 09:00, but PT24H lands at 10:00.
  TDateTime wallClock = local + duration.Days * static_cast<double>(times);
  if (duration.Exact != 0)
    wallClock = UTCToLocal(LocalToUTC(wallClock) + duration.Exact * static_cast<double>(times));
  return RoundToMs(wallClock);
}

std::vector<TComponentAlarms> ReadComponentAlarms(const TCDItem& item, const std::string& kind) {
  std::vector<TComponentAlarms> result;
  const TLineList& lines = item.FLines;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string_view view = lines.View(i);
    // The first-letter test skips most lines before a string is built for them.
    if (view.empty() || (view[0] != 'B' && view[0] != 'b') || !IsBeginOf(std::string(view), kind))
      continue;
    const int32_t end = BlockEndIndex(lines, i);
    std::string uid;
    TComponentAlarms component = ReadComponent(item, i, end, uid);
    component.Main = i == item.FCompIndex;
    // The main component takes the item's own start instead of the DTSTART read from its text.
    if (component.Main) component.Start = item.FStart;
    // A component of another UID does not belong to this item (RFC 4791 4.1).
    if (component.Main || item.FUID.empty() || uid == item.FUID)
      result.push_back(std::move(component));
    // Continuing after the block's end keeps a nested block from being read as a component of its
    // own.
    i = end;
  }
  return result;
}

}  // namespace CalDAV
