// The reminders of the running program put together: the desktop's clock, the
// state kept in the data folder, notifications on the session bus and the
// program's own window where no notification service runs.
#pragma once

#include <functional>

#include "DBusNotifier.h"
#include "ReminderClock.h"
#include "ReminderScheduler.h"
#include "ReminderState.h"
#include "ReminderWindow.h"

class TDesktopReminders {
 public:
  TDesktopReminders(TReminderScheduler::TSource source, std::function<void(const TReminder&)> open,
                    const QString& stateFile = TReminderState::DefaultFile());
  // Shows what is due now; call it whenever the items may have changed.
  void Check();

 private:
  TSystemReminderClock FClock;
  TReminderState FState;
  TReminderWindow FWindow;
  TDBusNotifier FNotifier;
  // Last: it goes first, before what it calls on.
  TReminderScheduler FScheduler;
};
