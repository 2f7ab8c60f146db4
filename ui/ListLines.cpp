#include "ListLines.h"

#include "DateParts.h"
#include "Formats.h"
#include "WideText.h"

#include <QStringBuilder>

#include <strings.h>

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

// Each text is put together in one piece (QStringBuilder): a list has thousands.
QString EventWhen(const CalDAV::TCDEvent& event, const TLineFormat& format) {
  if (event.FStart == 0) return QStringLiteral("(no date)");
  const QString start = format.Date(event.FStart);
  if (event.FAllDay) {
    const CalDAV::TDateTime last = LastDayOf(event);
    if (DateOf(last) == DateOf(event.FStart)) return start % QStringLiteral(" (all day)");
    return start % kDash % format.Date(last) % QStringLiteral(" (all day)");
  }
  // A timed event shows its times, midnight included.
  const CalDAV::TDateTime end = event.EndTime();
  const QString from = start % QLatin1Char(' ') % format.Time(event.FStart);
  if (end <= event.FStart) return from;
  if (DateOf(end) == DateOf(event.FStart)) return from % kDash % format.Time(end);
  return from % kDash % format.Date(end) % QLatin1Char(' ') % format.Time(end);
}

// Values equal to the millisecond (the precision they are written with) sort alike.
long long Milliseconds(CalDAV::TDateTime value) {
  return std::llround(value * 86400000.0);
}

// The line of an event, for the list and for its tool tip.
QString EventText(const CalDAV::TCDEvent& event, const TLineFormat& format, bool recurring) {
  return EventWhen(event, format) % QLatin1String("  ") % (recurring ? kSeriesMark : QString()) %
         ToQString(event.FSummary);
}

template <class TItem>
std::vector<TItemLine> SortedLines(const std::vector<TItem*>& items,
                                   TItemLine (*line)(TItem&, const TLineFormat&),
                                   const QLocale& locale) {
  std::vector<std::pair<TLineKey, TItem*>> keyed;
  keyed.reserve(items.size());
  for (TItem* item : items) keyed.emplace_back(TLineOrder::Key(*item), item);
  const TLineOrder order(locale);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return order(a.first, b.first); });
  const TLineFormat format(locale);
  std::vector<TItemLine> lines;
  lines.reserve(keyed.size());
  for (const auto& entry : keyed) lines.push_back(line(*entry.second, format));
  return lines;
}

template <class TItem>
std::vector<TItem*> ItemsOf(const CalDAV::TCDCalendar& calendar, int32_t count,
                            TItem* (CalDAV::TCDCalendar::*get)(int32_t) const) {
  std::vector<TItem*> items;
  items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) items.push_back((calendar.*get)(i));
  return items;
}

template <class TItem>
std::vector<TItem*> ItemsOf(const std::vector<std::unique_ptr<TItem>>& list) {
  std::vector<TItem*> items;
  items.reserve(list.size());
  for (const auto& item : list) items.push_back(item.get());
  return items;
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
  if (!event.FRRule.empty()) return true;
  // Most events have no RDATE line anywhere; looking for one in the main
  // component takes the name of every line apart, which a list of thousands
  // of events feels.
  bool anyRDate = false;
  for (int32_t i = 0; i < event.FLines.Count() && !anyRDate; ++i) {
    const std::string_view line = event.FLines.View(i);
    anyRDate =
        line.size() >= 5 && (line[0] | 0x20) == 'r' && strncasecmp(line.data(), "RDATE", 5) == 0;
  }
  return anyRDate && event.FindProp("RDATE", {}) >= 0;
}

TLineFormat::TLineFormat(const QLocale& locale)
    : FLocale(locale),
      FDateFormat(MediumDateFormat(locale)),
      FTimeFormat(ShortTimeFormat(locale)) {}

QString TLineFormat::Date(CalDAV::TDateTime value) const {
  const QDate date = DateOf(value);
  QString& text = FDates[date.toJulianDay()];
  if (text.isEmpty()) text = FLocale.toString(date, FDateFormat);
  return text;
}

QString TLineFormat::Time(CalDAV::TDateTime value) const {
  const QTime time = TimeOf(value);
  QString& text = FTimes[time.msecsSinceStartOfDay()];
  if (text.isEmpty()) text = FLocale.toString(time, FTimeFormat);
  return text;
}

QString TLineFormat::DateAndTime(CalDAV::TDateTime value) const {
  QString text = Date(value);
  if (TimeOf(value) != QTime(0, 0)) text += QLatin1Char(' ') + Time(value);
  return text;
}

QString EventLine(const CalDAV::TCDEvent& event, const TLineFormat& format) {
  return EventText(event, format, IsRecurring(event));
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

TLineKey TLineOrder::Key(const CalDAV::TCDEvent& event) {
  return {false, Milliseconds(event.FStart), ToQString(event.FSummary)};
}

TLineKey TLineOrder::Key(const CalDAV::TCDTask& task) {
  const CalDAV::TDateTime due = task.Due();
  return {due == 0, Milliseconds(due), ToQString(task.FSummary)};
}

bool TLineOrder::operator()(const TLineKey& a, const TLineKey& b) const {
  if (a.Undated != b.Undated) return b.Undated;
  if (a.When != b.When) return a.When < b.When;
  return FCollator.compare(a.Summary, b.Summary) < 0;
}

bool TLineOrder::operator()(const CalDAV::TCDEvent& a, const CalDAV::TCDEvent& b) const {
  return (*this)(Key(a), Key(b));
}

bool TLineOrder::operator()(const CalDAV::TCDTask& a, const CalDAV::TCDTask& b) const {
  return (*this)(Key(a), Key(b));
}

std::vector<TItemLine> EventLines(const CalDAV::TCDCalendar& calendar, const QLocale& locale) {
  return SortedLines(ItemsOf(calendar, calendar.EventCount(), &CalDAV::TCDCalendar::GetEvent),
                     &EventItemLine, locale);
}

std::vector<TItemLine> TaskLines(const CalDAV::TCDCalendar& calendar, const QLocale& locale) {
  return SortedLines(ItemsOf(calendar, calendar.TaskCount(), &CalDAV::TCDCalendar::GetTask),
                     &TaskItemLine, locale);
}

std::vector<TItemLine> EventLines(const std::vector<std::unique_ptr<CalDAV::TCDEvent>>& events,
                                  const QLocale& locale) {
  return SortedLines(ItemsOf(events), &EventItemLine, locale);
}

std::vector<TItemLine> TaskLines(const std::vector<std::unique_ptr<CalDAV::TCDTask>>& tasks,
                                 const QLocale& locale) {
  return SortedLines(ItemsOf(tasks), &TaskItemLine, locale);
}

TItemLine EventItemLine(CalDAV::TCDEvent& event, const TLineFormat& format) {
  const bool recurring = IsRecurring(event);
  TItemLine line{&event, EventText(event, format, recurring), {}, {}};
  // The whole line, for when the list is too narrow for it.
  line.ToolTip = line.Text;
  if (recurring)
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
