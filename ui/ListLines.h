// The lines of the list boxes: one per event, task and reminder.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include "CalDAV.h"

// Indexed by a reminder's method and period unit; the reminder editor's combo
// boxes list the same texts in the same order, so an index is the value itself.
const QStringList& MethodNames();
const QStringList& PeriodNames();

// "%s - %s  %s": start, end and summary.
QString EventLine(const CalDAV::TCDEvent& event, const QLocale& locale = QLocale());
QString TaskLine(const CalDAV::TCDTask& task);
// "%s %d %s": method, count and period unit, e.g. "Pop-up 5 minutes".
QString ReminderLine(const CalDAV::TCDReminder& reminder);
