// What the user did with each reminder, kept on this machine only: a JSON file
// in the program's data folder (XDG_DATA_HOME), written whole to a new file
// that then takes the old one's place, readable by the user alone. Nothing of
// it goes to the server: a dismissal written there would come back to other
// programs as an acknowledgement they did not make.
#pragma once

#include <QString>

#include <map>
#include <vector>

#include "Reminder.h"

class TReminderState {
 public:
  enum class TStatus { Shown, Snoozed, Dismissed };
  struct TEntry {
    TStatus Status = TStatus::Shown;
    CalDAV::TDateTime Until = 0;  // the end of a snooze
    TReminder Reminder;           // what is shown again when a snooze ends
  };

  // The state kept in `file`; a file that is missing or does not read starts empty.
  explicit TReminderState(QString file);
  // <data folder>/caldav-client/reminders.json
  static QString DefaultFile();

  const TEntry* Find(const QString& key) const;
  // Records the entry and writes the file.
  void Put(const TEntry& entry);
  // The snoozed reminders whose snooze has ended at `now`.
  std::vector<TReminder> SnoozesEnded(CalDAV::TDateTime now) const;
  // The end of the next snooze after `now`; 0 for none.
  CalDAV::TDateTime NextSnoozeEnd(CalDAV::TDateTime now) const;
  // Forgets the reminders due before `before`, except those still snoozed:
  // they can no longer come due again. Writes the file when that changed it.
  void Forget(CalDAV::TDateTime before);
  // Why the file could not be written the last time; empty when it was.
  const QString& WriteProblem() const { return FWriteProblem; }

 private:
  void Read();
  void Write();

  QString FFile;
  std::map<QString, TEntry> FEntries;
  QString FWriteProblem;
};
