// Walking a recurrence rule with libical's iterator. libical computes the dates
// of the rule's parts; COUNT and UNTIL stay ours, because DTSTART counts as the
// first occurrence even where the rule does not give it, and a UTC UNTIL is
// compared with the series' own zone, which libical does not know.
#include "RuleDates.h"

#include <libical/ical.h>

#include <cmath>
#include <memory>

namespace CalDAV {

namespace {

constexpr double kMsPerDay = 86400000.0;

int64_t Ms(TDateTime t) {
  return std::llround(t * kMsPerDay);
}

icaltimetype ToIcalTime(TDateTime t, bool date) {
  icaltimetype result = icaltime_null_time();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second, msec);
  result.year = year;
  result.month = month;
  result.day = day;
  result.is_date = date ? 1 : 0;
  if (!date) {
    result.hour = hour;
    result.minute = minute;
    result.second = second;
  }
  return result;
}

TDateTime FromIcalTime(const icaltimetype& t) {
  const TDateTime day = EncodeDate(t.year, t.month, t.day);
  return t.is_date ? day : day + EncodeTime(t.hour, t.minute, t.second, 0);
}

// Whether a start, wall-clock time in the series' zone, lies within UNTIL.
class TUntil {
 public:
  TUntil(const icaltimetype& until, bool date, TZonePtr zone) : FZone(std::move(zone)) {
    if (icaltime_is_null_time(until)) return;
    FSet = true;
    FValue = FromIcalTime(until);
    // A series of dates ends on UNTIL's date, whatever time it names.
    FByDay = date || until.is_date;
    FUTC = !FByDay && icaltime_is_utc(until);
    if (FByDay) FValue = std::floor(FValue);
  }

  bool Holds(TDateTime wallClock) const {
    if (!FSet) return true;
    if (FByDay) return std::floor(wallClock) <= FValue;
    if (FUTC) return Ms(FZone->ToUTC(wallClock)) <= Ms(FValue);
    return Ms(wallClock) <= Ms(FValue);
  }

 private:
  TZonePtr FZone;
  bool FSet = false, FByDay = false, FUTC = false;
  TDateTime FValue = 0;
};

struct TIteratorFree {
  void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

}  // namespace

TRuleWalk WalkRule(const std::string& rrule, TDateTime start, bool date, const TZonePtr& zone,
                   TDateTime skipTo, const std::function<bool(TDateTime wallClock)>& visit) {
  icalrecurrencetype rule = icalrecurrencetype_from_string(rrule.c_str());
  if (rule.freq == ICAL_NO_RECURRENCE) {
    icalerror_clear_errno();
    visit(start);
    return TRuleWalk::Unreadable;
  }
  const int count = rule.count;
  const TUntil until(rule.until, date, zone);
  rule.count = 0;
  rule.until = icaltime_null_time();
  const auto newIterator = [&] {
    return std::unique_ptr<icalrecur_iterator, TIteratorFree>(
        icalrecur_iterator_new(rule, ToIcalTime(start, date)));
  };
  auto iterator = newIterator();
  if (!iterator) {
    icalerror_clear_errno();
    visit(start);
    return TRuleWalk::Unreadable;
  }
  bool skip = count == 0 && skipTo > start;
  if (skip && !icalrecur_iterator_set_start(iterator.get(), ToIcalTime(skipTo, date))) {
    // Where the iterator cannot begin late, it walks from the start.
    icalerror_clear_errno();
    skip = false;
    iterator = newIterator();
  }
  int given = 0;
  if (!skip) {
    ++given;
    if (!until.Holds(start) || !visit(start)) return TRuleWalk::Done;
  }
  for (int step = 0; step < kRuleStepCap; ++step) {
    if (count > 0 && given >= count) return TRuleWalk::Done;
    const icaltimetype next = icalrecur_iterator_next(iterator.get());
    if (icaltime_is_null_time(next)) return TRuleWalk::Done;
    const TDateTime wallClock = FromIcalTime(next);
    if (Ms(wallClock) <= Ms(start)) continue;  // the start, given already
    if (!until.Holds(wallClock)) return TRuleWalk::Done;
    ++given;
    if (!visit(wallClock)) return TRuleWalk::Done;
  }
  return TRuleWalk::Capped;
}

}  // namespace CalDAV
