#include "ListLines.h"

#include "DateParts.h"
#include "Formats.h"
#include "WideText.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// Between the two ends of a span, as in "10:00 – 11:30".
constexpr QStringView kDash = u" \u2013 ";
// Before the summary of a recurring event: a clockwise arrow, as for "again".
constexpr QStringView kSeriesMark = u"\u21bb ";
constexpr QStringView kSpace = u" ";
// Between when an event takes place and its summary.
constexpr QStringView kGap = u"  ";

// The parts of a line, put together with one allocation: a list has
// thousands. The texts they point into outlive the Joined call.
class TParts {
 public:
  TParts& operator<<(QStringView part) {
    FParts[FCount++] = part;
    FSize += part.size();
    return *this;
  }
  QString Joined() const {
    QString text(FSize, Qt::Uninitialized);
    QChar* out = text.data();
    for (size_t i = 0; i < FCount; ++i) out = std::copy(FParts[i].begin(), FParts[i].end(), out);
    return text;
  }

 private:
  // The most an event's line has: two dates and times, their separators, the
  // mark of a series and the summary.
  std::array<QStringView, 10> FParts;
  size_t FCount = 0;
  qsizetype FSize = 0;
};

// The day and the millisecond of the day of a value, as DecodeDate and
// DecodeTime round it: the texts of dates and times are looked up by these
// without taking the value apart. Values outside the years 1 to 9999, which
// those clamp, have none.
struct TDayAndTime {
  long long Day = 0, Ms = 0;
};
std::optional<TDayAndTime> SplitValue(CalDAV::TDateTime value) {
  constexpr long long kMsPerDay = 86400000;
  if (!(value >= -693593.0 && value < 2958466.0 - 1.0 / kMsPerDay)) return std::nullopt;
  const long long ms = std::llround(value * kMsPerDay);
  const long long day = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  return TDayAndTime{day, ms - day * kMsPerDay};
}

// The two values fall on the same day.
bool SameDay(CalDAV::TDateTime a, CalDAV::TDateTime b) {
  const auto dayA = SplitValue(a), dayB = SplitValue(b);
  return dayA && dayB ? dayA->Day == dayB->Day : DateOf(a) == DateOf(b);
}

// Values equal to the millisecond (the precision they are written with) sort alike.
long long Milliseconds(CalDAV::TDateTime value) {
  return std::llround(value * 86400000.0);
}

// The line of an event, for the list and for its tool tip, with the summary
// made a QString already: "Tue, 5 Mar 2024 10:00 – 11:30  Stand-up".
// The days a recurring event's line looks ahead for its next occurrence: a
// yearly series has one within them; a series that has ended shows its first.
constexpr double kNextOccurrenceDays = 400;

// The line of an event, for the list and for its tool tip, with the summary
// made a QString already: "Tue, 5 Mar 2024 10:00 – 11:30  Stand-up". A
// recurring event shows its next occurrence.
QString EventText(const CalDAV::TCDEvent& event, const TLineFormat& format, bool recurring,
                  QStringView summary) {
  CalDAV::TDateTime start = event.FStart, end = event.EndTime();
  CalDAV::TSeriesOccurrence next;
  if (recurring && start != 0 &&
      CalDAV::NextOccurrence(event, CalDAV::Now(), kNextOccurrenceDays, next)) {
    start = next.Start;
    end = next.End;
  }
  QString startDate, startTime, endDate, endTime;
  TParts parts;
  if (start == 0) {
    parts << u"(no date)";
  } else if (event.FAllDay) {
    parts << (startDate = format.Date(start));
    const CalDAV::TDateTime last = std::max(start, end - 1);
    if (!SameDay(last, start)) parts << kDash << (endDate = format.Date(last));
    parts << u" (all day)";
  } else {
    // A timed event shows its times, midnight included.
    parts << (startDate = format.Date(start)) << kSpace << (startTime = format.Time(start));
    if (end > start) {
      parts << kDash;
      if (!SameDay(end, start)) parts << (endDate = format.Date(end)) << kSpace;
      parts << (endTime = format.Time(end));
    }
  }
  parts << kGap;
  if (recurring) parts << kSeriesMark;
  return (parts << summary).Joined();
}

QString TaskText(const CalDAV::TCDTask& task, const TLineFormat& format, QStringView summary) {
  if (task.Due() == 0) return summary.toString();
  const QString due = format.DateAndTime(task.Due());
  return (TParts() << summary << u"  (due " << due << u")").Joined();
}

TItemLine EventItemLineOf(CalDAV::TCDEvent& event, const TLineFormat& format, QStringView summary) {
  const bool recurring = CalDAV::IsRecurring(event);
  TItemLine line{&event, EventText(event, format, recurring, summary), {}, {}};
  // The whole line, for when the list is too narrow for it.
  line.ToolTip = line.Text;
  if (recurring)
    line.ToolTip += QStringLiteral(
        "\nA recurring event: the dates are those of its next time; the agenda "
        "shows every time.");
  return line;
}

TItemLine TaskItemLineOf(CalDAV::TCDTask& task, const TLineFormat& format, QStringView summary) {
  TItemLine line{&task, TaskText(task, format, summary), {}, task.FCompleted};
  line.ToolTip = line.Text;
  return line;
}

