// Moving a recurrence rule (RFC 5545 3.3.10) with the start of its series, so
// that every occurrence moves by exactly as much as the start.
//
// A rule names its days in parts (BYDAY, BYMONTHDAY, BYYEARDAY, BYMONTH) that
// do not follow DTSTART: a weekly Monday series whose start moves to a Tuesday
// still means Mondays. MoveRecurrenceRule rewrites those parts by the same
// number of days where that names exactly the moved days, in every month and
// year; where it cannot (BYMONTHDAY=31 moved by a day, a numbered weekday such
// as 2TU, BYSETPOS), it says why in a sentence and changes nothing. The
// editors refuse such a move; the single-occurrence and "this and following"
// changes use the same routine when they move a series' start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DateTime.h"

namespace CalDAV {

// What became of a rule: moved, or left as it was with the reason.
struct TRuleMove {
  // The rule after the move, its unchanged parts as they were written; the
  // rule as given when nothing in it needed to change or when it cannot move.
  std::string Rule;
  // Empty when the rule moved; otherwise why it cannot, as the end of the
  // sentence "The series cannot move ...: <Problem>." (see SeriesMoveText).
  std::string Problem;
  bool Moved() const { return Problem.empty(); }
};

// Moves an RRULE (or EXRULE) value with its series' start.
//  start     the start as DTSTART writes it: its date, and for a date-time its
//            wall-clock time in the frame it is written in (zone, UTC or floating);
//  days      whole days the start's date moves by, in that frame;
//  timeMoves the time of day changes as well;
//  moveUntil turns an UNTIL value into the moved one in its own form (it may
//            throw EConvertError for a value that does not read: UNTIL then stays).
// Parts the rule does not change keep their text and letter case; a WKST part
// is added only when the weeks of the rule must move too (every other week on
// two weekdays).
TRuleMove MoveRecurrenceRule(const std::string& rule, TDateTime start, int32_t days, bool timeMoves,
                             const std::function<std::string(const std::string&)>& moveUntil);

// The sentence the editors show for a move that `move` refused by `days`:
// "The series cannot move by 3 days: <problem>. Keep the start on its day, or
// change the series' rule first." ("to another time" and "at its time" for a
// move within the day).
std::string SeriesMoveText(const TRuleMove& move, int32_t days);

}  // namespace CalDAV
