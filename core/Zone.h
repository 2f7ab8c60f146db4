// Time zones: one model for the local zone, the zones of the system's zoneinfo
// files and the zones a resource defines in its VTIMEZONE blocks, and the
// conversion between local time and UTC by their rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DateTime.h"

namespace CalDAV {

// A yearly change rule in weekday-of-month form: month, weekday (0 Sunday to
// 6 Saturday), occurrence of that weekday (1 to 4, 5 the last) and the
// wall-clock time of the change in the time before it.
struct TSystemTime {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// A zone's yearly rules: UTC = local time + Bias (+ StandardBias or
// DaylightBias), in minutes. StandardDate.wMonth == 0 means the offset never
// changes.
struct TTimeZoneInformation {
  int32_t Bias = 0;
  int32_t StandardBias = 0;
  int32_t DaylightBias = 0;
  TSystemTime StandardDate;
  TSystemTime DaylightDate;
};

// One change of a zone's offset; offsets are minutes to add to UTC.
struct TZoneTransition {
  TDateTime UTC = 0;
  int32_t OffsetBefore = 0;
  int32_t OffsetAfter = 0;
};

// A time zone: the changes of its offset in order of time, and the yearly
// rules that hold after the last of them. Without rules the offset after the
// last change holds on; before the first change its offset before holds.
class TTimeZone {
 public:
  // A zone whose offset never changes.
  explicit TTimeZone(int32_t offset = 0);
  explicit TTimeZone(const TTimeZoneInformation& rules);
  // `transitions` in order of time; `firstOffset` holds before the first.
  TTimeZone(int32_t firstOffset, std::vector<TZoneTransition> transitions,
            std::optional<TTimeZoneInformation> rules);

  // Minutes to add to the UTC instant `utc` to get the zone's wall-clock time.
  int32_t OffsetAtUTC(TDateTime utc) const;
  // The offset in force at a wall-clock time, each change taking effect at its
  // wall-clock moment in the time before it.
  int32_t OffsetAtWallClock(TDateTime wallClock) const;
  TDateTime FromUTC(TDateTime utc) const;
  // The UTC instant of a wall-clock time. A time that a change skips is read
  // with the offset before the change, so it lands after the change by as much
  // as it lay after the change's start; a time that comes twice means its
  // first occurrence (RFC 5545 3.3.5).
  TDateTime ToUTC(TDateTime wallClock) const;

  const std::vector<TZoneTransition>& Transitions() const { return FTransitions; }

 private:
  // Where a moment given to Offset lies relative to each change.
  enum class TReading { UTC, ChangeAtOldWallClock, ChangeAtLaterWallClock };
  // The moment, in milliseconds, from which a change's new offset applies.
  static int64_t ChangeKey(int64_t utcMs, int32_t before, int32_t after, TReading reading);
  int32_t Offset(TDateTime t, TReading reading) const;
  int32_t RulesOffset(TDateTime t, TReading reading) const;

  int32_t FFirstOffset = 0;
  std::vector<TZoneTransition> FTransitions;
  std::optional<TTimeZoneInformation> FRules;
};

using TZonePtr = std::shared_ptr<const TTimeZone>;

// Fills the record from a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3";
// false when the rule cannot be read.
bool ParsePosixTZ(const std::string& rule, TTimeZoneInformation& zone);
// The zone in force: TZ when set, else /etc/localtime; re-read only when either
// changed. Its file is looked at no more than once a second, since a load asks
// for the zone at every date it converts.
TZonePtr LocalTimeZone();
// The next LocalTimeZone and NamedTimeZone look at their zone files again
// whatever the time since the last look: a load calls it, so that it sees a
// zone changed just before.
void RecheckLocalTimeZone();
// The zone of a zone name such as "Europe/Berlin", the form most TZID
// parameters take, read from the zoneinfo files; null when there is none. Its
// file is looked at no more than once a second, as LocalTimeZone's is.
TZonePtr NamedTimeZone(const std::string& name);

// The TZID of a date line whose value is a wall-clock date-time in a named
// zone (RFC 5545 3.3.5, form 3); empty for every other line.
std::string WallClockZoneName(const std::string& line);
// A date line's value as local time, read as PropDateTime reads it, with the
// zone of its TZID found by `zoneOf`; a zone it does not know (null) leaves
// the wall-clock time as local time.
TDateTime ZonedPropDateTime(const std::string& line,
                            const std::function<TZonePtr(const std::string&)>& zoneOf);

TDateTime TransitionDate(const TSystemTime& rule, uint16_t year);
// The offset at wall-clock time t in the local zone; at the moment of a
// change the new offset applies.
int32_t UTCOffsetMinutes(TDateTime t);
TDateTime UTCToLocal(TDateTime t);
// Local wall-clock time to UTC; a time that does not exist (clocks go forward)
// is read forward by the gap (RFC 5545 3.3.5).
TDateTime LocalToUTC(TDateTime t);

}  // namespace CalDAV
