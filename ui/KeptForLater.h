// Changes made while the server cannot be reached are kept in the calendar's
// local copy and sent by the next refresh; the lists mark them meanwhile.
#pragma once

#include <exception>

#include "CalDAV.h"
#include "ListLines.h"

// Keeps the item's change (or its deletion) for later when `failure` says the
// server could not be reached and the calendar has a local copy; false when
// the failure is another, to be shown as always. A kept deletion takes the
// item out of its list.
bool KeepForLater(CalDAV::TCDItem& item, bool deleted, const std::exception& failure);

// The line with its mark when the item has a change not yet on the server:
// "not yet on the server", or the server's reason for refusing it.
TItemLine MarkedLine(const CalDAV::TCDCalendar& calendar, TItemLine line);
