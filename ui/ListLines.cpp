#include "ListLines.h"

#include "Formats.h"
#include "WideText.h"

namespace {

QString NameAt(const QStringList& names, int index) {
  return index >= 0 && index < names.size() ? names[index] : QString::number(index);
}

}  // namespace

const QStringList& MethodNames() {
  static const QStringList names{QStringLiteral("Pop-up"), QStringLiteral("Email")};
  return names;
}

const QStringList& PeriodNames() {
  static const QStringList names{QStringLiteral("minutes"), QStringLiteral("hours"),
                                 QStringLiteral("days"), QStringLiteral("weeks")};
  return names;
}

QString EventLine(const CalDAV::TCDEvent& event, const QLocale& locale) {
  return QStringLiteral("%1 - %2  %3")
      .arg(DateTimeText(event.FStart, locale), DateTimeText(event.EndTime(), locale),
           ToQString(event.FSummary));
}

QString TaskLine(const CalDAV::TCDTask& task) {
  return ToQString(task.FSummary);
}

QString ReminderLine(const CalDAV::TCDReminder& reminder) {
  return QStringLiteral("%1 %2 %3")
      .arg(NameAt(MethodNames(), reminder.Method))
      .arg(reminder.Count)
      .arg(NameAt(PeriodNames(), reminder.Period));
}
