// The dates of a recurrence rule (RFC 5545 3.3.10), as libical's recurrence
// iterator computes them, with the series' own reading of COUNT and UNTIL.
#pragma once

#include <functional>
#include <string>

#include "DateTime.h"
#include "Zone.h"

namespace CalDAV {

// How a walk over a rule's dates ended.
enum class TRuleWalk {
  Done,        // the rule ran out, or the visitor had enough
  Unreadable,  // the rule cannot be expanded: it names no dates but the start
  Capped,      // the walk stopped after kRuleStepCap dates, short of the end
};

// The most dates one walk looks at: a rule every second over years would
// otherwise keep a view busy for minutes.
constexpr int kRuleStepCap = 50000;

// Calls `visit` with each start of the rule `rrule` in order, as wall-clock
// time in the series' zone (`zone`; a date when `date`): `start` first, since
// DTSTART always counts as the first occurrence, then the rule's dates after
// it, until COUNT or UNTIL ends the rule or `visit` returns false. A rule
// without COUNT may begin at `skipTo` instead, where a range starts long after
// the series. UNTIL in UTC is compared in UTC, a date UNTIL by the day.
TRuleWalk WalkRule(const std::string& rrule, TDateTime start, bool date, const TZonePtr& zone,
                   TDateTime skipTo, const std::function<bool(TDateTime wallClock)>& visit);

}  // namespace CalDAV
