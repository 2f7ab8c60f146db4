/*
 * Sends each reminder to the desktop's notification service as an asynchronous Notify call and
 * turns the service's signals back into the reminder's actions. Show keeps the key in FPending
 * until the service answers with a notification id. The answer moves the reminder into FShown
 * under that id, unless Withdraw came first; then the new notification is closed at once.
 * ActionInvoked and NotificationClosed take the id out of FShown before acting, so a notification
 * leads to at most one action. Without a service, or when Notify fails, the fallback shows the
 * reminder.
 */
#include "DBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QGuiApplication>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The service's reasons for closing a notification: the user closed it.
constexpr uint kDismissedByUser = 2;

QDBusMessage Call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// Key and label alternate, as Notify expects them. The key comes back in ActionInvoked, which
// builds "snooze-%1" the same way to recognise the longer snooze, so both places must agree.
QStringList Actions() {
  QStringList actions{QStringLiteral("snooze"),
                      QStringLiteral("Snooze %1 minutes").arg(kSnoozeMinutes[0])};
  actions << QStringLiteral("snooze-%1").arg(kSnoozeMinutes[1]) << QStringLiteral("Snooze 1 hour");
  actions << QStringLiteral("dismiss") << QStringLiteral("Dismiss");
  actions << QStringLiteral("open") << QStringLiteral("Open");
  return actions;
}

}  // namespace

TDBusNotifier::TDBusNotifier(QDBusConnection bus, TReminderNotifier& fallback)
    : FBus(std::move(bus)), FFallback(fallback) {
  // The service's signals reach every client on the bus, so the slots ignore ids not found in
  // FShown.
  FBus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(ActionInvoked(uint, QString)));
  FBus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
}

bool TDBusNotifier::ServiceAvailable() const {
  if (!FBus.isConnected() || !FBus.interface()) return false;
  if (FBus.interface()->isServiceRegistered(kService)) return true;
  // Not running now but startable: the bus lists it among the names it can activate. A failed call
  // counts as unavailable.
  const QDBusReply<QStringList> activatable =
      FBus.interface()->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(kService);
}

void TDBusNotifier::Show(const TReminder& reminder, TReminderActions& actions) {
  if (!ServiceAvailable()) return FFallback.Show(reminder, actions);
  QDBusMessage call = Call(QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()},
                          {QStringLiteral("category"), QStringLiteral("x-caldav-client.reminder")},
                          {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}};
  // A reminder stays until it is answered: an expiry time of 0 means never.
  call << QCoreApplication::applicationName() << uint{0} << QStringLiteral("appointment-soon")
       << reminder.Summary << ReminderBody(reminder) << Actions() << hints << int{0};
  FPending.insert(reminder.Key);
  // The lambda keeps `actions` by reference: it must still exist when the reply arrives.
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, reminder, &actions](QDBusPendingCallWatcher*) {
            watcher->deleteLater();
            FPending.erase(reminder.Key);
            const QDBusPendingReply<uint> reply = *watcher;
            // Withdrawn while the call was pending: a notification that did appear is closed at
            // once and never enters FShown.
            if (FWithdrawn.erase(reminder.Key) > 0) {
              if (!reply.isError())
                FBus.asyncCall(Call(QStringLiteral("CloseNotification")) << reply.value());
              return;
            }
            if (reply.isError())
              FFallback.Show(reminder, actions);
            else
              Shown(reply.value(), reminder.Key, actions);
          });
}

void TDBusNotifier::Shown(uint id, const QString& key, TReminderActions& actions) {
  FShown[id] = {key, &actions};
}

void TDBusNotifier::Withdraw(const QString& key) {
  FFallback.Withdraw(key);
  if (FPending.count(key) > 0) FWithdrawn.insert(key);
  // Only the first entry with this key is closed; returning right after the erase means the
  // invalidated iterator is never advanced.
  for (auto it = FShown.begin(); it != FShown.end(); ++it) {
    if (it->second.Key != key) continue;
    FBus.asyncCall(Call(QStringLiteral("CloseNotification")) << it->first);
    FShown.erase(it);
    return;
  }
}

void TDBusNotifier::ActionInvoked(uint id, const QString& action) {
  const auto found = FShown.find(id);
  if (found == FShown.end()) return;  // another program's notification
  // Copied before the erase, which invalidates `found`. Because the entry goes first, the
  // NotificationClosed that follows an action finds nothing and does not dismiss as well.
  const TShown shown = found->second;
  FShown.erase(found);
  if (action == QLatin1String("snooze"))
    shown.Actions->Snooze(shown.Key, kSnoozeMinutes[0]);
  else if (action == QStringLiteral("snooze-%1").arg(kSnoozeMinutes[1]))
    shown.Actions->Snooze(shown.Key, kSnoozeMinutes[1]);
  else if (action == QLatin1String("dismiss"))
    shown.Actions->Dismiss(shown.Key);
  else if (action == QLatin1String("open") || action == QLatin1String("default"))
    shown.Actions->Open(shown.Key);
}

void TDBusNotifier::NotificationClosed(uint id, uint reason) {
  const auto found = FShown.find(id);
  if (found == FShown.end()) return;
  const TShown shown = found->second;
  FShown.erase(found);
  // Closed by the user without an action: as good as Dismiss. One that
  // expired or that the service closed stays shown, not to come again.
  if (reason == kDismissedByUser) shown.Actions->Dismiss(shown.Key);
}
