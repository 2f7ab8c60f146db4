// What a refresh through the local copy costs: requests and bytes when
// nothing changed and when one item changed and one left, and opening the
// copy of a calendar beside a full load of it.
#pragma once

#include "CalendarGenerator.h"

namespace CalDAVBench {

void RegisterSync(TCalendars& calendars);

}  // namespace CalDAVBench
