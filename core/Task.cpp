// The task: a VTODO with an optional start and an optional due time, kept in
// order, and a completed flag that maps to STATUS.
#include "CalDAV.h"

namespace CalDAV {

TCDTask::TCDTask(TCDCalendar* calendar) : TCDItem(calendar) {
  SetTemplate("VTODO");
}

void TCDTask::Parse(const std::string& text) {
  FStart = 0;
  FEnd = 0;
  FCompleted = false;
  ParseCommon(text, "VTODO");
}

void TCDTask::ParseLine(int32_t index, const std::string& name) {
  if (name == "DUE")
    FEnd = PropDateTime(FLines[index]);
  else if (name == "STATUS")
    FCompleted = PropValue(FLines[index]) == u"COMPLETED";
  else
    TCDItem::ParseLine(index, name);
}

// A start after the due time clears the due time; equal values stand.
void TCDTask::SetStart(TDateTime value) {
  // An unchanged start keeps its line byte for byte, TZID and VALUE included.
  if (SameMoment(value, FStart)) return;
  FStart = value;
  if (FStart != 0 && FEnd != 0 && FEnd < FStart) SetDue(0);
  WriteDate("DTSTART", FStart);
}

// A due time before the start clears the start.
void TCDTask::SetDue(TDateTime value) {
  if (SameMoment(value, FEnd)) return;
  FEnd = value;
  if (FEnd != 0 && FStart != 0 && FEnd < FStart) SetStart(0);
  WriteDate("DUE", FEnd);
}

void TCDTask::WriteDate(const std::string& name, TDateTime value) {
  if (value != 0)
    PutProp(name, {}, name + ":" + FormatDateTimeValue(value));
  else
    RemoveProp(name);
}

void TCDTask::SetCompleted(bool value) {
  // Only a change of the flag writes STATUS, so IN-PROCESS or CANCELLED survive an OK.
  if (value == FCompleted) return;
  FCompleted = value;
  SetProp("STATUS", {}, value ? u"COMPLETED" : u"NEEDS-ACTION");
}

}  // namespace CalDAV
