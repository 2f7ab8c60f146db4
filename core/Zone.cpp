// Conversion between local time and UTC by the rules of a zone record: the
// offset in force at a moment and the dates on which it changes.
#include "Zone.h"

#include <algorithm>

namespace CalDAV {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kMinutesPerDay = 1440;

// (t × 1440 + n) / 1440, so that whole minutes stay whole.
TDateTime AddMinutes(TDateTime t, int32_t minutes) {
  return (t * kMinutesPerDay + minutes) / kMinutesPerDay;
}

int YearOf(TDateTime t) {
  int year, month, day;
  DecodeDate(t, year, month, day);
  return year;
}

// The offset of the zone at t, minutes to add to UTC. The daylight-time rule
// holds the change's wall-clock time in standard time, the standard-time rule
// in daylight time; for a UTC instant both changes are moved to UTC first.
int32_t ZoneOffsetMinutes(const TTimeZoneInformation& zone, TDateTime t, bool tIsUTC) {
  if (zone.StandardDate.wMonth == 0 || zone.DaylightDate.wMonth == 0) return -zone.Bias;
  const uint16_t year = static_cast<uint16_t>(YearOf(t));
  TDateTime toStandard = TransitionDate(zone.StandardDate, year);
  TDateTime toDaylight = TransitionDate(zone.DaylightDate, year);
  if (tIsUTC) {
    toStandard = AddMinutes(toStandard, zone.Bias + zone.DaylightBias);
    toDaylight = AddMinutes(toDaylight, zone.Bias + zone.StandardBias);
  }
  // Daylight time in the middle of the year in the north, at its ends in the south.
  const bool daylight = toDaylight < toStandard ? toDaylight <= t && t < toStandard
                                                : !(toStandard <= t && t < toDaylight);
  return -(zone.Bias + (daylight ? zone.DaylightBias : zone.StandardBias));
}

}  // namespace

TDateTime TransitionDate(const TSystemTime& rule, uint16_t year) {
  const int weekday = rule.wDayOfWeek == 0 ? 7 : rule.wDayOfWeek;  // Monday 1 .. Sunday 7
  const TDateTime first = EncodeDate(year, rule.wMonth, 1);
  const int firstWeekday = (DayOfWeek(first) + 5) % 7 + 1;
  const int lastDay = DaysInMonth(year, rule.wMonth);
  int occurrence = std::clamp<int>(rule.wDay, 1, 5);
  int day;
  do {
    day = 1 + ((weekday - firstWeekday) % 7 + 7) % 7 + 7 * (occurrence - 1);
    --occurrence;
  } while (day > lastDay);
  // The hour is read as signed: a POSIX change time may lie before 00:00 or
  // after 24:00 of its day.
  const int64_t ms =
      ((static_cast<int16_t>(rule.wHour) * 60LL + rule.wMinute) * 60 + rule.wSecond) * 1000 +
      rule.wMilliseconds;
  return first + (day - 1) + static_cast<double>(ms) / kMsPerDay;
}

int32_t UTCOffsetMinutes(TDateTime t) {
  return ZoneOffsetMinutes(LocalTimeZone(), t, false);
}

TDateTime UTCToLocal(TDateTime t) {
  return AddMinutes(t, ZoneOffsetMinutes(LocalTimeZone(), t, true));
}

TDateTime LocalToUTC(TDateTime t) {
  return AddMinutes(t, -UTCOffsetMinutes(t));
}

TDateTime ZoneTimeToUTC(const TTimeZoneInformation& zone, TDateTime wallClock) {
  return AddMinutes(wallClock, -ZoneOffsetMinutes(zone, wallClock, false));
}

}  // namespace CalDAV
