// Recurrence rules (RFC 5545 3.3.10): the parts the client reads, for the
// yearly rules of time zones and for showing an event's rule in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CalDAV {

struct TRecurrenceRule {
  // A BYDAY entry: a weekday, 0 Sunday to 6 Saturday, and its occurrence in
  // the month or year (negative from the end; 0 for every one).
  struct TWeekday {
    int Ordinal = 0;
    int Day = 0;
  };

  std::string Freq;  // as written, upper-cased: DAILY, WEEKLY, MONTHLY, YEARLY...
  int32_t Interval = 1;
  int32_t Count = 0;  // 0 when the rule has no COUNT
  std::string Until;  // the UNTIL value as written; empty when there is none
  std::vector<TWeekday> ByDay;
  std::vector<int> ByMonth, ByMonthDay, ByYearDay;
  int WeekStart = 1;  // WKST, 0 Sunday to 6 Saturday; Monday when the rule names none
  // The names of the parts read no further (BYSETPOS, BYHOUR, ...).
  std::vector<std::string> OtherParts;
};

// Reads an RRULE value; false when it is not one (no FREQ, a part without
// "=", a number or weekday that does not read).
bool ParseRecurrenceRule(const std::string& text, TRecurrenceRule& rule);

// "SU" to "SA" for a weekday of TWeekday::Day.
const char* WeekdayCode(int day);

// The rule in English words for the common forms of FREQ, INTERVAL, BYDAY,
// COUNT and UNTIL ("Every week on Monday", "Every 2 days, 10 times", "Every
// month until 31 Dec 2026"); any other rule as it is written.
std::string RecurrenceText(const std::string& rrule);

}  // namespace CalDAV
