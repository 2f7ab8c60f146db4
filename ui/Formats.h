// How dates and times are written for the user: the locale's own formats.
#pragma once

#include <QLocale>
#include <QString>

#include "CalDAV.h"

// The locale's long time format without the zone name (the times shown are
// local wall-clock times, so a zone name would only mislead).
QString LongTimeFormat(const QLocale& locale = QLocale());
// The locale's short date format with the year in four digits, for typing a
// date into a picker without guessing the century.
QString PickerDateFormat(const QLocale& locale = QLocale());
// The short date, one space and the long time; the time is left out when
// hours, minutes and seconds are all zero.
QString DateTimeText(CalDAV::TDateTime value, const QLocale& locale = QLocale());
