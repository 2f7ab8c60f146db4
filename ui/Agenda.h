// The agenda: what happens when, a week at a time in local time. A heading
// per day, today first, under it the occurrences of the calendar's events
// that day and the tasks due that day. Page Up and Page Down (or the buttons)
// show the previous and the next week, Home today's again.
#pragma once

#include <QAbstractListModel>
#include <QWidget>

#include <vector>

#include "CalDAV.h"
#include "Clock.h"
#include "ListLines.h"

class QLabel;
class QListView;
class QPushButton;

// One line of the agenda: a day's heading, an occurrence or a task due.
struct TAgendaLine {
  QString Text;
  bool Heading = false;
  CalDAV::TCDEvent* Event = nullptr;    // the event whose occurrence this is
  CalDAV::TCDTask* Task = nullptr;      // the task due
  CalDAV::TDateTime OriginalStart = 0;  // of the occurrence, as its series puts it
  bool Recurring = false;
};

// The lines of `days` days from the day of `from` (local time).
std::vector<TAgendaLine> AgendaLines(const CalDAV::TCDCalendar& calendar, CalDAV::TDateTime from,
                                     int days, const TLineFormat& format);

class TAgendaModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void SetLines(std::vector<TAgendaLine> lines);
  const TAgendaLine* Line(int row) const;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<TAgendaLine> FLines;
};

class TAgendaView : public QWidget {
  Q_OBJECT
 public:
  explicit TAgendaView(QWidget* parent);

  void SetClock(TClock clock) { FClock = std::move(clock); }
  // Fills the lines again from the calendar (null: no lines), for the week shown.
  void Fill(const CalDAV::TCDCalendar* calendar);
  // The week that starts today, then the one before or after it.
  void ShowToday();
  void ShowWeek(int offset);
  // The line of the selected occurrence or task; null for none or a heading.
  const TAgendaLine* SelectedLine() const;
  CalDAV::TDateTime FirstDay() const { return FFirstDay; }
  QListView* List() const { return FList; }

 signals:
  // Enter or a double-click on an occurrence or a task, and the Delete key.
  void OpenLine();
  void DeleteLine();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TClock FClock = CalDAV::Now;
  const CalDAV::TCDCalendar* FCalendar = nullptr;
  CalDAV::TDateTime FFirstDay = 0;
  TLineFormat FFormat;
  TAgendaModel* FModel;
  QLabel* FRangeLbl;
  QPushButton* FPreviousBtn;
  QPushButton* FTodayBtn;
  QPushButton* FNextBtn;
  QListView* FList;
};
