#include "CalDAV.h"

#include <cmath>

namespace CalDAV {
namespace {

TItemTexts TextsOf(const TCDItem& item) {
  return {item.FSummary, item.FLocation, item.FDescription};
}

// Equal to the millisecond, the precision values are written with.
bool Same(TDateTime a, TDateTime b) {
  return std::fabs(a - b) < 0.5 / 86400000;
}

// The series' problem with a start moved to `start`; none while it stays.
std::string StartProblem(const TCDItem& item, TDateTime start) {
  if (start == 0 || Same(start, item.FStart)) return {};
  return item.SeriesMoveProblem(start);
}

}  // namespace

std::string FieldsProblem(const TCDEvent& event, const TEventFields& fields) {
  // An all-day event's end is the day after its last day: it must lie past
  // the start. Dates the user left as the event had them stay as they are.
  const bool datesKept = fields.AllDay == event.FAllDay && Same(fields.Start, event.FStart) &&
                         Same(fields.End, event.EndTime());
  if (!datesKept && (fields.End < fields.Start || (fields.AllDay && fields.End <= fields.Start)))
    return "The event ends before it starts. Pick an end at or after the start.";
  // Switching all-day on or off on the same day changes the start's form only.
  if (fields.AllDay != event.FAllDay && std::floor(fields.Start) == std::floor(event.FStart))
    return {};
  return StartProblem(event, fields.AllDay ? std::floor(fields.Start) : fields.Start);
}

std::string FieldsProblem(const TCDTask& task, const TTaskFields& fields) {
  const bool datesKept = Same(fields.Start, task.FStart) && Same(fields.Due, task.Due());
  if (!datesKept && fields.Start != 0 && fields.Due != 0 && fields.Due < fields.Start)
    return "The task is due before it starts. Pick a due time at or after the start.";
  return StartProblem(task, fields.Start);
}

void ApplyFields(TCDEvent& event, const TEventFields& fields) {
  event.SetSummary(fields.Summary);
  event.SetAllDay(fields.AllDay);
  event.SetStart(fields.Start);
  event.SetEnd(fields.End);
  event.SetLocation(fields.Location);
  event.SetDescription(fields.Description);
}

void ApplyFields(TCDTask& task, const TTaskFields& fields) {
  task.SetSummary(fields.Summary);
  task.SetStart(fields.Start);
  task.SetDue(fields.Due);
  task.SetCompleted(fields.Completed);
  task.SetLocation(fields.Location);
  task.SetDescription(fields.Description);
}

TEventFields FieldsOf(const TCDEvent& event) {
  return {TextsOf(event), event.FAllDay, event.FStart, event.EndTime()};
}

TTaskFields FieldsOf(const TCDTask& task) {
  return {TextsOf(task), task.FStart, task.Due(), task.FCompleted};
}

}  // namespace CalDAV
