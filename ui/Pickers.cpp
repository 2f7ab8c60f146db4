#include "Pickers.h"

#include "FormLayout.h"
#include "Formats.h"

#include <QDateEdit>
#include <QTimeEdit>
#include <QVariant>

QDateEdit* NewDatePicker(QWidget* parent, const char* name) {
  auto* picker = NewControl<QDateEdit>(parent, name);
  picker->setCalendarPopup(true);
  picker->setMinimumDate(QDate(1901, 1, 1));
  picker->setDisplayFormat(PickerDateFormat());
  return picker;
}

QTimeEdit* NewTimePicker(QWidget* parent, const char* name) {
  auto* picker = NewControl<QTimeEdit>(parent, name);
  picker->setDisplayFormat(LongTimeFormat());
  return picker;
}

namespace {

// What ShowDateTime put into a pair of pickers, kept on the date picker.
const char* const kShownValue = "shownValue";
const char* const kShownDate = "shownDate";
const char* const kShownTime = "shownTime";

}  // namespace

void ShowDateTime(QDateEdit* datePicker, QTimeEdit* timePicker, CalDAV::TDateTime value) {
  datePicker->setDate(DateOf(value));
  timePicker->setTime(TimeOf(value));
  // Pickers the user leaves alone give the item's own value back, also where they
  // could not show it (a date before 1901): an OK then rewrites no date line.
  datePicker->setProperty(kShownValue, value);
  datePicker->setProperty(kShownDate, datePicker->date());
  datePicker->setProperty(kShownTime, timePicker->time());
}

CalDAV::TDateTime PickedDateTime(const QDateEdit* datePicker, const QTimeEdit* timePicker) {
  const QVariant shown = datePicker->property(kShownValue);
  if (shown.isValid() && datePicker->date() == datePicker->property(kShownDate).toDate() &&
      timePicker->time() == datePicker->property(kShownTime).toTime())
    return shown.toDouble();
  return ToDateTime(datePicker->date(), timePicker->time());
}
