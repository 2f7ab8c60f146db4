// How dates and times are written for the user: the locale's own formats.
#pragma once

#include <QLocale>
#include <QString>

#include "CalDAV.h"

// The locale's long time format without the zone name (the times shown are
// local wall-clock times, so a zone name would only mislead).
QString LongTimeFormat(const QLocale& locale = QLocale());
// The locale's short time format (hours and minutes), without a zone name.
QString ShortTimeFormat(const QLocale& locale = QLocale());
// The locale's long date format with the weekday and the month abbreviated,
// e.g. "Tue, 5 Mar 2024" or "Tue, Mar 5, 2024": clear in every locale, and short
// enough for a list line.
QString MediumDateFormat(const QLocale& locale = QLocale());
// The locale's short date format with the year in four digits, for typing a
// date into a picker without guessing the century.
QString PickerDateFormat(const QLocale& locale = QLocale());
