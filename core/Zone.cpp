// Conversion between wall-clock time and UTC by the rules of a zone: the
// offset in force at a moment, from the zone's changes and its yearly rules.
#include "Zone.h"

#include <algorithm>
#include <cmath>

namespace CalDAV {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMsPerMinute = 60000;
constexpr double kMinutesPerDay = 1440;
// Beyond the years 1 to 9999 on either side, so that milliseconds never overflow.
constexpr double kDayLimit = 4e6;

// (t × 1440 + n) / 1440, so that whole minutes stay whole.
TDateTime AddMinutes(TDateTime t, int32_t minutes) {
  return (t * kMinutesPerDay + minutes) / kMinutesPerDay;
}

// Moments are compared in whole milliseconds: a change at 02:00 and a value
// of 02:00 built another way must compare equal.
int64_t Millis(TDateTime t) {
  if (!(t > -kDayLimit)) t = -kDayLimit;  // also catches NaN
  if (t > kDayLimit) t = kDayLimit;
  return std::llround(t * kMsPerDay);
}

int YearOf(TDateTime t) {
  int year, month, day;
  DecodeDate(t, year, month, day);
  return year;
}

}  // namespace

// The moment from which a change's new offset applies, in the terms of the
// reading: its UTC instant, its wall-clock moment in the old offset, or the
// later of its wall-clock moments in the old and the new offset. The last
// puts the skipped wall-clock times of a gap before the change and the
// repeated ones of an overlap too, so both read with the old offset.
int64_t TTimeZone::ChangeKey(int64_t utcMs, int32_t before, int32_t after, TReading reading) {
  switch (reading) {
    case TReading::ChangeAtOldWallClock:
      return utcMs + before * kMsPerMinute;
    case TReading::ChangeAtLaterWallClock:
      return utcMs + std::max(before, after) * kMsPerMinute;
    case TReading::UTC:
      break;
  }
  return utcMs;
}

TTimeZone::TTimeZone(int32_t offset) : FFirstOffset(offset) {}

TTimeZone::TTimeZone(const TTimeZoneInformation& rules) : FRules(rules) {}

TTimeZone::TTimeZone(int32_t firstOffset, std::vector<TZoneTransition> transitions,
                     std::optional<TTimeZoneInformation> rules)
    : FFirstOffset(firstOffset), FTransitions(std::move(transitions)), FRules(rules) {}

int32_t TTimeZone::OffsetAtUTC(TDateTime utc) const {
  return Offset(utc, TReading::UTC);
}

int32_t TTimeZone::OffsetAtWallClock(TDateTime wallClock) const {
  return Offset(wallClock, TReading::ChangeAtOldWallClock);
}

TDateTime TTimeZone::FromUTC(TDateTime utc) const {
  return AddMinutes(utc, OffsetAtUTC(utc));
}

TDateTime TTimeZone::ToUTC(TDateTime wallClock) const {
  return AddMinutes(wallClock, -Offset(wallClock, TReading::ChangeAtLaterWallClock));
}

int32_t TTimeZone::Offset(TDateTime t, TReading reading) const {
  const int64_t ms = Millis(t);
  // The first change whose moment lies after t.
  const auto next = std::upper_bound(FTransitions.begin(), FTransitions.end(), ms,
                                     [reading](int64_t at, const TZoneTransition& c) {
                                       return at < ChangeKey(Millis(c.UTC), c.OffsetBefore,
                                                             c.OffsetAfter, reading);
                                     });
  if (next != FTransitions.end()) {
    return next == FTransitions.begin() ? FFirstOffset : std::prev(next)->OffsetAfter;
  }
  if (FRules) return RulesOffset(t, reading);
  return FTransitions.empty() ? FFirstOffset : FTransitions.back().OffsetAfter;
}

int32_t TTimeZone::RulesOffset(TDateTime t, TReading reading) const {
  const TTimeZoneInformation& rules = *FRules;
  if (rules.StandardDate.wMonth == 0 || rules.DaylightDate.wMonth == 0) return -rules.Bias;
  const int32_t standard = -(rules.Bias + rules.StandardBias);
  const int32_t daylight = -(rules.Bias + rules.DaylightBias);
  const uint16_t year = static_cast<uint16_t>(YearOf(t));
  // Each rule's time is a wall-clock time in the offset before its change.
  const int64_t toStandard =
      ChangeKey(Millis(TransitionDate(rules.StandardDate, year)) - daylight * kMsPerMinute,
                daylight, standard, reading);
  const int64_t toDaylight =
      ChangeKey(Millis(TransitionDate(rules.DaylightDate, year)) - standard * kMsPerMinute,
                standard, daylight, reading);
  const int64_t ms = Millis(t);
  // Daylight time in the middle of the year in the north, at its ends in the south.
  const bool inDaylight = toDaylight < toStandard ? toDaylight <= ms && ms < toStandard
                                                  : !(toStandard <= ms && ms < toDaylight);
  return inDaylight ? daylight : standard;
}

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
  return LocalTimeZone()->OffsetAtWallClock(t);
}

TDateTime UTCToLocal(TDateTime t) {
  return LocalTimeZone()->FromUTC(t);
}

TDateTime LocalToUTC(TDateTime t) {
  return LocalTimeZone()->ToUTC(t);
}

}  // namespace CalDAV
