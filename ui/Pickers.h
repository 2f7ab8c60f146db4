// Date and time pickers: a date picker holds the date part (the whole days) of a
// TDateTime, a time picker its time of day.
#pragma once

#include "CalDAV.h"
#include "DateParts.h"

class QDateEdit;
class QTimeEdit;
class QWidget;

// A date picker with a calendar pop-up. Dates before 1901 cannot be picked: the
// date-time format writes values that close to 30 December 1899 as durations.
QDateEdit* NewDatePicker(QWidget* parent, const char* name);
// A time picker that shows seconds.
QTimeEdit* NewTimePicker(QWidget* parent, const char* name);

// Both pickers take `value`: the first its date, the second its time of day.
void ShowDateTime(QDateEdit* datePicker, QTimeEdit* timePicker, CalDAV::TDateTime value);
// The date of the date picker plus the time of day of the time picker; the value
// ShowDateTime gave them while they still show what it put there.
CalDAV::TDateTime PickedDateTime(const QDateEdit* datePicker, const QTimeEdit* timePicker);
