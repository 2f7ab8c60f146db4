// An event's reminders: one record per VALARM block directly inside the event's
// main component, kept in step with those blocks by every change. A change
// rewrites only the lines it concerns, and leaves every block it writes valid
// (RFC 5545 3.6.6).
#include <algorithm>
#include <cctype>
#include <cmath>

#include "Calendar.h"
#include "ContentLine.h"
#include "Event.h"
#include "Failures.h"

namespace CalDAV {
namespace {

const std::string Alarm = "VALARM";
const char* const ReminderDescription = "DESCRIPTION:This is an event reminder";
const char* const ReminderSummary = "SUMMARY:Alarm notification";

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The method of an ACTION value (any letter case, RFC 5545 3.2); empty for
// an action no reminder editor offers.
std::optional<uint8_t> MethodOf(const std::string& action) {
  const std::string upper = Upper(action);
  if (upper == "DISPLAY") return ReminderDisplay;
  if (upper == "EMAIL") return ReminderEmail;
  if (upper == "AUDIO") return ReminderSound;
  return std::nullopt;
}

std::string ActionLine(uint8_t method) {
  switch (method) {
    case ReminderEmail:
      return "ACTION:EMAIL";
    case ReminderSound:
      return "ACTION:AUDIO";
    default:
      return "ACTION:DISPLAY";
  }
}

std::string AddressOf(const std::string& attendee) {
  const std::string value = PropValueUTF8(attendee);
  return Upper(value.substr(0, 7)) == "MAILTO:" ? value.substr(7) : value;
}

bool SameTiming(const TCDReminder& a, const TCDReminder& b) {
  return a.Count == b.Count && a.Period == b.Period && a.Relation == b.Relation;
}

}  // namespace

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
  bool knownAction = false;
  FindChild(begin, [&](int32_t index, const std::string& name) {
    if (name == "TRIGGER") {
      try {
        reminder.Trigger = ReadTrigger(LineAt(index));
      } catch (const EConvertError&) {
        // A trigger that does not read leaves the block as it is; the event still loads.
        reminder.Trigger.reset();
      }
    } else if (name == "ACTION") {
      reminder.Action = PropValueUTF8(LineAt(index));
      const auto method = MethodOf(reminder.Action);
      knownAction = method.has_value();
      reminder.Method = method.value_or(ReminderDisplay);
    } else if (name == "ATTENDEE" && reminder.Address.empty()) {
      reminder.Address = AddressOf(LineAt(index));
    }
    return false;
  });
  const std::optional<TCDTrigger>& trigger = reminder.Trigger;
  int64_t seconds = 0;
  if (trigger && trigger->Absolute) {
    // The nearest a relative reminder comes: as long before the start.
    seconds = std::llround((trigger->At - FStart) * 86400.0);
    reminder.Relation = seconds > 0 ? AfterStart : BeforeStart;
  } else if (trigger) {
    seconds = TriggerSeconds(*trigger);
    reminder.Relation = static_cast<uint8_t>((trigger->FromEnd ? 2 : 0) + (trigger->After ? 1 : 0));
  }
  CountAndPeriod(seconds, reminder.Count, reminder.Period);
  reminder.Exact =
      knownAction && trigger && !trigger->Absolute && reminder.Count <= 999 && seconds % 60 == 0;
  return reminder;
}

int32_t TCDEvent::ReminderBlock(int32_t index) const {
  int32_t seen = -1;
  return FindChild(FCompIndex, [&](int32_t line, const std::string& name) {
    return name == "BEGIN" && IsBegin(FLines.View(line), Alarm) && ++seen == index;
  });
}

std::string TCDEvent::ReminderAddress(const TCDReminder& reminder,
                                      const TCDReminder* current) const {
  if (!reminder.Address.empty()) {
    if (!IsMailAddress(reminder.Address))
      throw ECalDAVError("An e-mail reminder needs a plain e-mail address.\n" + reminder.Address);
    return reminder.Address;
  }
  if (current && !current->Address.empty()) return current->Address;
  if (FCalendar && !FCalendar->KnownUserAddress().empty()) return FCalendar->KnownUserAddress();
  throw ECalDAVError("An e-mail reminder needs the address it goes to.");
}

// Puts `line` in place of the block's first line named `name`, or adds it
// before the block's END line.
void TCDEvent::PutAlarmLine(int32_t begin, const std::string& name, const std::string& line) {
  const int32_t index =
      FindChild(begin, [&](int32_t, const std::string& lineName) { return lineName == name; });
  if (index >= 0)
    FLines.Put(index, line);
  else
    FLines.Insert(BlockEnd(begin), line);
}

void TCDEvent::AddAlarmLine(int32_t begin, const std::string& name, const std::string& line) {
  const int32_t index =
      FindChild(begin, [&](int32_t, const std::string& lineName) { return lineName == name; });
  if (index < 0) FLines.Insert(BlockEnd(begin), line);
}

// RFC 5545 3.6.6: a display reminder has a DESCRIPTION; an e-mail one a
// DESCRIPTION, a SUMMARY and an ATTENDEE; a sound needs nothing more.
void TCDEvent::CompleteAlarm(int32_t begin, uint8_t method, const std::string& address) {
  if (method == ReminderSound) return;
  AddAlarmLine(begin, "DESCRIPTION", ReminderDescription);
  if (method != ReminderEmail) return;
  AddAlarmLine(begin, "SUMMARY", ReminderSummary);
  if (!address.empty()) PutAlarmLine(begin, "ATTENDEE", "ATTENDEE:mailto:" + address);
}

void TCDEvent::AddReminder(const TCDReminder& reminder) {
  const int32_t end = CompEndIndex();
  if (end >= FLines.Count()) throw EListError(end);  // no END line to put the block before
  const std::string address =
      reminder.Method == ReminderEmail ? ReminderAddress(reminder, nullptr) : std::string();
  std::vector<std::string> block{"BEGIN:VALARM", ActionLine(reminder.Method)};
  if (reminder.Method != ReminderSound) {
    block.push_back(ReminderDescription);
    block.push_back(ReminderSummary);
  }
  block.push_back(TriggerLine(reminder));
  if (!address.empty()) block.push_back("ATTENDEE:mailto:" + address);
  block.push_back("END:VALARM");
  int32_t at = end;
  for (const std::string& line : block) FLines.Insert(at++, line);
  FReminders.push_back(ReadReminder(end));
}

void TCDEvent::SetReminder(int32_t index, const TCDReminder& reminder) {
  CheckReminderIndex(index);
  const TCDReminder& current = FReminders[static_cast<size_t>(index)];
  // What the user did not change keeps its lines: an absolute trigger, a
  // RELATED=END, an AUDIO action, the other lines of the block.
  const bool timing = !SameTiming(current, reminder);
  const bool address = reminder.Method == ReminderEmail && !reminder.Address.empty() &&
                       reminder.Address != current.Address;
  // An action no editor offers gives way to the method shown once anything changes.
  const bool action =
      reminder.Method != current.Method || (!MethodOf(current.Action) && (timing || address));
  if (!timing && !action && !address) return;
  const int32_t begin = ReminderBlock(index);
  if (begin < 0) throw EListError(index);
  const std::string mailTo =
      reminder.Method == ReminderEmail ? ReminderAddress(reminder, &current) : std::string();
  if (timing) PutAlarmLine(begin, "TRIGGER", TriggerLine(reminder));
  if (action) PutAlarmLine(begin, "ACTION", ActionLine(reminder.Method));
  CompleteAlarm(begin, reminder.Method, mailTo);
  FReminders[static_cast<size_t>(index)] = ReadReminder(begin);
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
