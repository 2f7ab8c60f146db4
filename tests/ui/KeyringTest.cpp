// "Remember password" against a real Secret Service: gnome-keyring-daemon on a
// private session bus, unlocked with a test password. A stored password comes
// back after a restart for its own address and user only, unticking the box
// removes that account's entry, "Forget stored passwords" removes them all,
// and nothing of a password lands in the program's settings or data folder.
#include <QtTest>

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "PrivateBus.h"
#include "PropfindReplies.h"
#include "SecretService.h"
#include "UiTestKit.h"

namespace {

const QString kUnlockPassword = QStringLiteral("keyring-unlock-7");
const QString kAnnasPassword = QStringLiteral("anna-pw-5150");
const QString kBobsPassword = QStringLiteral("bob-pw-2717");

// A calendar server that knows its users' passwords: a request without the
// right ones is refused with 401, as a real server would.
class TAccountServer {
 public:
  explicit TAccountServer(std::map<std::string, QString> users)
      : FUsers(std::move(users)),
        FServer([this](const TRecordedRequest& request) -> const TScriptedReply& {
          if (!Authorized(request)) return FRefused;
          return request.Method() == "PROPFIND" ? FFound : FEmpty;
        }) {}

  std::string URL() const { return FServer.URL("/cal/"); }
  // Whether any request carried that password.
  bool Received(const QString& password) const {
    for (const TRecordedRequest& request : FServer.Requests())
      if (Carried(request, password)) return true;
    return false;
  }
  size_t RequestCount() const { return FServer.Requests().size(); }
  // Whether every request from the `first` on carried that password.
  bool AllCarried(size_t first, const QString& password) const {
    const std::vector<TRecordedRequest> requests = FServer.Requests();
    for (size_t i = first; i < requests.size(); ++i)
      if (!Carried(requests[i], password)) return false;
    return true;
  }

 private:
  static bool Carried(const TRecordedRequest& request, const QString& password) {
    return QByteArray::fromBase64(QByteArray::fromStdString(request.Header("Authorization")).mid(6))
        .contains(password.toUtf8());
  }

  bool Authorized(const TRecordedRequest& request) const {
    for (const auto& [user, password] : FUsers)
      if (request.Header("Authorization") ==
          "Basic " +
              (QByteArray::fromStdString(user) + ':' + password.toUtf8()).toBase64().toStdString())
        return true;
    return false;
  }

  std::map<std::string, QString> FUsers;
  const TScriptedReply FRefused{
      TScriptedServer::Reply("401 Unauthorized", {"WWW-Authenticate: Basic realm=\"cal\""})};
  const TScriptedReply FFound{CalendarFoundReply("/cal/", "Work")};
  const TScriptedReply FEmpty{MultistatusReply("")};
  TScriptedServer FServer;
};

// The main window on a settings folder that outlives it, as the program's
// settings outlive a run.
struct TWindow {
  explicit TWindow(const QString& settings) : Program(settings) {}

  QLineEdit* Field(const char* name) { return Find<QLineEdit>(Program.MainForm, name); }
  QCheckBox* RememberBox() { return Find<QCheckBox>(Program.MainForm, "RememberPasswordCB"); }
  // Replaces a field's text as the user would, key by key.
  void Retype(const char* name, const QString& text) {
    QLineEdit* field = Field(name);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  // Connects as `user` with `password`, the box ticked or not.
  void Connect(const std::string& url, const QString& user, const QString& password,
               bool remember) {
    Retype("ServerEd", QString::fromStdString(url));
    Retype("UserNameEd", user);
    Retype("PasswordEd", password);
    RememberBox()->setChecked(remember);
    Find<QPushButton>(Program.MainForm, "ConnectBtn")->click();
  }
  const QStringList& Failures() const { return Program.Report.Failures; }

  TProgram Program;
};

// The keyring entry of that user on that address, as its label names it.
bool NamesAccount(const QString& label, const QString& user, const std::string& url) {
  return label.contains(user) && label.contains(QString::fromStdString(url));
}

// The files under `folder` in which any of the texts appears.
QStringList FilesHolding(const QString& folder, const QStringList& texts) {
  QStringList holding;
  QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray content = file.readAll();
    for (const QString& text : texts)
      if (content.contains(text.toUtf8())) holding << file.fileName();
  }
  return holding;
}

}  // namespace

class KeyringTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();
  void PasswordReturnsForItsOwnAccountOnly();
  void UntickingRemovesThatAccountsEntryOnly();
  void ForgetStoredPasswordsRemovesThemAll();
  void RefreshAtStartWaitsForTheKeyring();

 private:
  // Connects anna and bob on `server`, each with the box ticked.
  void StoreBoth(TWindow& w, const TAccountServer& server);

  std::unique_ptr<TPrivateBus> FBus;
  std::unique_ptr<ScopedEnv> FBusAddress;
  std::unique_ptr<TSecretService> FKeyring;
  QTemporaryDir FSettings;
};

void KeyringTest::initTestCase() {
  UseFixedZoneAndLocale();
  if (!TSecretService::Installed())
    QSKIP(
        "gnome-keyring-daemon is not installed (Debian package gnome-keyring): the keyring "
        "tests need a real Secret Service.");
  FBus = std::make_unique<TPrivateBus>();
  QVERIFY2(!FBus->Address().isEmpty(), "The private session bus did not start.");
  // The program and the keyring library find the bus here, at their first use.
  FBusAddress =
      std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", FBus->Address().toStdString());
  FKeyring = std::make_unique<TSecretService>(*FBus, kUnlockPassword);
  QVERIFY2(FKeyring->Running(), qPrintable(FKeyring->Problem()));
}

void KeyringTest::init() {
  FKeyring->Clear();
  QVERIFY(FKeyring->Labels().isEmpty());
}

void KeyringTest::cleanupTestCase() {
  // Nothing of a password went to the program's settings or data, nor in
  // clear text to the keyring's own files.
  if (FKeyring) {
    const QStringList passwords{kAnnasPassword, kBobsPassword};
    QVERIFY2(FilesHolding(FSettings.path(), passwords).isEmpty(),
             qPrintable(FilesHolding(FSettings.path(), passwords).join('\n')));
    QVERIFY(FilesHolding(FKeyring->Folder(), passwords).isEmpty());
  }
  FKeyring.reset();
  FBusAddress.reset();
  FBus.reset();
}

void KeyringTest::StoreBoth(TWindow& w, const TAccountServer& server) {
  w.Connect(server.URL(), QStringLiteral("anna"), kAnnasPassword, true);
  w.Connect(server.URL(), QStringLiteral("bob"), kBobsPassword, true);
  QVERIFY2(w.Failures().isEmpty(), qPrintable(w.Failures().join('\n')));
  QTRY_COMPARE_WITH_TIMEOUT(FKeyring->Labels().size(), qsizetype{2}, 5000);
}

