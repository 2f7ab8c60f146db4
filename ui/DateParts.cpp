/*
 * Converts between CalDAV::TDateTime and Qt's QDate and QTime through the core's Decode and Encode
 * functions.
 */
#include "DateParts.h"

QDate DateOf(CalDAV::TDateTime value) {
  int year = 0, month = 0, day = 0;
  CalDAV::DecodeDate(value, year, month, day);
  return QDate(year, month, day);
}

QTime TimeOf(CalDAV::TDateTime value) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  CalDAV::DecodeTime(value, hour, minute, second, msec);
  return QTime(hour, minute, second);
}

CalDAV::TDateTime ToDateTime(const QDate& date, const QTime& time) {
  // The time of day is added to the day's value, with milliseconds stored as 0.
  return CalDAV::EncodeDate(date.year(), date.month(), date.day()) +
         CalDAV::EncodeTime(time.hour(), time.minute(), time.second(), 0);
}
