// The window at first contact with a server: the question before trusting a
// certificate, the question before connecting without encryption, the focus where the next key
// belongs, a title and a Connect button that say what is shown, lines chosen with the keyboard
// alone, and a delete question that keeps the item on Enter.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "DeleteQuestion.h"
#include "ItemListBox.h"
#include "PropfindReplies.h"
#include "ServerProcess.h"
#include "UiTestKit.h"

using namespace CalDAVTest;

namespace {

// The window title when no calendar is shown; once one is loaded, its name and an en dash come
// before it, as in "Work – CalDAV calendar demo".
const QString kCaption = QStringLiteral("CalDAV calendar demo");

// One program window and its own scripted server per test, so replies queued in one test never
// reach another.
struct TWindow {
  // Passes an empty QString as the folder, leaving the choice of settings to TProgram.
  TWindow() : TWindow(QString()) {}
  explicit TWindow(const QString& settingsFolder) : Program(settingsFolder) {}

  QLineEdit* Field(const char* name) { return Find<QLineEdit>(Program.MainForm, name); }
  QPushButton* ConnectBtn() { return Find<QPushButton>(Program.MainForm, "ConnectBtn"); }
  // Only fills the server, user name and password fields, always as anna; nothing is sent until
  // Connect is clicked.
  void Type(const std::string& url, const QString& password = QStringLiteral("secret")) {
    Field("ServerEd")->setText(QString::fromStdString(url));
    Field("UserNameEd")->setText(QStringLiteral("anna"));
    Field("PasswordEd")->setText(password);
  }
  // The calendar at `path`, found and loaded empty.
  void ConnectTo(const std::string& path, const std::string& name) {
    // The three replies are queued before the click, because each test reads the outcome right
    // after click() returns without waiting.
    Type(Server.URL(path));
    Server.Add(CalendarFoundReply(path, name));
    Server.Add(MultistatusReply(""));
    Server.Add(MultistatusReply(""));
    ConnectBtn()->click();
  }
  // Every failure the program reported so far; the tests expect it empty after a good connection
  // and one entry per failed attempt.
  const QStringList& Failures() const { return Program.Report.Failures; }

  TProgram Program;
  TScriptedServer Server;
};

}  // namespace

class FirstContactTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void UntrustedCertificateIsShownAndTrustedForItsServer();
  void UntrustedCertificateNotTrustedLoadsNothing();
  void PlainHttpRefusedSendsNoPassword();
  void PlainHttpAllowedIsKeptWithTheAddress();
  void FocusGoesToThePasswordOfAKnownAccount();
  void RefusedLoginSelectsThePassword();
  void TitleAndButtonNameTheCalendarShown();
  void ArrowKeysSelectALineWithoutTickingIt();
  void EnterInTheDeleteQuestionKeepsTheItem();
};

// Two windows share one settings folder: the first is asked and trusts the certificate, and the
// second must connect without a question.
void FirstContactTest::UntrustedCertificateIsShownAndTrustedForItsServer() {
  TTempFolder folder;
  TRadicale server(TRadicaleTls{MakeSelfSignedCertificate(folder.Path() / "tls")});
  const std::string url = server.NewCalendar();
  // The pin comes from the certificate file itself, independently of the program, so the dialog's
  // text is checked against an outside value.
  const std::string pin = OpensslPublicKeyPin(folder.Path() / "tls" / "cert.pem");
  QTemporaryDir settings;
  {
    TWindow w(settings.path());
    w.Type(url);
    QString text, informative, trustLabel;
    int defaultIsCancel = -1;
    // The answer is registered before the click, since the modal question appears and must be
    // answered inside click().
    TModalAnswer trust("TrustQuestion", [&](QWidget& dialog) {
      auto& box = static_cast<QMessageBox&>(dialog);
      text = box.text();
      informative = box.informativeText();
      trustLabel = Find<QPushButton>(box, "TrustBtn")->text();
      defaultIsCancel = box.defaultButton() == box.button(QMessageBox::Cancel);
      ClickIn(dialog, "TrustBtn");
    });
    w.ConnectBtn()->click();
    QVERIFY(trust.Answered());
    QVERIFY2(w.Failures().isEmpty(), qPrintable(w.Failures().join('\n')));
    QVERIFY(text.startsWith(QStringLiteral("The server's certificate is not trusted")));
    QVERIFY2(informative.contains(QStringLiteral("Public key pin: ") + QString::fromStdString(pin)),
             qPrintable(informative));
    QVERIFY(informative.contains(QStringLiteral("SHA-256 fingerprint: ")));
    QCOMPARE(trustLabel,
             QStringLiteral("Trust this certificate for 127.0.0.1:%1").arg(server.Port()));
    // The answer handler writes 1 or 0 here, so -1 remaining would mean the question never
    // appeared. Cancel must be the default button so that Enter never trusts a certificate, which
    // the next test relies on.
    QCOMPARE(defaultIsCancel, 1);
    // Refresh on the button means a calendar is now shown for the fields as typed.
    QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Refresh"));
  }
  // The pin is kept: the next run connects without a question.
  TWindow next(settings.path());
  // The address comes back from the settings but the password does not, so the test types it
  // again.
  QCOMPARE(next.Field("ServerEd")->text(), QString::fromStdString(url));
  next.Field("PasswordEd")->setText(QStringLiteral("secret"));
  next.ConnectBtn()->click();
  QVERIFY2(next.Failures().isEmpty(), qPrintable(next.Failures().join('\n')));
  QCOMPARE(next.ConnectBtn()->text(), QStringLiteral("Refresh"));
}