void KeyringTest::PasswordReturnsForItsOwnAccountOnly() {
  TAccountServer work({{"anna", kAnnasPassword}, {"bob", kBobsPassword}});
  TAccountServer other({{"anna", QStringLiteral("other-pw")}});
  {
    TWindow w(FSettings.path());
    QVERIFY(w.RememberBox()->isEnabled());
    StoreBoth(w, work);
    const QStringList labels = FKeyring->Labels();
    QVERIFY2(NamesAccount(labels.join('\n'), QStringLiteral("anna"), work.URL()) &&
                 NamesAccount(labels.join('\n'), QStringLiteral("bob"), work.URL()),
             qPrintable(labels.join('\n')));
  }
  // A restart: bob was the last, and his password comes back.
  TWindow w(FSettings.path());
  QTRY_COMPARE_WITH_TIMEOUT(w.Field("PasswordEd")->text(), kBobsPassword, 5000);
  QVERIFY(w.RememberBox()->isChecked());
  // Another user: bob's password goes at once, anna's own comes.
  w.Retype("UserNameEd", QStringLiteral("anna"));
  QCOMPARE(w.Field("PasswordEd")->text(), QString());
  QTRY_COMPARE_WITH_TIMEOUT(w.Field("PasswordEd")->text(), kAnnasPassword, 5000);
  // Another server: the field empties, and Connect sends it nothing of anna's.
  w.Retype("ServerEd", QString::fromStdString(other.URL()));
  QCOMPARE(w.Field("PasswordEd")->text(), QString());
  Find<QPushButton>(w.Program.MainForm, "ConnectBtn")->click();
  QCOMPARE(w.Failures().size(), 1);
  QVERIFY(!other.Received(kAnnasPassword));
  // Back to the first server: anna's password is looked up again.
  w.Retype("ServerEd", QString::fromStdString(work.URL()));
  QTRY_COMPARE_WITH_TIMEOUT(w.Field("PasswordEd")->text(), kAnnasPassword, 5000);
  QVERIFY(!work.Received(QStringLiteral("other-pw")));
}

void KeyringTest::UntickingRemovesThatAccountsEntryOnly() {
  TAccountServer work({{"anna", kAnnasPassword}, {"bob", kBobsPassword}});
  TWindow w(FSettings.path());
  StoreBoth(w, work);
  w.Connect(work.URL(), QStringLiteral("anna"), kAnnasPassword, false);
  QVERIFY2(w.Failures().isEmpty(), qPrintable(w.Failures().join('\n')));
  QTRY_COMPARE_WITH_TIMEOUT(FKeyring->Labels().size(), qsizetype{1}, 5000);
  QVERIFY2(NamesAccount(FKeyring->Labels().front(), QStringLiteral("bob"), work.URL()),
           qPrintable(FKeyring->Labels().front()));
}

void KeyringTest::ForgetStoredPasswordsRemovesThemAll() {
  TAccountServer work({{"anna", kAnnasPassword}, {"bob", kBobsPassword}});
  {
    TWindow w(FSettings.path());
    StoreBoth(w, work);
    w.Program.MainForm.findChild<QAction*>(QStringLiteral("ForgetPasswordsAct"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(FKeyring->Labels().isEmpty(), 5000);
    QVERIFY(!w.RememberBox()->isChecked());
    QCOMPARE(w.Field("PasswordEd")->text(), QString());
  }
  // The next start finds no password and leaves the box unticked.
  TWindow w(FSettings.path());
  QVERIFY(!w.RememberBox()->isChecked());
  QCOMPARE(w.Field("PasswordEd")->text(), QString());
}

// The window opens on its local copy and refreshes it at once, with the
// password the keyring gives, not before the keyring has answered.
void KeyringTest::RefreshAtStartWaitsForTheKeyring() {
  TAccountServer work({{"anna", kAnnasPassword}});
  QTemporaryDir copies;
  {
    TWindow w(FSettings.path());
    w.Program.MainForm.UseCopies(copies.path());
    w.Connect(work.URL(), QStringLiteral("anna"), kAnnasPassword, true);
    QVERIFY2(w.Failures().isEmpty(), qPrintable(w.Failures().join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(FKeyring->Labels().size(), qsizetype{1}, 5000);
  }
  const size_t before = work.RequestCount();
  TWindow w(FSettings.path());
  w.Program.MainForm.UseCopies(copies.path());
  QTRY_VERIFY_WITH_TIMEOUT(work.RequestCount() > before, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(Find<QPushButton>(w.Program.MainForm, "ConnectBtn")->text(),
                            QStringLiteral("Refresh"), 5000);
  QVERIFY(work.AllCarried(before, kAnnasPassword));
  const QString status = Find<QLabel>(w.Program.MainForm, "StatusLbl")->text();
  QVERIFY2(status.startsWith(QStringLiteral("Last updated")), qPrintable(status));
}

QTEST_MAIN(KeyringTest)
#include "KeyringTest.moc"
