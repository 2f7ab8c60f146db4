// The event: a VEVENT with its start, end and all-day flag, and its reminders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Item.h"
#include "Reminders.h"

namespace CalDAV {

class TCDEvent : public TCDItem {
 public:
  // A new event: the template, starting at the current hour and lasting one hour.
  explicit TCDEvent(TCDCalendar* calendar);
  TCDEvent(TCDCalendar* calendar, TEmpty);
  ~TCDEvent() override;

  bool FAllDay = false;
  std::vector<TCDReminder> FReminders;

  void Parse(const std::string& text) override;
  void SetStart(TDateTime value) override;
  void SetEnd(TDateTime value);
  void SetAllDay(bool value);
  TDateTime EndTime() const { return FEnd; }

  int32_t ReminderCount() const;
  TCDReminder GetReminder(int32_t index) const;
  void AddReminder(const TCDReminder& reminder);
  void SetReminder(int32_t index, const TCDReminder& reminder);
  void DeleteReminder(int32_t index);

  // Deletes one occurrence of the series: an EXDATE on the main component in
  // the form of its DTSTART, and the override of that occurrence if there is one.
  void ExcludeOccurrence(TDateTime originalStart);

 protected:
  void ParseLine(int32_t index, const std::string& name) override;

 private:
  // `force` writes the line even when the value stays, as a change of form needs.
  void ChangeStart(TDateTime value, bool force);
  void ChangeEnd(TDateTime value, bool force);
  TDateTime EndFromText() const;
  // EndFromText with the lines of DTSTART, DTEND and DURATION known.
  TDateTime EndFromLines(const TScannedLines& lines) const;
  TCDReminder ReadReminder(int32_t begin) const;
  // The address an e-mail reminder goes to: its own, the block's (`current`),
  // else the calendar's user address; ECalDAVError when there is none.
  std::string ReminderAddress(const TCDReminder& reminder, const TCDReminder* current) const;
  void PutAlarmLine(int32_t begin, const std::string& name, const std::string& line);
  // Adds `line` unless the block has a line named `name`.
  void AddAlarmLine(int32_t begin, const std::string& name, const std::string& line);
  void CompleteAlarm(int32_t begin, uint8_t method, const std::string& address);
  // BEGIN line of the VALARM block of reminder `index`, or -1.
  int32_t ReminderBlock(int32_t index) const;
  void CheckReminderIndex(int32_t index) const;
};

}  // namespace CalDAV
