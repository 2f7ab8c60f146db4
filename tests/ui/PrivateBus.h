// A session bus of the test's own: dbus-daemon listening in a temporary
// folder, stopped when the object goes. It starts no services: none of the
// machine's can answer in place of the test's.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TPrivateBus {
 public:
  TPrivateBus();
  ~TPrivateBus();
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  // The bus's address; empty when the daemon did not start.
  const QString& Address() const { return FAddress; }
  // A connection of its own to the bus, closed with the bus.
  QDBusConnection Connect(const QString& name);

 private:
  QTemporaryDir FFolder;
  QProcess FDaemon;
  QString FAddress;
  QStringList FNames;
};

// Stops a child process: asks it to end, and kills it when it does not within
// a few seconds.
void StopProcess(QProcess& process);
