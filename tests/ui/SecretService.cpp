/*
 * Runs gnome-keyring-daemon as a child process whose session bus, home and XDG folders all point
 * into a temporary folder, then watches a separate connection to that bus until the secrets
 * service name is registered. Start-up failures do not throw; they leave a message in FProblem,
 * which Running and Problem report. Once the daemon is up, Labels and Clear walk every collection
 * and then every item by reading D-Bus properties through Property and Paths. Clear then deletes
 * each item with a call of its own. The destructor stops the daemon through StopProcess.
 */
#include "SecretService.h"

#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString kDaemon = QStringLiteral("gnome-keyring-daemon");
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
// Each wait gets this bound on its own: the process start, the password write and the whole wait
// for the bus name. Start-up can therefore take up to three times this long.
constexpr int kStartMs = 10000;
// Pause between checks for the bus name; waitForFinished serves as the sleep and also returns
// early if the daemon exits.
constexpr int kPollMs = 20;

// A property of an object of the Secret Service, read over D-Bus.
QVariant Property(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus.call(call);
  // An error reply, or a reply without arguments, gives an empty QVariant, so callers see an
  // unreadable property as empty rather than as a failure.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // Properties.Get wraps the value in a D-Bus variant; unwrapped, an array of object paths arrives
  // as a QDBusArgument, which Paths then reads.
  return reply.arguments().front().value<QDBusVariant>().variant();
}

QStringList Paths(const QVariant& value) {
  QList<QDBusObjectPath> paths;
  // Anything that is not a QDBusArgument, including the empty QVariant from a failed read, leaves
  // the list empty, so no paths come back.
  if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> paths;
  QStringList result;
  for (const QDBusObjectPath& path : paths) result << path.path();
  return result;
}

}  // namespace

bool TSecretService::Installed() {
  return !QStandardPaths::findExecutable(kDaemon).isEmpty();
}

TSecretService::TSecretService(TPrivateBus& bus, const QString& unlockPassword)
    : FBus(bus.Connect(QStringLiteral("secret-service-inspection"))) {
  // The daemon's files and sockets stay in the test's folder: none of the
  // user's keyrings is touched.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
  for (const char* variable :
       {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    // Each variable gets its own subfolder named after it in lower case, e.g. XDG_RUNTIME_DIR
    // becomes xdg_runtime_dir inside FFolder, with owner-only access.
    const QString folder = FFolder.filePath(QString::fromLatin1(variable).toLower());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QString::fromLatin1(variable), folder);
  }
  FDaemon.setProcessEnvironment(environment);
  // --foreground keeps the daemon from forking away, so FDaemon still holds the process to watch
  // and stop; --components=secrets starts only the Secret Service part.
  FDaemon.start(kDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                          QStringLiteral("--components=secrets")});
  // On failure the constructor returns with FProblem set, and Running then reports false.
  if (!FDaemon.waitForStarted(kStartMs)) {
    FProblem = QStringLiteral("gnome-keyring-daemon did not start: ") + FDaemon.errorString();
    return;
  }
  // --unlock reads the password of the login keyring from standard input.
  FDaemon.write(unlockPassword.toUtf8());
  FDaemon.waitForBytesWritten(kStartMs);
  // Closing the channel ends standard input, so the daemon is not left waiting for more of the
  // password.
  FDaemon.closeWriteChannel();
  const QDeadlineTimer deadline(kStartMs);
  // The loop fails at the deadline or as soon as the daemon has exited, whichever comes first;
  // either way the daemon's standard error goes into FProblem.
  while (!FBus.interface()->isServiceRegistered(kService)) {
    if (deadline.hasExpired() || FDaemon.state() == QProcess::NotRunning) {
      FProblem = QStringLiteral("gnome-keyring-daemon did not appear on the session bus.\n") +
                 QString::fromUtf8(FDaemon.readAllStandardError());
      return;
    }
    FDaemon.waitForFinished(kPollMs);
  }
}

TSecretService::~TSecretService() {
  // Runs before the members are destroyed, so the daemon stops before FFolder, declared first and
  // therefore destroyed last, removes its files.
  StopProcess(FDaemon);
}

QStringList TSecretService::ItemPaths() const {
  QStringList items;
  const QString service = QStringLiteral("org.freedesktop.Secret.Service");
  // An unreadable Collections property yields no collections, so the result is then empty rather
  // than an error.
  for (const QString& collection :
       Paths(Property(FBus, kServicePath, service, QStringLiteral("Collections"))))
    items << Paths(Property(FBus, collection, QStringLiteral("org.freedesktop.Secret.Collection"),
                            QStringLiteral("Items")));
  return items;
}

QStringList TSecretService::Labels() const {
  QStringList labels;
  // One Properties.Get call per item; an unreadable label adds an empty string, keeping one entry
  // per item path.
  for (const QString& item : ItemPaths())
    labels << Property(FBus, item, QStringLiteral("org.freedesktop.Secret.Item"),
                       QStringLiteral("Label"))
                  .toString();
  return labels;
}

void TSecretService::Clear() const {
  // The item list is read once, before any deletion, and the reply to each Delete call is not
  // checked.
  for (const QString& item : ItemPaths())
    FBus.call(QDBusMessage::createMethodCall(
        kService, item, QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Delete")));
}
