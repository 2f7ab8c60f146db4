// A stand-in desktop notification service for trying the reminders by hand:
// it takes the name org.freedesktop.Notifications on the session bus, prints
// each call it gets as one line, and answers with the signals typed on its
// standard input:
//   action <id> <action>     ActionInvoked (snooze, snooze-60, dismiss, open)
//   close <id> <reason>      NotificationClosed (2: closed by the user)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>
#include <cstdio>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Flushes after each line so that a program reading this one's output through a pipe sees every
// line as soon as it is printed.
void Print(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace

// Registered with ExportAllSlots, so each public slot below becomes a D-Bus method of the
// interface named in Q_CLASSINFO.
class TRecorder : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public slots:
  // Ids count up from 1 on every call, and replacesId is only printed. Newlines in the body become
  // " | " so that one call stays one line, and hints are printed by key only.
  uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    Print(QStringLiteral("notify %1 app=%2 replaces=%3 icon=%4 summary=%5 body=%6 actions=%7 "
                         "hints=%8 timeout=%9")
              .arg(++FLastId)
              .arg(appName)
              .arg(replacesId)
              .arg(icon, summary, QString(body).replace(QLatin1Char('\n'), QStringLiteral(" | ")),
                   actions.join(QLatin1Char(',')), QStringList(hints.keys()).join(QLatin1Char(',')))
              .arg(timeout));
    return FLastId;
  }
  void CloseNotification(uint id) { Print(QStringLiteral("close-call %1").arg(id)); }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
  // QtDBus sends non-const reference parameters back as output arguments after the return value,
  // so the reply holds the name, vendor, version and spec version.
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("recorder");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-recorder");
  }

 private:
  uint FLastId = 0;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  TRecorder recorder;
  // Fails, and exits with 1, when another service already holds the name.
  if (!bus.registerObject(kPath, &recorder, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(kInterface)) {
    std::fprintf(stderr, "The notification service name could not be taken on the session bus.\n");
    return 1;
  }
  // Printed only after registration, so whoever drives this knows that calls can now arrive.
  Print(QStringLiteral("ready"));
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    // A read of 0 (end of input) or less (error) quits the event loop.
    const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
    if (read <= 0) return QCoreApplication::quit();
    for (const QString& line :
         QString::fromUtf8(buffer, static_cast<int>(read)).split(QLatin1Char('\n'))) {
      const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      // Also skips the empty piece after a final newline. "close 4 2" has three words, but "close
      // 4" has two and is skipped.
      if (words.size() != 3) continue;
      // Any first word other than "action" sends NotificationClosed. For example, "action 4
      // snooze" sends ActionInvoked(4, "snooze"), while "x 4 2" sends NotificationClosed(4, 2).
      QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface,
                                                       words[0] == QLatin1String("action")
                                                           ? QStringLiteral("ActionInvoked")
                                                           : QStringLiteral("NotificationClosed"));
      signal << words[1].toUInt();
      if (words[0] == QLatin1String("action"))
        signal << words[2];
      else
        signal << words[2].toUInt();
      bus.send(signal);
      Print(QStringLiteral("sent %1").arg(line));
    }
  });
  return application.exec();
}

#include "NotificationRecorder.moc"
