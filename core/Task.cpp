// The task: a VTODO with an optional start and an optional due time, kept in
// order, and a completed flag that maps to STATUS, COMPLETED and PERCENT-COMPLETE.
#include "Task.h"

#include "ContentLine.h"

namespace CalDAV {

TCDTask::TCDTask(TCDCalendar* calendar) : TCDItem(calendar) {
  SetTemplate("VTODO");
}

TCDTask::TCDTask(TCDCalendar* calendar, TEmpty) : TCDItem(calendar, TEmpty{}) {}

void TCDTask::Parse(const std::string& text) {
  FStart = 0;
  FEnd = 0;
  FCompleted = false;
  // RFC 5545 3.6.2: without DUE, a DURATION counts from the start.
  if (ParseCommon(text, "VTODO") && FEnd == 0 && FStart != 0 && FCompIndex + 1 < FLines.Count())
    FEnd = StartPlusDuration(0, FScanned.Duration);
}

void TCDTask::ParseLine(int32_t index, const std::string& name) {
  if (name == "DUE")
    FEnd = FZones.LineDateTime(LineAt(index));
  else if (name == "STATUS")
    FCompleted = PropValueUTF8(LineAt(index)) == "COMPLETED";
  else
    TCDItem::ParseLine(index, name);
}

// A start after the due time clears the due time; equal values stand.
void TCDTask::SetStart(TDateTime value) {
  // An unchanged start keeps its line byte for byte, TZID and VALUE included.
  if (SameMoment(value, FStart)) return;
  const bool dueFromDuration = FindProp("DUE", {}) < 0 && FindProp("DURATION", {}) >= 0;
  MoveExceptions(value);
  FStart = value;
  if (dueFromDuration && FStart != 0)
    FEnd = StartPlusDuration(FEnd);  // the due time moves with the start
  else if (dueFromDuration)
    WriteDue();  // a DURATION without DTSTART means nothing: the due time gets its own line
  if (FStart != 0 && FEnd != 0 && FEnd < FStart) SetDue(0);
  WriteStart();
}

// A due time before the start clears the start.
void TCDTask::SetDue(TDateTime value) {
  if (SameMoment(value, FEnd)) return;
  FEnd = value;
  if (FEnd != 0 && FStart != 0 && FEnd < FStart) SetStart(0);
  WriteDue();
}

void TCDTask::WriteStart() {
  if (FStart != 0)
    PutProp("DTSTART", {}, DateTimeLine("DTSTART", FStart));
  else
    RemoveProp("DTSTART");
}

void TCDTask::WriteDue() {
  if (FEnd != 0) {
    PutEndProp("DUE", DateTimeLine("DUE", FEnd));
  } else {
    RemoveProp("DUE");
    RemoveProp("DURATION");
  }
}

void TCDTask::SetCompleted(bool value) {
  SetCompleted(value, Now());
}

void TCDTask::SetCompleted(bool value, TDateTime at) {
  // Only a change of the flag writes STATUS, so IN-PROCESS or CANCELLED survive an OK.
  if (value == FCompleted) return;
  FCompleted = value;
  SetProp("STATUS", {}, value ? u"COMPLETED" : u"NEEDS-ACTION");
  // RFC 5545 3.8.2.1 and 3.8.1.8: a completed task says when, in UTC, and a
  // percentage other clients show keeps telling the same story as STATUS.
  if (value)
    PutProp("COMPLETED", {}, "COMPLETED:" + FormatDateTimeValue(at));
  else
    RemoveProp("COMPLETED");
  if (FindProp("PERCENT-COMPLETE", {}) >= 0)
    PutProp("PERCENT-COMPLETE", {}, value ? "PERCENT-COMPLETE:100" : "PERCENT-COMPLETE:0");
}

}  // namespace CalDAV
