// The occurrences of the calendar's events in a range of time.
#include <algorithm>

#include "Calendar.h"
#include "Failures.h"

namespace CalDAV {

std::vector<TCDOccurrence> TCDCalendar::Occurrences(TDateTime from, TDateTime to) const {
  std::vector<TCDOccurrence> result;
  for (const auto& event : FEvents) {
    TDateTime end = std::max(event->FStart, event->EndTime());
    if (event->FStart < to && (end > from || event->FStart >= from))
      result.push_back({event.get(), event->FStart, end, event->FSummary, {}, event->FAllDay});
  }
  std::stable_sort(
      result.begin(), result.end(),
      [](const TCDOccurrence& a, const TCDOccurrence& b) { return a.Start < b.Start; });
  return result;
}

TCDEvent* TCDCalendar::SplitSeries(TCDEvent&, TDateTime) {
  throw ECalDAVError("This series cannot be split.");
}

void TCDEvent::ExcludeOccurrence(TDateTime) {
  throw ECalDAVError("This occurrence cannot be deleted on its own.");
}

}  // namespace CalDAV
