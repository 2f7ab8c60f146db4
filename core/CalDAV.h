// The calendar core: iCalendar values, calendar items and CalDAV access.
//
// Items keep the complete iCalendar text of their resource as a list of lines;
// every edit rewrites, inserts or removes one line, so whatever the client does
// not understand goes back to the server unchanged. Failures are exceptions
// whose what() is the message the user sees. Nothing here is thread-safe but
// TCDTransfer, which a worker thread running requests shares with the GUI
// thread; TCDCalendar says what each thread may touch meanwhile.
//
// This header gathers the headers of the core's concepts.
#pragma once

#include "AlarmTimes.h"
#include "Calendar.h"
#include "Conflict.h"
#include "ContentLine.h"
#include "DateTime.h"
#include "EditorFields.h"
#include "Event.h"
#include "Expansion.h"
#include "FailureText.h"
#include "Failures.h"
#include "HttpSettings.h"
#include "ICalendarFiles.h"
#include "Item.h"
#include "LineList.h"
#include "OccurrenceEdits.h"
#include "Recurrence.h"
#include "Reminders.h"
#include "ResourceZones.h"
#include "RuleMove.h"
#include "Task.h"
#include "Transfer.h"
#include "Zone.h"
