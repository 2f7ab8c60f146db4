// The lines of the list boxes: one per event, task and reminder, and the order
// and filter of the item lists.
#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <QHash>

#include <memory>
#include <optional>
#include <vector>

#include "CalDAV.h"
#include "ReminderText.h"

// One line of a list of items, and the item it stands for.
struct TItemLine {
  CalDAV::TCDItem* Item = nullptr;
  QString Text;
  QString ToolTip;
  std::optional<bool> Ticked;  // a check box on the line, ticked or not
};

// The locale's formats for list lines, worked out once for a whole list. The
// thousands of lines of a list fall on far fewer days and minutes: the text of
// each is made once.
class TLineFormat {
 public:
  explicit TLineFormat(const QLocale& locale = QLocale());
  QString Date(CalDAV::TDateTime value) const;  // "Tue, 5 Mar 2024"
  QString Time(CalDAV::TDateTime value) const;  // "10:00"
  // The date, and the time of day unless it is midnight (a date-only value).
  QString DateAndTime(CalDAV::TDateTime value) const;
  const QLocale& Locale() const { return FLocale; }

 private:
  QLocale FLocale;
  QString FDateFormat, FTimeFormat;
  mutable QHash<qint64, QString> FDates;  // by day (TDateTime's whole days)
  mutable QHash<int, QString> FTimes;     // by second of the day
};

// RFC 5545 3.6.1: the DTEND of an all-day event is the day after its last day.
// The last day is never before the first.
CalDAV::TDateTime LastDayOf(const CalDAV::TCDEvent& event);

// When the event takes place, then its summary: "Tue, 5 Mar 2024 10:00 – 11:30  Stand-up",
// "Wed, 6 Mar 2024 – Fri, 8 Mar 2024 (all day)  Holiday"; a series is marked "↻".
QString EventLine(const CalDAV::TCDEvent& event, const TLineFormat& format = TLineFormat());
// The summary, then the due time when there is one: "Report  (due Fri, 1 Jun 2024 17:00)".
QString TaskLine(const CalDAV::TCDTask& task, const TLineFormat& format = TLineFormat());

// The lines of the item lists, with the item each stands for.
TItemLine EventItemLine(CalDAV::TCDEvent& event, const TLineFormat& format = TLineFormat());
TItemLine TaskItemLine(CalDAV::TCDTask& task, const TLineFormat& format = TLineFormat());

// What the place of an item's line depends on, worked out once per item for
// the thousands of comparisons of a sort.
struct TLineKey {
  bool Undated = false;  // a task without a due time
  long long When = 0;    // the start or due time, to the millisecond
  QStringView Summary;   // the item's own: the key lives no longer than the item's summary
};

// The order of the lists: events by start, tasks by due time with the undated
// ones last; then by summary as the locale sorts words (numbers by value).
class TLineOrder {
 public:
  explicit TLineOrder(const QLocale& locale = QLocale());
  static TLineKey Key(const CalDAV::TCDEvent& event);
  static TLineKey Key(const CalDAV::TCDTask& task);
  bool operator()(const TLineKey& a, const TLineKey& b) const;
  bool operator()(const CalDAV::TCDEvent& a, const CalDAV::TCDEvent& b) const;
  bool operator()(const CalDAV::TCDTask& a, const CalDAV::TCDTask& b) const;

 private:
  QCollator FCollator;
};

// The lines of the calendar's events and tasks, in the order above; items that
// sort alike keep the calendar's order.
std::vector<TItemLine> EventLines(const CalDAV::TCDCalendar& calendar,
                                  const QLocale& locale = QLocale());
std::vector<TItemLine> TaskLines(const CalDAV::TCDCalendar& calendar,
                                 const QLocale& locale = QLocale());
// The same with the texts of dates and times `format` made before: a list
// filled again and again formats each of its days once.
std::vector<TItemLine> EventLines(const CalDAV::TCDCalendar& calendar, const TLineFormat& format);
std::vector<TItemLine> TaskLines(const CalDAV::TCDCalendar& calendar, const TLineFormat& format);
// The same for the items of a load not yet applied. These read the items
// alone, so a worker thread may make the lines of items no other thread sees.
std::vector<TItemLine> EventLines(const std::vector<std::unique_ptr<CalDAV::TCDEvent>>& events,
                                  const QLocale& locale = QLocale());
std::vector<TItemLine> TaskLines(const std::vector<std::unique_ptr<CalDAV::TCDTask>>& tasks,
                                 const QLocale& locale = QLocale());

// Every word of `filter` occurs in the item's summary, location or description,
// whatever the letter case; an empty filter lets every item through.
bool MatchesFilter(const CalDAV::TCDItem& item, const QString& filter);
