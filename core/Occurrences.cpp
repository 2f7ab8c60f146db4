// The occurrences of the calendar's events in a range of time.
#include <algorithm>

#include "Calendar.h"
#include "Expansion.h"

namespace CalDAV {

// For each event, ExpandEvent's occurrences between from and to are copied into one list; each
// occurrence's Summary and RecurrenceID strings are moved out of the expansion's results rather
// than copied.
std::vector<TCDOccurrence> TCDCalendar::Occurrences(TDateTime from, TDateTime to) const {
  std::vector<TCDOccurrence> result;
  for (const auto& event : FEvents) {
    for (TSeriesOccurrence& occurrence : ExpandEvent(*event, from, to))
      result.push_back({event.get(), occurrence.Start, occurrence.End,
                        std::move(occurrence.Summary), std::move(occurrence.RecurrenceID),
                        occurrence.AllDay});
  }
  // A stable sort keeps occurrences with equal starts in the order of FEvents, and then of each
  // expansion.
  std::stable_sort(
      result.begin(), result.end(),
      [](const TCDOccurrence& a, const TCDOccurrence& b) { return a.Start < b.Start; });
  return result;
}

}  // namespace CalDAV
