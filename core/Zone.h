// The local time zone and named zones as zone records, and the conversion
// between local time and UTC by their rules.
#pragma once

#include <cstdint>
#include <string>

#include "DateTime.h"

namespace CalDAV {

// A change rule of the zone record: weekday-of-month form.
struct TSystemTime {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// The local zone: UTC = local time + Bias (+ StandardBias or DaylightBias), in minutes.
// StandardDate.wMonth == 0 means the zone has no daylight saving time.
struct TTimeZoneInformation {
  int32_t Bias = 0;
  int32_t StandardBias = 0;
  int32_t DaylightBias = 0;
  TSystemTime StandardDate;
  TSystemTime DaylightDate;
};

// Fills the record from a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3";
// false when the rule cannot be read.
bool ParsePosixTZ(const std::string& rule, TTimeZoneInformation& zone);
// The zone in force: TZ when set, else /etc/localtime; re-read only when either changed.
TTimeZoneInformation LocalTimeZone();
// The zone of a zone name such as "Europe/Berlin", the form most TZID
// parameters take, read from the zoneinfo files; false when there is none.
bool NamedTimeZone(const std::string& name, TTimeZoneInformation& zone);

TDateTime TransitionDate(const TSystemTime& rule, uint16_t year);
int32_t UTCOffsetMinutes(TDateTime t);
TDateTime UTCToLocal(TDateTime t);
TDateTime LocalToUTC(TDateTime t);
// The UTC time of a wall-clock time in `zone`.
TDateTime ZoneTimeToUTC(const TTimeZoneInformation& zone, TDateTime wallClock);

}  // namespace CalDAV
