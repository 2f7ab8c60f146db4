// Changing one occurrence of a series (RFC 5545 3.8.4.4): the occurrence gets a
// component of its own in the series' resource, with the series' UID and a
// RECURRENCE-ID naming the occurrence's original start in DTSTART's form.
// Deleting one (TCDEvent::ExcludeOccurrence) and splitting a series
// (TCDCalendar::SplitSeries) are the other changes of part of a series.
#pragma once

#include <memory>

#include "DateTime.h"

namespace CalDAV {

class TCDEvent;

// A stand-alone event of the occurrence whose original start is
// `originalStart` (local time), for an editor: the component that overrides it
// where there is one, else the series' own with the occurrence's dates, a
// RECURRENCE-ID and no RRULE, RDATE or EXDATE. The resource's time zones come
// along. Throws ECalDAVError for an event that does not recur.
std::unique_ptr<TCDEvent> OccurrenceEvent(const TCDEvent& series, TDateTime originalStart);

// Puts the component of `occurrence` (made by OccurrenceEvent, then edited)
// into the series' resource after its main component, in place of the
// override of the same occurrence if there was one. The series is not stored.
void PutOccurrence(TCDEvent& series, const TCDEvent& occurrence);

}  // namespace CalDAV
