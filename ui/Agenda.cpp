// The agenda's lines come from TCDCalendar::Occurrences for the week shown and
// from the tasks' due dates; a fill after each change of the lists or the week.
#include "Agenda.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "FormLayout.h"

namespace {

// The length of one page of the agenda in days: ShowWeek moves the first day by this many, and
// Fill's range label ends six days after the first.
constexpr int kDaysShown = 7;

// Builds the indented text of one occurrence as it falls on `day`, where a TDateTime counts days,
// so `day + 1` is the next midnight. An all-day occurrence says so. One that began on an earlier
// day shows an ellipsis and its end time. Otherwise the start time shows, followed by " – end"
// only when the end is after the start and before the next midnight. For example, 23:00 to 01:00
// shows the start time alone on its first day, and "… 01:00" on the second.
QString OccurrenceText(const CalDAV::TCDOccurrence& occurrence, CalDAV::TDateTime day,
                       const TLineFormat& format) {
  QString when;
  if (occurrence.AllDay)
    when = QStringLiteral("All day");
  else if (occurrence.Start < day)
    when = QStringLiteral("\u2026 %1").arg(format.Time(occurrence.End));
  else
    when = format.Time(occurrence.Start) +
           (occurrence.End > occurrence.Start && occurrence.End < day + 1
                ? QStringLiteral(" \u2013 ") + format.Time(occurrence.End)
                : QString());
  // The same condition that sets TAgendaLine::Recurring also marks the line.
  const QString mark = occurrence.RecurrenceID.empty() ? QString() : QStringLiteral("\u21bb ");
  return QStringLiteral("    %1  %2%3")
      .arg(when, mark, QString::fromStdU16String(occurrence.Summary));
}

}  // namespace

std::vector<TAgendaLine> AgendaLines(const CalDAV::TCDCalendar& calendar, CalDAV::TDateTime from,
                                     int days, const TLineFormat& format) {
  // Flooring drops the time of day, so `first + d` is the midnight d days later. The occurrences
  // of the whole span are fetched once, and each day below picks its own from them.
  const CalDAV::TDateTime first = std::floor(from);
  const std::vector<CalDAV::TCDOccurrence> occurrences = calendar.Occurrences(first, first + days);
  std::vector<TAgendaLine> lines;
  for (int d = 0; d < days; ++d) {
    const CalDAV::TDateTime day = first + d;
    lines.push_back({format.Date(day), true});
    // The size right after the heading: if nothing is added for the day, the check at the end of
    // the loop sees the same size.
    const size_t heading = lines.size();
    for (const CalDAV::TCDOccurrence& occurrence : occurrences) {
      const CalDAV::TDateTime end = occurrence.End;
      // An occurrence belongs to the day when it starts before the next midnight and either ends
      // after this midnight or is zero-length and starts on this day. An event from 22:00 to the
      // next midnight shows only on its first day. A zero-length one at exactly midnight shows
      // only on the day it starts.
      const bool onDay = occurrence.Start < day + 1 &&
                         (end > day || (occurrence.Start >= day && end == occurrence.Start));
      if (!onDay) continue;
      TAgendaLine line;
      line.Text = OccurrenceText(occurrence, day, format);
      line.Event = occurrence.Event;
      line.Recurring = !occurrence.RecurrenceID.empty();
      // A single event keeps its own start. For a recurring one, the series is expanded over a
      // window one day wider on each side, and the entry with the same RecurrenceID gives the
      // start; it stays 0 if none matches.
      line.OriginalStart = line.Recurring ? 0 : occurrence.Start;
      if (line.Recurring) {
        // The original start, as the series names the occurrence.
        for (const auto& own :
             CalDAV::ExpandEvent(*occurrence.Event, occurrence.Start - 1, occurrence.End + 1))
          if (own.RecurrenceID == occurrence.RecurrenceID) line.OriginalStart = own.OriginalStart;
      }
      lines.push_back(std::move(line));
    }
    // Tasks come after the day's occurrences, in calendar order. A due date of 0 means none, so
    // such tasks never show; the others show on the day their due date floors to.
    for (int32_t i = 0; i < calendar.TaskCount(); ++i) {
      CalDAV::TCDTask* task = calendar.GetTask(i);
      if (task->Due() == 0 || std::floor(task->Due()) != day) continue;
      TAgendaLine line;
      line.Text = QStringLiteral("    %1  %2 %3")
                      .arg(format.Time(task->Due()),
                           task->FCompleted ? QStringLiteral("\u2611") : QStringLiteral("\u2610"),
                           QString::fromStdU16String(task->FSummary));
      line.Task = task;
      lines.push_back(std::move(line));
    }
    // An empty day still gets a line, but with no event or task, so flags() leaves it
    // unselectable.
    if (lines.size() == heading) lines.push_back({QStringLiteral("    Nothing planned"), false});
  }
  return lines;
}

