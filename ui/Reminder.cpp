/*
 * Turns a due alarm into a TReminder of plain values: a key, the summary, and locale-formatted
 * text for when and where.
 */
#include "Reminder.h"

#include "DateParts.h"
#include "Formats.h"

namespace {

// A medium date in the default locale, followed by a short time when `withTime` is set.
QString Moment(CalDAV::TDateTime at, bool withTime) {
  const QLocale locale;
  const QString date = locale.toString(DateOf(at), MediumDateFormat(locale));
  return withTime ? date + QLatin1Char(' ') + locale.toString(TimeOf(at), ShortTimeFormat(locale))
                  : date;
}

QString When(const CalDAV::TCDDueAlarm& due, bool task) {
  const CalDAV::TDateTime start = due.Alarm.OccurrenceStart, end = due.OccurrenceEnd;
  // A task shows "Due" with its end. A task whose end is zero shows its start without "Due".
  if (task) return end != 0 ? QStringLiteral("Due %1").arg(Moment(end, true)) : Moment(start, true);
  if (due.AllDay) return Moment(start, false);
  QString text = Moment(start, true);
  if (end > start) {
    const QLocale locale;
    // The end is shown as a time alone when it falls on the start's day. For example, 9:00 to
    // 10:30 on one day gives "<date> 9:00 – 10:30".
    text += QStringLiteral(" – ") + (DateOf(end) == DateOf(start)
                                         ? locale.toString(TimeOf(end), ShortTimeFormat(locale))
                                         : Moment(end, true));
  }
  return text;
}

}  // namespace

TReminder ReminderOf(const CalDAV::TCDDueAlarm& due) {
  const CalDAV::TCDItem& item = *due.Alarm.Item;
  TReminder reminder;
  reminder.UID = QString::fromStdString(item.FUID);
  // An item without a UID is named by its href's file name instead.
  const QString resource = reminder.UID.isEmpty()
                               ? QString::fromStdString(CalDAV::HrefFileName(item.FHref))
                               : reminder.UID;
  reminder.RecurrenceID = due.RecurrenceID;
  reminder.OccurrenceStart = due.Alarm.OccurrenceStart;
  reminder.At = due.Alarm.At;
  // The three strings fill %1 to %3 at once. Each following arg() then fills the lowest remaining
  // marker: %4 gets Index, %5 gets At.
  reminder.Key =
      QStringLiteral("%1|%2|%3|%4|%5")
          .arg(resource, QString::fromStdString(due.RecurrenceID),
               QString::fromStdString(CalDAV::FormatWallClockValue(reminder.OccurrenceStart)))
          .arg(due.Index)
          .arg(QString::fromStdString(CalDAV::FormatWallClockValue(reminder.At)));
  reminder.Summary = QString::fromStdU16String(due.Summary);
  if (reminder.Summary.isEmpty()) reminder.Summary = QStringLiteral("(no title)");
  // Task or event is decided by the item's dynamic type.
  reminder.Task = dynamic_cast<const CalDAV::TCDTask*>(&item) != nullptr;
  reminder.When = When(due, reminder.Task);
  reminder.Where = QString::fromStdU16String(item.FLocation);
  return reminder;
}

QString ReminderBody(const TReminder& reminder) {
  return reminder.Where.isEmpty() ? reminder.When
                                  : reminder.When + QLatin1Char('\n') + reminder.Where;
}
