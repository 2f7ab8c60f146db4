// How a reminder reads in the event editor's list and in the reminder editor:
// its method, and when it comes, exactly as its block says.
#pragma once

#include <QString>
#include <QStringList>

#include "CalDAV.h"

// Indexed by a reminder's method, period unit and relation; the reminder
// editor's combo boxes list the same texts in the same order, so an index is
// the value itself.
const QStringList& MethodNames();
const QStringList& PeriodNames();
const QStringList& RelationNames();

// The method, then when: "Pop-up 5 minutes", "Email 1 day 2 hours",
// "Sound 15 minutes before the end", "Sound at Wed, 16 Dec 2026 09:45". A
// reminder before the start names no relation, as every list line always meant it.
QString ReminderLine(const CalDAV::TCDReminder& reminder);
// "1 day 2 hours": a length of time in its largest whole units.
QString LengthText(int64_t seconds);
