// An event's reminders: one record per VALARM block directly inside the event's
// main component, kept in step with those blocks by every change.
#include "Event.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ContentLine.h"
#include "Failures.h"

namespace CalDAV {
namespace {

const std::string Alarm = "VALARM";

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::string EncodeTrigger(uint8_t period, int32_t count) {
  switch (period) {
    case 0:
      return "-PT" + std::to_string(count) + "M";
    case 1:
      return "-PT" + std::to_string(count) + "H";
    case 2:
      return "-P" + std::to_string(count) + "D";
    case 3:
      return "-P" + std::to_string(int64_t{count} * 7) + "D";  // weeks as days
    default:
      return {};
  }
}

void DecodeTrigger(const std::string& line, int32_t& count, uint8_t& period) {
  // Whole units are counted on milliseconds, so PT2H reads as 2 hours, never 1.
  constexpr int64_t msPerMinute = 60'000, msPerHour = 60 * msPerMinute, msPerDay = 24 * msPerHour;
  const int64_t ms = std::llround(std::fabs(PropDateTime(line)) * static_cast<double>(msPerDay));
  const int64_t days = ms / msPerDay;
  if (days > 0 && days % 7 == 0) {
    period = 3;
    count = ClampToInt32(days / 7);
  } else if (days > 0) {
    period = 2;
    count = ClampToInt32(days);
  } else if (ms / msPerHour > 0) {
    period = 1;
    count = ClampToInt32(ms / msPerHour);
  } else {
    period = 0;
    count = ClampToInt32(ms / msPerMinute);
  }
}

int32_t TCDEvent::ReminderCount() const {
  return static_cast<int32_t>(FReminders.size());
}

void TCDEvent::CheckReminderIndex(int32_t index) const {
  if (index < 0 || index >= ReminderCount()) throw EListError(index);
}

TCDReminder TCDEvent::GetReminder(int32_t index) const {
  CheckReminderIndex(index);
  return FReminders[static_cast<size_t>(index)];
}

TCDReminder TCDEvent::ReadReminder(int32_t begin) const {
  TCDReminder reminder;
  FindChild(begin, [&](int32_t index, const std::string& name) {
    if (name == "TRIGGER")
      DecodeTrigger(LineAt(index), reminder.Count, reminder.Period);
    else if (name == "ACTION")
      reminder.Method = PropValueUTF8(LineAt(index)) == "EMAIL" ? 1 : 0;
    return false;
  });
  return reminder;
}

void TCDEvent::WriteReminder(int32_t begin, const TCDReminder& reminder) {
  FindChild(begin, [&](int32_t index, const std::string& name) {
    if (name == "TRIGGER")
      FLines.Put(index, "TRIGGER;RELATED=START:" + EncodeTrigger(reminder.Period, reminder.Count));
    else if (name == "ACTION" && reminder.Method <= 1)
      FLines.Put(index, reminder.Method == 1 ? "ACTION:EMAIL" : "ACTION:DISPLAY");
    return false;
  });
}

int32_t TCDEvent::ReminderBlock(int32_t index) const {
  int32_t seen = -1;
  return FindChild(FCompIndex, [&](int32_t line, const std::string& name) {
    return name == "BEGIN" && IsBegin(FLines.View(line), Alarm) && ++seen == index;
  });
}

void TCDEvent::AddReminder(const TCDReminder& reminder) {
  const int32_t end = CompEndIndex();
  if (end >= FLines.Count()) throw EListError(end);  // no END line to put the block before
  const char* const block[] = {"BEGIN:VALARM",
                               "ACTION:",
                               "DESCRIPTION:This is an event reminder",
                               "SUMMARY:Alarm notification",
                               "TRIGGER:",
                               "END:VALARM"};
  int32_t at = end;
  for (const char* line : block) FLines.Insert(at++, line);
  WriteReminder(end, reminder);
  FReminders.push_back(reminder);
}

void TCDEvent::SetReminder(int32_t index, const TCDReminder& reminder) {
  CheckReminderIndex(index);
  TCDReminder& current = FReminders[static_cast<size_t>(index)];
  // Unchanged values leave the block as it is, RELATED=END or an AUDIO action included.
  if (current.Count == reminder.Count && current.Period == reminder.Period &&
      current.Method == reminder.Method)
    return;
  const int32_t begin = ReminderBlock(index);
  if (begin < 0) throw EListError(index);
  current = reminder;
  WriteReminder(begin, reminder);
}

void TCDEvent::DeleteReminder(int32_t index) {
  CheckReminderIndex(index);
  const int32_t begin = ReminderBlock(index);
  if (begin < 0) throw EListError(index);
  const int32_t end = BlockEnd(begin);
  if (end >= FLines.Count()) throw EListError(end);
  for (int32_t line = end; line >= begin; --line) FLines.Delete(line);
  FReminders.erase(FReminders.begin() + index);
}

}  // namespace CalDAV
