// Reminders as desktop notifications (the org.freedesktop.Notifications
// interface over D-Bus), with the actions Snooze, a longer snooze, Dismiss and
// Open. Where no notification service runs on the bus, or a call fails, the
// reminder goes to the fallback instead.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <set>

#include "Reminder.h"

class TDBusNotifier : public QObject, public TReminderNotifier {
  Q_OBJECT

 public:
  // `fallback` must outlive the notifier.
  TDBusNotifier(QDBusConnection bus, TReminderNotifier& fallback);

  void Show(const TReminder& reminder, TReminderActions& actions) override;
  void Withdraw(const QString& key) override;
  // A notification service runs on the bus, or the bus can start one.
  bool ServiceAvailable() const;

 private slots:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);

 private:
  // The notification `id` of the service now shows the reminder `key`.
  void Shown(uint id, const QString& key, TReminderActions& actions);

  QDBusConnection FBus;
  TReminderNotifier& FFallback;
  struct TShown {
    QString Key;
    TReminderActions* Actions;
  };
  std::map<uint, TShown> FShown;  // by the service's notification id
  // Reminders withdrawn before the service answered with their id.
  std::set<QString> FWithdrawn;
  // Reminders sent to the service that has not answered yet.
  std::set<QString> FPending;
};