// A full reset: pointers earlier returned by Line() point into the old vector and must not be used
// after this.
void TAgendaModel::SetLines(std::vector<TAgendaLine> lines) {
  beginResetModel();
  FLines = std::move(lines);
  endResetModel();
}

// Null for any row outside the list, including the -1 of an invalid index.
const TAgendaLine* TAgendaModel::Line(int row) const {
  return row >= 0 && row < static_cast<int>(FLines.size()) ? &FLines[row] : nullptr;
}

// A flat list: only the invisible root has rows.
int TAgendaModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FLines.size());
}

QVariant TAgendaModel::data(const QModelIndex& index, int role) const {
  const TAgendaLine* line = Line(index.row());
  if (!line) return {};
  if (role == Qt::DisplayRole) return line->Text;
  if (role == Qt::FontRole && line->Heading) {
    QFont font;
    font.setBold(true);
    return font;
  }
  return {};
}

Qt::ItemFlags TAgendaModel::flags(const QModelIndex& index) const {
  const TAgendaLine* line = Line(index.row());
  // Headings and empty days are no choice to make.
  if (!line || (!line->Event && !line->Task)) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// FFirstDay is taken from the clock here; a clock set later with SetClock counts only from the
// next ShowToday.
TAgendaView::TAgendaView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AgendaView"));
  FRangeLbl = NewControl<QLabel>(this, "AgendaRangeLbl", QString());
  FPreviousBtn = NewControl<QPushButton>(this, "AgendaPreviousBtn", QStringLiteral("<"));
  FPreviousBtn->setToolTip(QStringLiteral("The week before (Page Up)"));
  FTodayBtn = NewControl<QPushButton>(this, "AgendaTodayBtn", QStringLiteral("Today"));
  FTodayBtn->setToolTip(QStringLiteral("The week from today (Home)"));
  FNextBtn = NewControl<QPushButton>(this, "AgendaNextBtn", QStringLiteral(">"));
  FNextBtn->setToolTip(QStringLiteral("The week after (Page Down)"));
  FList = NewControl<QListView>(this, "AgendaLV");
  FModel = new TAgendaModel(this);
  FList->setModel(FModel);
  FList->setUniformItemSizes(true);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Key presses on the list reach eventFilter first, so Page Up, Page Down and Home change the
  // week instead of moving the list's current row.
  FList->installEventFilter(this);

  // The week's dates on a row of their own: beside the buttons they would
  // keep the lists from the width they need.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FPreviousBtn);
  buttons->addWidget(FTodayBtn);
  buttons->addWidget(FNextBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttons);
  layout->addWidget(FRangeLbl);
  layout->addWidget(FList, 1);

  connect(FPreviousBtn, &QPushButton::clicked, this, [this] { ShowWeek(-1); });
  connect(FTodayBtn, &QPushButton::clicked, this, [this] { ShowToday(); });
  connect(FNextBtn, &QPushButton::clicked, this, [this] { ShowWeek(1); });
  connect(FList, &QListView::activated, this, [this] {
    if (SelectedLine()) emit OpenLine();
  });
  // FClock still holds CalDAV::Now here.
  FFirstDay = std::floor(FClock());
}

void TAgendaView::Fill(const CalDAV::TCDCalendar* calendar) {
  FCalendar = calendar;
  // The format is made again when the default locale has changed since the last fill, so that
  // dates and times follow it.
  if (FFormat.Locale() != QLocale()) FFormat = TLineFormat();
  FRangeLbl->setText(QStringLiteral("%1 \u2013 %2")
                         .arg(FFormat.Date(FFirstDay), FFormat.Date(FFirstDay + kDaysShown - 1)));
  FModel->SetLines(calendar ? AgendaLines(*calendar, FFirstDay, kDaysShown, FFormat)
                            : std::vector<TAgendaLine>());
}

void TAgendaView::ShowToday() {
  FFirstDay = std::floor(FClock());
  Fill(FCalendar);
}

void TAgendaView::ShowWeek(int offset) {
  // The offset is in weeks: -1 moves the first day seven days back.
  FFirstDay += offset * kDaysShown;
  Fill(FCalendar);
}

const TAgendaLine* TAgendaView::SelectedLine() const {
  // The current index can be set without being selected, so the line must also be selected, and
  // must be an occurrence or a task.
  const TAgendaLine* line = FModel->Line(FList->currentIndex().row());
  return line && (line->Event || line->Task) &&
                 FList->selectionModel()->isSelected(FList->currentIndex())
             ? line
             : nullptr;
}

bool TAgendaView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FList && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_PageUp:
        ShowWeek(-1);
        return true;
      case Qt::Key_PageDown:
        ShowWeek(1);
        return true;
      case Qt::Key_Home:
        ShowToday();
        return true;
      // Delete is consumed even when no line is selected, so the list never sees it.
      case Qt::Key_Delete:
        if (SelectedLine()) emit DeleteLine();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
