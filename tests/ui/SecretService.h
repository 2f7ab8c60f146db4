// A real Secret Service for the keyring tests: gnome-keyring-daemon on a
// private session bus, with its keyrings in a temporary folder of its own and
// unlocked with a test password. The test reads and empties its collections
// over D-Bus, as any other client of the keyring would.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TPrivateBus;

class TSecretService {
 public:
  // Whether gnome-keyring-daemon is installed on this machine.
  static bool Installed();

  // Starts the daemon on `bus` and waits, a few seconds at most, until it
  // answers there.
  TSecretService(TPrivateBus& bus, const QString& unlockPassword);
  ~TSecretService();
  TSecretService(const TSecretService&) = delete;
  TSecretService& operator=(const TSecretService&) = delete;

  // False when the daemon did not start or never appeared on the bus; the
  // reason is in Problem().
  bool Running() const { return FProblem.isEmpty(); }
  const QString& Problem() const { return FProblem; }
  // The folder that holds the daemon's keyring files.
  QString Folder() const { return FFolder.path(); }

  // The labels of every item in every collection.
  QStringList Labels() const;
  // Deletes every item in every collection.
  void Clear() const;

 private:
  QStringList ItemPaths() const;

  QTemporaryDir FFolder;
  QProcess FDaemon;
  QDBusConnection FBus;
  QString FProblem;
};
