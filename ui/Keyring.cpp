#include "Keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>

#include <qt6keychain/keychain.h>

namespace Keyring {

namespace {

const QString kProgram = QStringLiteral("caldav-client");
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// The keyring shows an entry by the name its service is given: it names the
// account, so that the user can tell the entries apart.
QString Service(const QString& account) {
  const qsizetype split = account.lastIndexOf(QLatin1Char(' '));
  return kProgram + QStringLiteral(": ") + account.left(split) + QStringLiteral(" at ") +
         account.mid(split + 1);
}

// A job runs on its own and deletes itself when it has finished. Entries
// stored before the service named the account sit under the program's name.
template <class TJob>
TJob* NewJob(const QString& account, bool older = false) {
  auto* job = new TJob(older ? kProgram : Service(account));
  job->setAutoDelete(true);
  // Without a keyring the password stays unwritten rather than going to a file.
  job->setInsecureFallback(false);
  job->setKey(account);
  return job;
}

void ReadEntry(const QString& account, bool older, std::function<void(const QString&)> done) {
  auto* job = NewJob<QKeychain::ReadPasswordJob>(account, older);
  QObject::connect(job, &QKeychain::Job::finished, [job, account, older, done](QKeychain::Job*) {
    if (job->error() == QKeychain::EntryNotFound && !older)
      ReadEntry(account, true, done);
    else
      done(job->error() == QKeychain::NoError ? job->textData() : QString());
  });
  job->start();
}

}  // namespace

bool Available() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (bus.interface()->isServiceRegistered(kSecretService)) return true;
  const QDBusReply<QStringList> activatable =
      bus.interface()->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(kSecretService);
}

QString Account(const QString& url, const QString& userName) {
  return userName + QLatin1Char(' ') + url;
}

void Read(const QString& account, std::function<void(const QString&)> done) {
  ReadEntry(account, false, std::move(done));
}

void Write(const QString& account, const QString& password) {
  auto* job = NewJob<QKeychain::WritePasswordJob>(account);
  job->setTextData(password);
  job->start();
  // The entry under the older name goes: one entry an account.
  NewJob<QKeychain::DeletePasswordJob>(account, true)->start();
}

void Forget(const QString& account) {
  for (const bool older : {false, true})
    NewJob<QKeychain::DeletePasswordJob>(account, older)->start();
}

}  // namespace Keyring
