/*
 * Puts the reminder parts together and runs the scheduler. Check logs the state file's write
 * problem each time one is still reported, without stopping the reminders.
 */
#include "DesktopReminders.h"

#include <QDebug>

TDesktopReminders::TDesktopReminders(TReminderScheduler::TSource source,
                                     std::function<void(const TReminder&)> open,
                                     const QString& stateFile)
    : FState(stateFile),
      FNotifier(QDBusConnection::sessionBus(), FWindow),
      FScheduler(FClock, FState, FNotifier, std::move(source)) {
  FScheduler.SetOpenHandler(std::move(open));
}

void TDesktopReminders::Check() {
  FScheduler.Check();
  // The reminders still come; only a restart may show one again.
  if (!FState.WriteProblem().isEmpty()) qWarning().noquote() << FState.WriteProblem();
}
