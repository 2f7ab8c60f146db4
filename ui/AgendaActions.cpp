// What the main window does with a line of the agenda: a task or a single
// event opens as in its list; an occurrence of a series first asks which
// occurrences the change or the deletion is for, and then changes only the
// lines of the resource that say so (an override, an EXDATE, a split).
#include "Agenda.h"
#include "Background.h"
#include "EditEvent.h"
#include "EditTask.h"
#include "Main.h"
#include "OccurrenceQuestion.h"

#include <QScopeGuard>

#include <cmath>

namespace {

// The first occurrence begins the series: "this and all following" is all of it.
bool BeginsSeries(const CalDAV::TCDEvent& series, CalDAV::TDateTime originalStart) {
  return std::llround(originalStart * 86400) <= std::llround(series.FStart * 86400);
}

TOccurrenceChoice Ask(QWidget* parent, const TAgendaLine& line, TOccurrenceAction action) {
  if (!line.Recurring) return TOccurrenceChoice::All;
  const TOccurrenceChoice choice = AskWhichOccurrences(parent, action, line.Event->FSummary);
  if (choice == TOccurrenceChoice::ThisAndFollowing &&
      BeginsSeries(*line.Event, line.OriginalStart))
    return TOccurrenceChoice::All;
  return choice;
}

}  // namespace

void TMainForm::StoreSeries(CalDAV::TCDEvent& series) {
  try {
    Request([&series](TBackgroundWork& work) {
      RunOnCopy(work, series, [](CalDAV::TCDItem& copy) { copy.Save(); });
    });
  } catch (...) {
    series.Revert();
    FillEvents();
    throw;
  }
}

void TMainForm::AgendaOpenLine() {
  const TAgendaLine* line = Agenda->SelectedLine();
  if (!line) return;
  if (line->Task) {
    const int32_t index = IndexOf(FTasks, line->Task);
    FTaskForm->Edit(Calendar->GetTask(index));
    ShowEdited(FTasks, index);
    return;
  }
  const TAgendaLine chosen = *line;  // the lines are filled anew below
  CalDAV::TCDEvent* series = chosen.Event;
  const int32_t index = IndexOf(FEvents, series);
  switch (Ask(this, chosen, TOccurrenceAction::Change)) {
    case TOccurrenceChoice::Cancel:
      return;
    case TOccurrenceChoice::All:
      FEventForm->Edit(series);
      break;
    case TOccurrenceChoice::OnlyThis: {
      const auto occurrence = CalDAV::OccurrenceEvent(*series, chosen.OriginalStart);
      FEventForm->SetStoreTarget([series](CalDAV::TCDItem& item) -> CalDAV::TCDItem& {
        CalDAV::PutOccurrence(*series, static_cast<CalDAV::TCDEvent&>(item));
        return *series;
      });
      const auto done = qScopeGuard([this] { FEventForm->SetStoreTarget({}); });
      // Given up: the series is again as the server holds it.
      if (!FEventForm->Edit(occurrence.get())) series->Revert();
      break;
    }
    case TOccurrenceChoice::ThisAndFollowing: {
      CalDAV::TCDEvent* rest = Calendar->SplitSeries(*series, chosen.OriginalStart);
      // The new series is stored first: given up, nothing of the old one changes.
      if (FEventForm->Edit(rest)) {
        StoreSeries(*series);
      } else {
        series->Revert();
        Calendar->DeleteEvent(IndexOf(FEvents, rest));
      }
      break;
    }
  }
  ShowEdited(FEvents, index);
}

void TMainForm::AgendaDeleteLine() {
  const TAgendaLine* line = Agenda->SelectedLine();
  if (!line) return;
  if (line->Task) {
    Fill(FTasks, [task = line->Task](const CalDAV::TCDItem& item) { return &item == task; });
    DeleteSelected(FTasks);
    return;
  }
  const TAgendaLine chosen = *line;
  CalDAV::TCDEvent* series = chosen.Event;
  switch (Ask(this, chosen, TOccurrenceAction::Delete)) {
    case TOccurrenceChoice::Cancel:
      return;
    case TOccurrenceChoice::All:
      Fill(FEvents, [series](const CalDAV::TCDItem& item) { return &item == series; });
      DeleteSelected(FEvents);
      return;
    case TOccurrenceChoice::OnlyThis:
      series->ExcludeOccurrence(chosen.OriginalStart);
      break;
    case TOccurrenceChoice::ThisAndFollowing: {
      // The rest of the series is never stored: it only leaves the list.
      CalDAV::TCDEvent* rest = Calendar->SplitSeries(*series, chosen.OriginalStart);
      Calendar->DeleteEvent(IndexOf(FEvents, rest));
      break;
    }
  }
  StoreSeries(*series);
  FillEvents();
}