// Each item's line is made with its sort key, in the order the items were
// loaded, and the lines sorted after: made in the order they are shown, each
// would read an item the processor's cache holds no more. The key and the
// line read the item's summary where it is.
template <class TItem>
std::vector<TItemLine> SortedLines(const std::vector<TItem*>& items,
                                   TItemLine (*line)(TItem&, const TLineFormat&, QStringView),
                                   const TLineFormat& format) {
  std::vector<std::pair<TLineKey, size_t>> keyed;
  std::vector<TItemLine> made;
  keyed.reserve(items.size());
  made.reserve(items.size());
  for (TItem* item : items) {
    TLineKey key = TLineOrder::Key(*item);
    made.push_back(line(*item, format, key.Summary));
    keyed.emplace_back(std::move(key), made.size() - 1);
  }
  const TLineOrder order(format.Locale());
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return order(a.first, b.first); });
  std::vector<TItemLine> lines;
  lines.reserve(keyed.size());
  for (const auto& entry : keyed) lines.push_back(std::move(made[entry.second]));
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

CalDAV::TDateTime LastDayOf(const CalDAV::TCDEvent& event) {
  return std::max(event.FStart, event.EndTime() - 1);
}

TLineFormat::TLineFormat(const QLocale& locale)
    : FLocale(locale),
      FDateFormat(MediumDateFormat(locale)),
      FTimeFormat(ShortTimeFormat(locale)) {}

QString TLineFormat::Date(CalDAV::TDateTime value) const {
  const auto split = SplitValue(value);
  if (!split) return FLocale.toString(DateOf(value), FDateFormat);
  QString& text = FDates[split->Day];
  if (text.isEmpty()) text = FLocale.toString(DateOf(value), FDateFormat);
  return text;
}

QString TLineFormat::Time(CalDAV::TDateTime value) const {
  const auto split = SplitValue(value);
  if (!split) return FLocale.toString(TimeOf(value), FTimeFormat);
  // TimeOf drops the milliseconds.
  QString& text = FTimes[static_cast<int>(split->Ms / 1000)];
  if (text.isEmpty()) text = FLocale.toString(TimeOf(value), FTimeFormat);
  return text;
}

QString TLineFormat::DateAndTime(CalDAV::TDateTime value) const {
  QString text = Date(value);
  if (TimeOf(value) != QTime(0, 0)) text += QLatin1Char(' ') + Time(value);
  return text;
}

QString EventLine(const CalDAV::TCDEvent& event, const TLineFormat& format) {
  return EventText(event, format, CalDAV::IsRecurring(event), event.FSummary);
}

QString TaskLine(const CalDAV::TCDTask& task, const TLineFormat& format) {
  return TaskText(task, format, task.FSummary);
}

TLineOrder::TLineOrder(const QLocale& locale) : FCollator(locale) {
  FCollator.setCaseSensitivity(Qt::CaseInsensitive);
  FCollator.setNumericMode(true);
}

TLineKey TLineOrder::Key(const CalDAV::TCDEvent& event) {
  return {false, Milliseconds(event.FStart), event.FSummary};
}

TLineKey TLineOrder::Key(const CalDAV::TCDTask& task) {
  const CalDAV::TDateTime due = task.Due();
  return {due == 0, Milliseconds(due), task.FSummary};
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
  return EventLines(calendar, TLineFormat(locale));
}

std::vector<TItemLine> TaskLines(const CalDAV::TCDCalendar& calendar, const QLocale& locale) {
  return TaskLines(calendar, TLineFormat(locale));
}

std::vector<TItemLine> EventLines(const CalDAV::TCDCalendar& calendar, const TLineFormat& format) {
  return SortedLines(ItemsOf(calendar, calendar.EventCount(), &CalDAV::TCDCalendar::GetEvent),
                     &EventItemLineOf, format);
}

std::vector<TItemLine> TaskLines(const CalDAV::TCDCalendar& calendar, const TLineFormat& format) {
  return SortedLines(ItemsOf(calendar, calendar.TaskCount(), &CalDAV::TCDCalendar::GetTask),
                     &TaskItemLineOf, format);
}

std::vector<TItemLine> EventLines(const std::vector<std::unique_ptr<CalDAV::TCDEvent>>& events,
                                  const QLocale& locale) {
  return SortedLines(ItemsOf(events), &EventItemLineOf, TLineFormat(locale));
}

std::vector<TItemLine> TaskLines(const std::vector<std::unique_ptr<CalDAV::TCDTask>>& tasks,
                                 const QLocale& locale) {
  return SortedLines(ItemsOf(tasks), &TaskItemLineOf, TLineFormat(locale));
}

TItemLine EventItemLine(CalDAV::TCDEvent& event, const TLineFormat& format) {
  return EventItemLineOf(event, format, event.FSummary);
}

TItemLine TaskItemLine(CalDAV::TCDTask& task, const TLineFormat& format) {
  return TaskItemLineOf(task, format, task.FSummary);
}

bool MatchesFilter(const CalDAV::TCDItem& item, const QString& filter) {
  const QStringList words = filter.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return true;
  const QString text = ToQString(item.FSummary) + QLatin1Char('\n') + ToQString(item.FLocation) +
                       QLatin1Char('\n') + ToQString(item.FDescription);
  return std::all_of(words.begin(), words.end(),
                     [&](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
}
