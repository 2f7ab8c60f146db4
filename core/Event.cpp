// The event: a VEVENT with its start, end and all-day flag kept consistent, so
// that the end never lies before the start and an all-day event covers whole days.
#include "Event.h"

#include <cmath>

#include "ContentLine.h"

namespace CalDAV {
namespace {

bool LessThanOneDayApart(TDateTime a, TDateTime b) {
  return std::trunc(std::fabs(a - b)) == 0;
}

// The value's date at local midnight. Values count days and time of day
// forward from their midnight also before 1899, so the day is rounded down:
// truncating would move a time on such a date to the next day.
TDateTime DayOf(TDateTime value) {
  return std::floor(value);
}

}  // namespace

TCDEvent::TCDEvent(TCDCalendar* calendar) : TCDItem(calendar) {
  SetTemplate("VEVENT");
  const TDateTime now = Now();
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(now, hour, minute, second, msec);
  const TDateTime start = DayOf(now) + EncodeTime(hour, 0, 0, 0);
  // Each new line goes right after the BEGIN line: DTEND first puts DTSTART above it.
  SetEnd((start * 24 + 1) / 24);
  SetStart(start);
}

TCDEvent::TCDEvent(TCDCalendar* calendar, TEmpty) : TCDItem(calendar, TEmpty{}) {}

TCDEvent::~TCDEvent() = default;

void TCDEvent::Parse(const std::string& text) {
  FStart = 0;
  FEnd = 0;
  FAllDay = false;
  FReminders.clear();
  // A component cut off right after its BEGIN line has no dates to read.
  if (!ParseCommon(text, "VEVENT") || FCompIndex + 1 >= FLines.Count()) return;
  const int32_t start = FScanned.Start, end = FScanned.End;
  FAllDay = start >= 0 && IsDateValued(LineAt(start)) && (end < 0 || IsDateValued(LineAt(end)));
  FEnd = EndFromLines(FScanned);
  // An absolute trigger's nearest relative reminder counts from the start,
  // which may stand below the block.
  for (size_t i = 0; i < FReminders.size(); ++i)
    if (FReminders[i].Trigger && FReminders[i].Trigger->Absolute)
      FReminders[i] = ReadReminder(ReminderBlock(static_cast<int32_t>(i)));
}

void TCDEvent::ParseLine(int32_t index, const std::string& name) {
  if (name == "DTEND" && FScanned.End < 0) FScanned.End = index;
  if (name == "BEGIN" && IsBegin(FLines.View(index), "VALARM"))
    FReminders.push_back(ReadReminder(index));
  else
    TCDItem::ParseLine(index, name);
}

// RFC 5545 3.6.1: DTEND, else DTSTART plus DURATION, else the day after a DATE
// start, else the start itself.
TDateTime TCDEvent::EndFromText() const {
  return EndFromLines({FindProp("DTSTART", {}), FindProp("DTEND", {}), FindProp("DURATION", {})});
}

TDateTime TCDEvent::EndFromLines(const TScannedLines& lines) const {
  if (lines.End >= 0) return FZones.LineDateTime(LineAt(lines.End));
  if (FStart == 0) return 0;
  const bool date = lines.Start >= 0 && IsDateValued(LineAt(lines.Start));
  return StartPlusDuration(date ? FStart + 1 : FStart, lines.Duration);
}

void TCDEvent::SetStart(TDateTime value) {
  ChangeStart(value, false);
}

void TCDEvent::SetEnd(TDateTime value) {
  ChangeEnd(value, false);
}

void TCDEvent::SetAllDay(bool value) {
  if (value == FAllDay) return;
  FAllDay = value;
  const TDateTime end = FEnd;
  ChangeStart(FStart, true);
  ChangeEnd(end, true);
}

void TCDEvent::ChangeStart(TDateTime value, bool force) {
  // The start the item holds keeps its line byte for byte, TZID and VALUE included.
  if (!force && SameMoment(value, FStart)) return;
  const TDateTime start = FAllDay ? DayOf(value) : value;
  if (!force && SameMoment(start, FStart)) return;
  // A change of form (all-day on or off) is no move of the series. A series
  // that cannot move throws here, before anything changed.
  if (!force) MoveExceptions(start);
  FStart = start;
  // Without DTEND the text's end follows the start.
  if (FindProp("DTEND", {}) < 0) FEnd = EndFromText();
  if (FEnd < FStart || (FAllDay && LessThanOneDayApart(FEnd, FStart)))
    ChangeEnd(FAllDay ? FStart + 1 : FStart, false);
  PutProp(
      "DTSTART", {},
      FAllDay ? "DTSTART;VALUE=DATE:" + FormatDateValue(FStart) : DateTimeLine("DTSTART", FStart));
}

void TCDEvent::ChangeEnd(TDateTime value, bool force) {
  // The end the item holds stays as the text has it, even one the rules below
  // would move (an end before the start, an all-day end on the start's day).
  if (!force && SameMoment(value, FEnd)) return;
  TDateTime end = FAllDay ? DayOf(value) : value;
  if (end < FStart || (FAllDay && LessThanOneDayApart(end, FStart)))
    end = FAllDay ? FStart + 1 : FStart;
  if (!force && SameMoment(end, FEnd)) return;
  FEnd = end;
  PutEndProp("DTEND",
             FAllDay ? "DTEND;VALUE=DATE:" + FormatDateValue(FEnd) : DateTimeLine("DTEND", FEnd));
}

}  // namespace CalDAV
