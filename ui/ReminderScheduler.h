// Shows each reminder when it falls due, once: what the user did with it
// (shown, snoozed, dismissed) is kept in the reminder state, so neither a
// refresh that replaces every item nor a restart shows it again. Reminders that
// fell due while the program was closed or the machine slept come once when it
// looks again, those of the last day only.
#pragma once

#include <functional>
#include <vector>

#include "Reminder.h"
#include "ReminderClock.h"
#include "ReminderState.h"

class TReminderScheduler : public TReminderActions {
 public:
  // The alarms due in [from, to): the calendar's, in the program.
  using TSource =
      std::function<std::vector<CalDAV::TCDDueAlarm>(CalDAV::TDateTime from, CalDAV::TDateTime to)>;

  // None is owned; each must outlive the scheduler.
  TReminderScheduler(TReminderClock& clock, TReminderState& state, TReminderNotifier& notifier,
                     TSource source);

  // Shows what is due now and waits for the next moment. Call it whenever the
  // items may have changed (a load, an edit, a deletion).
  void Check();
  // What Open does with a reminder: show its item.
  void SetOpenHandler(std::function<void(const TReminder&)> open) { FOpen = std::move(open); }

  void Snooze(const QString& key, int minutes) override;
  void Dismiss(const QString& key) override;
  void Open(const QString& key) override;

 private:
  void Show(const TReminder& reminder);
  // The entry of a reminder that has been shown, with a new status.
  void Record(const QString& key, TReminderState::TStatus status, CalDAV::TDateTime until = 0);

  TReminderClock& FClock;
  TReminderState& FState;
  TReminderNotifier& FNotifier;
  TSource FSource;
  std::function<void(const TReminder&)> FOpen;
};