void FirstContactTest::UntrustedCertificateNotTrustedLoadsNothing() {
  TTempFolder folder;
  TRadicale server(TRadicaleTls{MakeSelfSignedCertificate(folder.Path() / "tls")});
  TWindow w;
  w.Type(server.NewCalendar());
  const int before = server.RequestsLogged();
  TModalAnswer cancel("TrustQuestion",
                      [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); });
  w.ConnectBtn()->click();
  QVERIFY(cancel.Answered());
  QVERIFY(w.Failures().isEmpty());
  QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Connect"));
  // An unchanged count shows that no request reached the server after the refusal.
  QCOMPARE(server.RequestsLogged(), before);
}

// The address typed without a scheme: the scripted server speaks plain HTTP
// only, so https fails in the handshake and the window asks.
std::string WithoutScheme(const TScriptedServer& server) {
  return server.URL("/cal/").substr(std::string("http://").size());
}

// Answers the question about a connection without encryption; its text in `text`.
TModalAnswer AnswerUnencrypted(QMessageBox::StandardButton answer, QString& text) {
  // The handler holds `text` by reference, so the caller's QString must outlive the returned
  // answer; both tests keep them as locals.
  return TModalAnswer("UnencryptedQuestion", [answer, &text](QWidget& dialog) {
    auto& box = static_cast<QMessageBox&>(dialog);
    text = box.text();
    box.button(answer)->click();
  });
}

void FirstContactTest::PlainHttpRefusedSendsNoPassword() {
  TWindow w;
  w.Type(WithoutScheme(w.Server));
  // Exactly one reply is queued, so the count check below also proves that nothing followed the
  // probe.
  w.Server.Add(TScriptedServer::Reply("200 OK"));  // the probe, asked without credentials
  QString text;
  const TModalAnswer no = AnswerUnencrypted(QMessageBox::No, text);
  w.ConnectBtn()->click();
  QVERIFY(no.Answered());
  QVERIFY2(text.contains(QStringLiteral("password")) && text.contains(QStringLiteral("readable")),
           qPrintable(text));
  QVERIFY2(w.Failures().isEmpty(), qPrintable(w.Failures().join('\n')));
  // No request may carry credentials once the user says No.
  for (const TRecordedRequest& request : w.Server.Requests())
    QVERIFY2(!request.HasHeader("Authorization"), request.Raw.c_str());
  QCOMPARE(w.Server.Requests().size(), size_t{1});
  QCOMPARE(Find<QLabel>(w.Program.MainForm, "StatusLbl")->text(),
           QStringLiteral(
               "Not connected: the server offers no encryption, and your password was not sent."));
  QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Connect"));
  // After a refusal the field keeps the address exactly as typed, still without a scheme.
  QCOMPARE(w.Field("ServerEd")->text(), QString::fromStdString(WithoutScheme(w.Server)));
}

// Yes connects over http; the address then reads http://, and the next start
// connects without asking again.
void FirstContactTest::PlainHttpAllowedIsKeptWithTheAddress() {
  QTemporaryDir settings;
  // The server lives outside the scope so both windows reach the same one.
  TScriptedServer server;
  {
    TWindow w(settings.path());
    w.Type(WithoutScheme(server));
    // Four replies: the probe, the calendar found, and two empty listings.
    for (const std::string& reply :
         {TScriptedServer::Reply("200 OK"), CalendarFoundReply("/cal/", "Work"),
          MultistatusReply(""), MultistatusReply("")})
      server.Add(reply);
    QString text;
    const TModalAnswer yes = AnswerUnencrypted(QMessageBox::Yes, text);
    w.ConnectBtn()->click();
    QVERIFY(yes.Answered());
    QVERIFY2(w.Failures().isEmpty(), qPrintable(w.Failures().join('\n')));
    QCOMPARE(w.Field("ServerEd")->text(), QString::fromStdString(server.URL("/cal/")));
    QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Refresh"));
  }
  TWindow next(settings.path());
  QCOMPARE(next.Field("ServerEd")->text(), QString::fromStdString(server.URL("/cal/")));
  next.Field("PasswordEd")->setText(QStringLiteral("secret"));
  for (const std::string& reply :
       {CalendarFoundReply("/cal/", "Work"), MultistatusReply(""), MultistatusReply("")})
    server.Add(reply);
  QString text;
  // If the question appeared anyway, Answered() would turn true and the check below would fail.
  const TModalAnswer none = AnswerUnencrypted(QMessageBox::Yes, text);
  next.ConnectBtn()->click();
  QVERIFY(!none.Answered());
  QVERIFY2(next.Failures().isEmpty(), qPrintable(next.Failures().join('\n')));
  QCOMPARE(next.ConnectBtn()->text(), QStringLiteral("Refresh"));
}

