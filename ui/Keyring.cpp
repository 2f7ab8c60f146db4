#include "Keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>

#include <qt6keychain/keychain.h>

namespace Keyring {

namespace {

const QString kService = QStringLiteral("caldav-client");
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// A job runs on its own and deletes itself when it has finished.
template <class TJob>
TJob* NewJob(const QString& account) {
  auto* job = new TJob(kService);
  job->setAutoDelete(true);
  // Without a keyring the password stays unwritten rather than going to a file.
  job->setInsecureFallback(false);
  job->setKey(account);
  return job;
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
  auto* job = NewJob<QKeychain::ReadPasswordJob>(account);
  QObject::connect(job, &QKeychain::Job::finished, [job, done](QKeychain::Job*) {
    done(job->error() == QKeychain::NoError ? job->textData() : QString());
  });
  job->start();
}

void Write(const QString& account, const QString& password) {
  auto* job = NewJob<QKeychain::WritePasswordJob>(account);
  job->setTextData(password);
  job->start();
}

void Forget(const QString& account) {
  NewJob<QKeychain::DeletePasswordJob>(account)->start();
}

}  // namespace Keyring
