// A TDateTime taken apart into the date and the time of day Qt shows, and put
// together again.
#pragma once

#include <QDate>
#include <QTime>

#include "CalDAV.h"

QDate DateOf(CalDAV::TDateTime value);
// To the second: the pickers show no milliseconds, and what is stored is what was shown.
QTime TimeOf(CalDAV::TDateTime value);
CalDAV::TDateTime ToDateTime(const QDate& date, const QTime& time);
