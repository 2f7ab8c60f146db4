// One reminder as the desktop shows it: values only, so that it outlives the
// item it came from (a refresh replaces every item).
#pragma once

#include <QString>

#include <string>

#include "CalDAV.h"

struct TReminder {
  // Names this moment of this alarm of this occurrence across refreshes and
  // restarts: the item's UID (else its resource), the occurrence's
  // RECURRENCE-ID and start, the alarm's place in its component and its moment.
  QString Key;
  QString UID;
  std::string RecurrenceID;
  CalDAV::TDateTime OccurrenceStart = 0;
  CalDAV::TDateTime At = 0;
  QString Summary;
  QString When;   // the occurrence's day and time, as the user reads them
  QString Where;  // the location; empty for none
  bool Task = false;
};

// The reminder of a due alarm.
TReminder ReminderOf(const CalDAV::TCDDueAlarm& due);
// What the notification says below the summary: when, and where.
QString ReminderBody(const TReminder& reminder);

// What the user can do with a reminder shown.
class TReminderActions {
 public:
  virtual ~TReminderActions() = default;
  virtual void Snooze(const QString& key, int minutes) = 0;
  virtual void Dismiss(const QString& key) = 0;
  virtual void Open(const QString& key) = 0;
};

// The snoozes a notification offers, in minutes: the first is its "Snooze" button.
inline constexpr int kSnoozeMinutes[] = {5, 60};

// Where reminders appear.
class TReminderNotifier {
 public:
  virtual ~TReminderNotifier() = default;
  // Shows the reminder; the user's answer goes to `actions`.
  virtual void Show(const TReminder& reminder, TReminderActions& actions) = 0;
  // Takes the reminder off the screen when it is still there.
  virtual void Withdraw(const QString& key) = 0;
};
