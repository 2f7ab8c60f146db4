#include "CalDAV.h"

namespace CalDAV {
namespace {

TItemTexts TextsOf(const TCDItem& item) {
  return {item.FSummary, item.FLocation, item.FDescription};
}

}  // namespace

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
