// The occurrences of one event (RFC 5545 3.8.5): its DTSTART, RRULE, RDATE and
// EXDATE, and the components of its resource with its UID and a RECURRENCE-ID
// that override one occurrence (or, with RANGE=THISANDFUTURE, the rest).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DateTime.h"

namespace CalDAV {

class TCDEvent;

struct TSeriesOccurrence {
  TDateTime Start = 0, End = 0;  // local time, as an override has it
  TDateTime OriginalStart = 0;   // local time: where the series itself puts it
  // The original start in the form of DTSTART's value (a date for an all-day
  // series); empty for an event that does not recur.
  std::string RecurrenceID;
  std::u16string Summary;
  bool AllDay = false;
  int32_t Override = -1;  // BEGIN line of the component that overrides it, or -1
};

// The event recurs: it has an RRULE or an RDATE.
bool IsRecurring(const TCDEvent& event);

// The occurrences of `event` that overlap [from, to) (local time), sorted by
// start. A rule the code cannot expand gives the first occurrence only; a rule
// with more dates than a walk looks at gives those up to the limit.
std::vector<TSeriesOccurrence> ExpandEvent(const TCDEvent& event, TDateTime from, TDateTime to);

// The first occurrence that has not ended at `from`, looking up to `within`
// days ahead; false when there is none there.
bool NextOccurrence(const TCDEvent& event, TDateTime from, double within,
                    TSeriesOccurrence& occurrence);

// The RECURRENCE-ID value naming the occurrence whose original start is
// `originalStart` (local time), in the form of the event's DTSTART.
std::string RecurrenceIdValue(const TCDEvent& event, TDateTime originalStart);

}  // namespace CalDAV