void FirstContactTest::FocusGoesToThePasswordOfAKnownAccount() {
  QTemporaryDir settings;
  {
    TWindow w(settings.path());
    // On a first run no account is known, so focus starts elsewhere.
    QVERIFY(w.Program.MainForm.focusWidget() != w.Field("PasswordEd"));
    w.ConnectTo("/cal/", "Work");
    QVERIFY2(w.Failures().isEmpty(), qPrintable(w.Failures().join('\n')));
  }
  TWindow next(settings.path());
  // The next window knows the account but not its password, so focus waits on the password field.
  QCOMPARE(next.Program.MainForm.focusWidget(), next.Field("PasswordEd"));
}

void FirstContactTest::RefusedLoginSelectsThePassword() {
  TWindow w;
  w.Type(w.Server.URL("/cal/"), QStringLiteral("wrong"));
  // Focus is moved away first so that the check below proves the window moves it back.
  w.Field("ServerEd")->setFocus();
  w.Server.Add(TScriptedServer::Reply("401 Unauthorized", {"WWW-Authenticate: Basic realm=\"x\""}));
  w.ConnectBtn()->click();
  // One 401 gives exactly one reported failure.
  QCOMPARE(w.Failures().size(), 1);
  QCOMPARE(w.Program.MainForm.focusWidget(), w.Field("PasswordEd"));
  // The whole wrong password is selected, so the next keys typed replace it.
  QCOMPARE(w.Field("PasswordEd")->selectedText(), QStringLiteral("wrong"));
}

void FirstContactTest::TitleAndButtonNameTheCalendarShown() {
  TWindow w;
  w.ConnectTo("/cal/", "Work");
  QCOMPARE(w.Program.MainForm.windowTitle(), QStringLiteral("Work – ") + kCaption);
  QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Refresh"));
  // Fields that name another calendar read Connect; back again, Refresh.
  const QString shown = w.Field("ServerEd")->text();
  w.Field("ServerEd")->setText(QString::fromStdString(w.Server.URL("/other/")));
  QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Connect"));
  w.Field("ServerEd")->setText(shown);
  QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Refresh"));
  // Changing the user name alone also names another calendar.
  w.Field("UserNameEd")->setText(QStringLiteral("bob"));
  QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Connect"));
  // A switch that fails shows no calendar, and the title names none.
  w.Field("UserNameEd")->setText(QStringLiteral("anna"));
  w.Field("ServerEd")->setText(QString::fromStdString(w.Server.URL("/other/")));
  // The calendar is found, then the next request gets a 500 and the switch fails.
  w.Server.Add(CalendarFoundReply("/other/", "Other"));
  w.Server.Add(TScriptedServer::Reply("500 Internal Server Error"));
  w.ConnectBtn()->click();
  QCOMPARE(w.Failures().size(), 1);
  // With no calendar shown, the title is the bare caption.
  QCOMPARE(w.Program.MainForm.windowTitle(), kCaption);
  QCOMPARE(w.ConnectBtn()->text(), QStringLiteral("Connect"));
}

// A list of one task: Down selects its line, Space then ticks it, once.
void FirstContactTest::ArrowKeysSelectALineWithoutTickingIt() {
  CalDAV::TCDCalendar calendar;
  CalDAV::TCDItem* task = calendar.AddTask();
  TItemListBox list(nullptr);
  // The list is shown so that key clicks reach it.
  list.show();
  // One line with the item, text, tool tip and ticked false; the empty selector selects nothing.
  list.SetLines({{task, QStringLiteral("Buy milk"), QStringLiteral("Buy milk"), false}}, {});
  QSignalSpy ticked(&list, &TItemListBox::Ticked);
  list.setFocus();
  // From no selection, Down and Up both land on the only line, and neither may tick it.
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
    list.clearSelection();
    QTest::keyClick(&list, key);
    QCOMPARE(list.SelectedItem(), task);
    QCOMPARE(ticked.count(), 0);
  }
  // Space on a line not selected selects it; on the selected line it ticks.
  list.clearSelection();
  QTest::keyClick(&list, Qt::Key_Space);
  QCOMPARE(list.SelectedItem(), task);
  QCOMPARE(ticked.count(), 0);
  // Space on the line already selected ticks it, once.
  QTest::keyClick(&list, Qt::Key_Space);
  QCOMPARE(ticked.count(), 1);
  QCOMPARE(list.item(0)->checkState(), Qt::Checked);
}

void FirstContactTest::EnterInTheDeleteQuestionKeepsTheItem() {
  TModalAnswer enter("DeleteQuestion",
                     [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); });
  // Return triggers the default answer, so AskToDelete returns false and the item is kept.
  QVERIFY(!AskToDelete(nullptr, QStringLiteral("event"), u"Stand-up"));
  QVERIFY(enter.Answered());
}

QTEST_MAIN(FirstContactTest)
#include "FirstContactTest.moc"
