#include "ReminderScheduler.h"

#include <algorithm>

namespace {

constexpr double kMinute = 1.0 / (24 * 60);
constexpr double kMillisecond = 1.0 / (24 * 60 * 60 * 1000);
// How far back reminders missed while the program was closed still come.
constexpr double kMissedReach = 1;
// What the state keeps: longer than anything can still fall due from it.
constexpr double kKeptDays = 30;

}  // namespace

TReminderScheduler::TReminderScheduler(TReminderClock& clock, TReminderState& state,
                                       TReminderNotifier& notifier, TSource source)
    : FClock(clock), FState(state), FNotifier(notifier), FSource(std::move(source)) {}

void TReminderScheduler::Check() {
  const CalDAV::TDateTime now = FClock.Now();
  for (const CalDAV::TCDDueAlarm& due : FSource(now - kMissedReach, now + kMillisecond)) {
    const TReminder reminder = ReminderOf(due);
    if (!FState.Find(reminder.Key)) Show(reminder);
  }
  for (const TReminder& reminder : FState.SnoozesEnded(now)) Show(reminder);
  FState.Forget(now - kKeptDays);

  // The next moment: the next alarm within a day, or a snooze's end; a day at most.
  CalDAV::TDateTime next = now + kMissedReach;
  const std::vector<CalDAV::TCDDueAlarm> coming = FSource(now + kMillisecond, next);
  if (!coming.empty()) next = std::min(next, coming.front().Alarm.At);
  if (const CalDAV::TDateTime snooze = FState.NextSnoozeEnd(now)) next = std::min(next, snooze);
  FClock.CallAt(next, [this] { Check(); });
}

void TReminderScheduler::Show(const TReminder& reminder) {
  FState.Put({TReminderState::TStatus::Shown, 0, reminder});
  FNotifier.Show(reminder, *this);
}

void TReminderScheduler::Record(const QString& key, TReminderState::TStatus status,
                                CalDAV::TDateTime until) {
  const TReminderState::TEntry* entry = FState.Find(key);
  if (!entry) return;  // not one this program showed
  TReminderState::TEntry changed = *entry;
  changed.Status = status;
  changed.Until = until;
  FState.Put(changed);
}

void TReminderScheduler::Snooze(const QString& key, int minutes) {
  FNotifier.Withdraw(key);
  Record(key, TReminderState::TStatus::Snoozed, FClock.Now() + minutes * kMinute);
  Check();
}

void TReminderScheduler::Dismiss(const QString& key) {
  FNotifier.Withdraw(key);
  Record(key, TReminderState::TStatus::Dismissed);
}

void TReminderScheduler::Open(const QString& key) {
  const TReminderState::TEntry* entry = FState.Find(key);
  if (!entry) return;
  const TReminder reminder = entry->Reminder;
  // Opening answers the reminder as a dismissal does.
  Dismiss(key);
  if (FOpen) FOpen(reminder);
}
