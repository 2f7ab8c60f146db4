/*
 * Runs a D-Bus session daemon of the test's own: the constructor writes a config into the
 * temporary folder, starts dbus-daemon with it and reads its address from the first line of its
 * output. Connect hands out named connections to that address. The destructor closes each of them
 * before stopping the daemon.
 */
#include "PrivateBus.h"

#include <QFile>

namespace {

// The start wait is applied twice: once for the process to start and once more for its first line
// of output.
constexpr int kStartMs = 5000;
constexpr int kStopMs = 5000;

}  // namespace

TPrivateBus::TPrivateBus() {
  QFile config(FFolder.filePath(QStringLiteral("bus.conf")));
  // When the config cannot be written, no daemon is started and FAddress stays empty.
  if (!config.open(QIODevice::WriteOnly)) return;
  config.write(
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><listen>unix:dir=" +
      FFolder.path().toUtf8() +
      "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  config.close();
  // --nofork keeps the daemon a child that FDaemon can stop, and --print-address=1 writes its
  // address to standard output.
  FDaemon.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
  if (FDaemon.waitForStarted(kStartMs) && FDaemon.waitForReadyRead(kStartMs))
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
}

TPrivateBus::~TPrivateBus() {
  // Connections are closed before the daemon goes.
  for (const QString& name : FNames) QDBusConnection::disconnectFromBus(name);
  StopProcess(FDaemon);
}

QDBusConnection TPrivateBus::Connect(const QString& name) {
  // Recorded so that the destructor can disconnect it.
  FNames << name;
  return QDBusConnection::connectToBus(FAddress, name);
}

void StopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  // The second wait reaps the process after a kill, or returns at once when terminate already
  // ended it.
  if (!process.waitForFinished(kStopMs)) process.kill();
  process.waitForFinished(kStopMs);
}
