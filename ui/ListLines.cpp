#include "ListLines.h"

#include "DateParts.h"
#include "Formats.h"
#include "WideText.h"

#include <algorithm>
#include <cmath>

namespace {

// Between the two ends of a span, as in "10:00 – 11:30".
const QString kDash = QStringLiteral(" \u2013 ");
// Before the summary of a recurring event: a clockwise arrow, as for "again".
const QString kSeriesMark = QStringLiteral("\u21bb ");

QString NameAt(const QStringList& names, int index) {
  return index >= 0 && index < names.size() ? names[index] : QString::number(index);
}

// The singular of the period names, for a count of one.
const QStringList& PeriodNamesOfOne() {
  static const QStringList names{QStringLiteral("minute"), QStringLiteral("hour"),
                                 QStringLiteral("day"), QStringLiteral("week")};
  return names;
}

QString EventWhen(const CalDAV::TCDEvent& event, const TLineFormat& format) {
  if (event.FStart == 0) return QStringLiteral("(no date)");
  if (event.FAllDay) {
    const CalDAV::TDateTime last = LastDayOf(event);
    QString text = format.Date(event.FStart);
    if (DateOf(last) != DateOf(event.FStart)) text += kDash + format.Date(last);
    return text + QStringLiteral(" (all day)");
  }
  // A timed event shows its times, midnight included.
  const CalDAV::TDateTime end = event.EndTime();
  QString text = format.Date(event.FStart) + QLatin1Char(' ') + format.Time(event.FStart);
  if (end <= event.FStart) return text;
  text += kDash;
  if (DateOf(end) != DateOf(event.FStart)) text += format.Date(end) + QLatin1Char(' ');
  return text + format.Time(end);
}

// Values equal to the millisecond (the precision they are written with) sort alike.
long long Milliseconds(CalDAV::TDateTime value) {
  return std::llround(value * 86400000.0);
}

template <class TItem>
std::vector<TItemLine> SortedLines(const CalDAV::TCDCalendar& calendar, int32_t count,
                                   TItem* (CalDAV::TCDCalendar::*get)(int32_t) const,
                                   TItemLine (*line)(TItem&, const TLineFormat&),
                                   const QLocale& locale) {
  std::vector<TItem*> items;
  items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) items.push_back((calendar.*get)(i));
  const TLineOrder order(locale);
  std::stable_sort(items.begin(), items.end(),
                   [&](const TItem* a, const TItem* b) { return order(*a, *b); });
  const TLineFormat format(locale);
  std::vector<TItemLine> lines;
  lines.reserve(items.size());
  for (TItem* item : items) lines.push_back(line(*item, format));
  return lines;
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

CalDAV::TDateTime LastDayOf(const CalDAV::TCDEvent& event) {
  return std::max(event.FStart, event.EndTime() - 1);
}

bool IsRecurring(const CalDAV::TCDEvent& event) {
  return !event.FRRule.empty() || event.FindProp("RDATE", {}) >= 0;
}

TLineFormat::TLineFormat(const QLocale& locale)
    : FLocale(locale),
      FDateFormat(MediumDateFormat(locale)),
      FTimeFormat(ShortTimeFormat(locale)) {}

QString TLineFormat::Date(CalDAV::TDateTime value) const {
  return FLocale.toString(DateOf(value), FDateFormat);
}

QString TLineFormat::Time(CalDAV::TDateTime value) const {
  return FLocale.toString(TimeOf(value), FTimeFormat);
}

QString TLineFormat::DateAndTime(CalDAV::TDateTime value) const {
  QString text = Date(value);
  if (TimeOf(value) != QTime(0, 0)) text += QLatin1Char(' ') + Time(value);
  return text;
}

QString EventLine(const CalDAV::TCDEvent& event, const TLineFormat& format) {
  return EventWhen(event, format) + QStringLiteral("  ") +
         (IsRecurring(event) ? kSeriesMark : QString()) + ToQString(event.FSummary);
}

QString TaskLine(const CalDAV::TCDTask& task, const TLineFormat& format) {
  QString text = ToQString(task.FSummary);
  if (task.Due() != 0) text += QStringLiteral("  (due %1)").arg(format.DateAndTime(task.Due()));
  return text;
}

QString ReminderLine(const CalDAV::TCDReminder& reminder) {
  // English has one form for one and another for every other count, zero included.
  const QStringList& periods = reminder.Count == 1 ? PeriodNamesOfOne() : PeriodNames();
  return QStringLiteral("%1 %2 %3")
      .arg(NameAt(MethodNames(), reminder.Method))
      .arg(reminder.Count)
      .arg(NameAt(periods, reminder.Period));
}

TLineOrder::TLineOrder(const QLocale& locale) : FCollator(locale) {
  FCollator.setCaseSensitivity(Qt::CaseInsensitive);
  FCollator.setNumericMode(true);
}

bool TLineOrder::operator()(const CalDAV::TCDEvent& a, const CalDAV::TCDEvent& b) const {
  const long long startA = Milliseconds(a.FStart), startB = Milliseconds(b.FStart);
  return startA != startB ? startA < startB : SummaryBefore(a, b);
}

bool TLineOrder::operator()(const CalDAV::TCDTask& a, const CalDAV::TCDTask& b) const {
  const bool datedA = a.Due() != 0, datedB = b.Due() != 0;
  if (datedA != datedB) return datedA;
  const long long dueA = Milliseconds(a.Due()), dueB = Milliseconds(b.Due());
  return dueA != dueB ? dueA < dueB : SummaryBefore(a, b);
}

bool TLineOrder::SummaryBefore(const CalDAV::TCDItem& a, const CalDAV::TCDItem& b) const {
  return FCollator.compare(ToQString(a.FSummary), ToQString(b.FSummary)) < 0;
}

std::vector<TItemLine> EventLines(const CalDAV::TCDCalendar& calendar, const QLocale& locale) {
  return SortedLines(calendar, calendar.EventCount(), &CalDAV::TCDCalendar::GetEvent,
                     &EventItemLine, locale);
}

std::vector<TItemLine> TaskLines(const CalDAV::TCDCalendar& calendar, const QLocale& locale) {
  return SortedLines(calendar, calendar.TaskCount(), &CalDAV::TCDCalendar::GetTask, &TaskItemLine,
                     locale);
}

TItemLine EventItemLine(CalDAV::TCDEvent& event, const TLineFormat& format) {
  TItemLine line{&event, EventLine(event, format), {}, {}};
  // The whole line, for when the list is too narrow for it.
  line.ToolTip = line.Text;
  if (IsRecurring(event))
    line.ToolTip += QStringLiteral("\nA recurring event: the dates are those of its first time.");
  return line;
}

TItemLine TaskItemLine(CalDAV::TCDTask& task, const TLineFormat& format) {
  TItemLine line{&task, TaskLine(task, format), {}, task.FCompleted};
  line.ToolTip = line.Text;
  return line;
}

bool MatchesFilter(const CalDAV::TCDItem& item, const QString& filter) {
  const QStringList words = filter.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return true;
  const QString text = ToQString(item.FSummary) + QLatin1Char('\n') + ToQString(item.FLocation) +
                       QLatin1Char('\n') + ToQString(item.FDescription);
  return std::all_of(words.begin(), words.end(),
                     [&](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
}
