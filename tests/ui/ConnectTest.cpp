// Connect from a server address: the calendar found or chosen, the question
// before another server, the window's title, and the account remembered
// between runs.
#include <QtTest>

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "DiscoverForm.h"
#include "PropfindReplies.h"
#include "UiTestKit.h"

using namespace CalDAVTest;

namespace {

// The calendar home that the root's PROPFIND reply points to in HomeHolds; every calendar path the
// tests list sits under it, so its URL plus "work/" or "chores/" gives the addresses the tests
// expect.
const std::string kHome = "/calendars/anna/";

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

class TConnect {
 public:
  // Delegates with an empty QString as the settings folder; AccountIsReadBackAtStart is the test
  // that passes a real folder so two programs can share it.
  TConnect() : TConnect(QString()) {}
  explicit TConnect(const QString& settingsFolder) : Program(settingsFolder) {}

  // Looks an edit up by object name on the main form, the same names the tests compare, such as
  // "ServerEd".
  QLineEdit* Field(const char* name) { return Find<QLineEdit>(Program.MainForm, name); }
  QPushButton* ConnectBtn() { return Find<QPushButton>(Program.MainForm, "ConnectBtn"); }
  // The address is built from Server.URL, so whatever path is typed points at this test's scripted
  // server; "secret" is the password AccountIsReadBackAtStart checks never reaches the settings
  // file.
  void Type(const std::string& path) {
    Field("ServerEd")->setText(Text(Server.URL(path)));
    Field("UserNameEd")->setText(QStringLiteral("anna"));
    Field("PasswordEd")->setText(QStringLiteral("secret"));
  }
  // The server's root leads through the principal to a home with these calendars.
  void HomeHolds(const std::vector<std::string>& calendars) {
    // Queues two PROPFIND replies: the root as a collection naming kHome as its calendar home,
    // then a listing of the home itself followed by each given calendar response. With an empty
    // vector the listing holds only the home, which NoCalendarAtTheAddress relies on.
    Server.Add(PropfindReply({Response("/", CollectionType + CalendarHome(kHome))}));
    std::vector<std::string> members{Response(kHome, CollectionType)};
    members.insert(members.end(), calendars.begin(), calendars.end());
    Server.Add(PropfindReply(members));
  }
  // Two empty multistatus replies answer the two requests that follow once a calendar is chosen;
  // CalendarAddressNamesTheWindow shows that the first of them is a REPORT.
  void AnswerLoads() {
    Server.Add(MultistatusReply(""));
    Server.Add(MultistatusReply(""));
  }
  // Failures are joined into the message of QVERIFY2, so a failing check prints what the program
  // reported.
  const QStringList& Failures() const { return Program.Report.Failures; }

  TProgram Program;
  TScriptedServer Server;
};

}  // namespace

class ConnectTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void CalendarAddressNamesTheWindow();
  void OneCalendarAtTheRootIsUsed();
  void SeveralCalendarsAreChosenFrom();
  void CancelledChoiceLoadsNothing();
  void NoCalendarAtTheAddress();
  void AnotherServerIsReachedOnlyWithConsent_data();
  void AnotherServerIsReachedOnlyWithConsent();
  void AccountIsReadBackAtStart();
  void PasswordCannotBeRememberedWithoutAKeyring();
};

// An address that is already a calendar needs no lookup: one reply names it "Work", which becomes
// the window title, and the field keeps the typed address.
void ConnectTest::CalendarAddressNamesTheWindow() {
  TConnect c;
  c.Type("/cal/");
  c.Server.Add(CalendarFoundReply("/cal/", "Work"));
  c.AnswerLoads();
  c.ConnectBtn()->click();
  QVERIFY2(c.Failures().isEmpty(), qPrintable(c.Failures().join('\n')));
  QCOMPARE(c.Program.MainForm.windowTitle(), QStringLiteral("Work – CalDAV calendar demo"));
  QCOMPARE(c.Field("ServerEd")->text(), Text(c.Server.URL("/cal/")));
  // Refresh of the same calendar does not look for it again.
  c.AnswerLoads();
  c.ConnectBtn()->click();
  // Three requests for the first connect (the calendar found and the two loads) plus two for the
  // refresh make 5; index 3, the refresh's first request, is a REPORT, which shows the refresh
  // skipped the lookup.
  QCOMPARE(c.Server.Requests().size(), 5u);
  QCOMPARE(c.Server.Requests()[3].Method(), "REPORT");
}

// A root address with a single calendar in the home is taken without asking: the field is
// rewritten to the calendar's URL and the button turns into Refresh.
void ConnectTest::OneCalendarAtTheRootIsUsed() {
  TConnect c;
  c.Type("/");
  c.HomeHolds({Response(kHome + "personal/", CalendarType + DisplayName("Personal"))});
  c.AnswerLoads();
  c.ConnectBtn()->click();
  QVERIFY2(c.Failures().isEmpty(), qPrintable(c.Failures().join('\n')));
  const std::string calendar = c.Server.URL(kHome + "personal/");
  QCOMPARE(c.Field("ServerEd")->text(), Text(calendar));
  QCOMPARE(Calendar->URL(), calendar);
  // The last request is the load REPORT, aimed at the calendar's own path rather than at the root
  // that was typed.
  QCOMPARE(c.Server.Requests().back().RequestLine, "REPORT " + kHome + "personal/ HTTP/1.1");
  QCOMPARE(c.Program.MainForm.windowTitle(), QStringLiteral("Personal – CalDAV calendar demo"));
  QCOMPARE(c.ConnectBtn()->text(), QStringLiteral("Refresh"));
}

void ConnectTest::SeveralCalendarsAreChosenFrom() {
  TConnect c;
  c.Type("/");
  // The components decide the second column: VEVENT alone shows as "events", VTODO alone as
  // "tasks", and none at all as "events and tasks", as the expected list below spells out.
  c.HomeHolds(
      {Response(kHome + "work/", CalendarType + DisplayName("Work") + Components({"VEVENT"})),
       Response(kHome + "chores/", CalendarType + DisplayName("Chores") + Components({"VTODO"})),
       Response(kHome + "all/", CalendarType + DisplayName("Everything"))});
  c.AnswerLoads();
  QStringList shown;
  // The dialog is modal, so the answer is installed before the click; it records each row as three
  // columns joined by " | ", then selects row 1, Chores, and presses OK.
  TModalAnswer choose("DiscoverForm", [&](QWidget& dialog) {
    auto* list = Find<QTreeWidget>(dialog, "CalendarsLV");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      shown << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
    }
    list->setCurrentItem(list->topLevelItem(1));
    ClickIn(dialog, "OKBtn");
  });
  c.ConnectBtn()->click();
  // Answered fails the test if the DiscoverForm dialog never opened, which would otherwise leave
  // `shown` empty for an unhelpful comparison.
  QVERIFY(choose.Answered());
  const QString home = Text(c.Server.URL(kHome));
  QCOMPARE(shown,
           QStringList({"Work | events | " + home + "work/", "Chores | tasks | " + home + "chores/",
                        "Everything | events and tasks | " + home + "all/"}));
  QCOMPARE(c.Field("ServerEd")->text(), home + "chores/");
  QCOMPARE(c.Program.MainForm.windowTitle(), QStringLiteral("Chores – CalDAV calendar demo"));
  QCOMPARE(c.Server.Requests().back().Target(), kHome + "chores/");
}

// No AnswerLoads here: after a cancelled choice nothing may be loaded, and any unexpected request
// would show in the count below.
void ConnectTest::CancelledChoiceLoadsNothing() {
  TConnect c;
  c.Type("/");
  c.HomeHolds({Response(kHome + "a/", CalendarType), Response(kHome + "b/", CalendarType)});
  TModalAnswer cancel("DiscoverForm", [](QWidget& dialog) { ClickIn(dialog, "CancelBtn"); });
  c.ConnectBtn()->click();
  QVERIFY(cancel.Answered());
  QVERIFY(c.Failures().isEmpty());
  // 2 is the pair of PROPFINDs queued by HomeHolds; a load would have raised it.
  QCOMPARE(c.Server.Requests().size(), 2u);
  QCOMPARE(c.ConnectBtn()->text(), QStringLiteral("Connect"));
  QCOMPARE(c.Field("ServerEd")->text(), Text(c.Server.URL("/")));
  QCOMPARE(c.Program.MainForm.windowTitle(), QStringLiteral("CalDAV calendar demo"));
}

// An empty home and a 404 on the well-known address leave nothing to use: exactly one failure is
// reported, the button stays Connect and adding events stays disabled.
void ConnectTest::NoCalendarAtTheAddress() {
  TConnect c;
  c.Type("/");
  c.HomeHolds({});
  c.Server.Add(TScriptedServer::Reply("404 Not Found"));  // /.well-known/caldav
  c.ConnectBtn()->click();
  QCOMPARE(c.Failures(), QStringList({"No calendar found at this address."}));
  QCOMPARE(c.ConnectBtn()->text(), QStringLiteral("Connect"));
  QVERIFY(!Find<QPushButton>(c.Program.MainForm, "EventAddBtn")->isEnabled());
}

// One row lets the program reach the other server and one refuses, with the same replies queued
// for both.
void ConnectTest::AnotherServerIsReachedOnlyWithConsent_data() {
  QTest::addColumn<bool>("agree");
  QTest::newRow("agreed") << true;
  QTest::newRow("refused") << false;
}

// Two rounds of a 404 followed by a redirect to the other server are queued on the main server;
// the other server gets a calendar reply and two load replies, the three requests the agreed case
// counts.
void ConnectTest::AnotherServerIsReachedOnlyWithConsent() {
  QFETCH(bool, agree);
  TConnect c;
  TScriptedServer other;
  const std::string target = other.URL("/dav/");
  c.Type("/");
  for (int round = 0; round < 2; ++round) {
    c.Server.Add(TScriptedServer::Reply("404 Not Found"));
    c.Server.Add(TScriptedServer::Reply("301 Moved Permanently", {"Location: " + target}));
  }
  other.Add(CalendarFoundReply("/dav/", "Elsewhere"));
  other.Add(MultistatusReply(""));
  other.Add(MultistatusReply(""));
  QString question;
  // Records the question's text before pressing Yes or No, so the checks below run outside the
  // dialog.
  TModalAnswer answer("OtherServerQuestion", [&](QWidget& dialog) {
    auto& box = static_cast<QMessageBox&>(dialog);
    question = box.text();
    box.button(agree ? QMessageBox::Yes : QMessageBox::No)->click();
  });
  c.ConnectBtn()->click();
  QVERIFY(answer.Answered());
  // The server alone (scheme, host and port), never a path that could dress it up.
  QVERIFY(question.contains(Text(other.URL(""))));
  QVERIFY(!question.contains(QStringLiteral("/dav/")));
  QVERIFY2(c.Failures().isEmpty(), qPrintable(c.Failures().join('\n')));
  if (agree) {
    QCOMPARE(c.Field("ServerEd")->text(), Text(target));
    // Three requests reach the other server once agreed, and the first carries an Authorization
    // header, so the credentials go along only after consent.
    QCOMPARE(other.Requests().size(), 3u);
    QVERIFY(other.Requests()[0].HasHeader("Authorization"));
  } else {
    // Refused, the other server sees no request at all and the program is left unconnected.
    QVERIFY(other.Requests().empty());
    QCOMPARE(c.ConnectBtn()->text(), QStringLiteral("Connect"));
  }
}

// The first program lives in its own block, so it is gone before the second one starts from the
// same folder and must read the account back from disk.
void ConnectTest::AccountIsReadBackAtStart() {
  QTemporaryDir folder;
  std::string calendar;
  {
    TConnect c(folder.path());
    QCOMPARE(c.Field("ServerEd")->text(), QString());
    c.Type("/cal/");
    c.Server.Add(CalendarFoundReply("/cal/", "Work"));
    c.AnswerLoads();
    c.ConnectBtn()->click();
    QVERIFY2(c.Failures().isEmpty(), qPrintable(c.Failures().join('\n')));
    calendar = c.Server.URL("/cal/");
  }
  TConnect next(folder.path());
  QCOMPARE(next.Field("ServerEd")->text(), Text(calendar));
  QCOMPARE(next.Field("UserNameEd")->text(), QStringLiteral("anna"));
  // The password is not read back, matching the file check below that finds the user name but not
  // "secret".
  QCOMPARE(next.Field("PasswordEd")->text(), QString());

  // The settings file holds the account, and nothing of the password.
  QStringList files;
  // Walks every file under the folder, subfolders included; exactly one must exist, at the path
  // checked next.
  QDirIterator walk(folder.path(), QDir::Files, QDirIterator::Subdirectories);
  while (walk.hasNext()) files << walk.next();
  QCOMPARE(files.size(), 1);
  QVERIFY(files[0].endsWith(QStringLiteral("caldav-client/caldav-client.conf")));
  QFile file(files[0]);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  QVERIFY(text.contains("anna"));
  QVERIFY(!text.contains("secret"));
}

// The test platform runs no Secret Service.
void ConnectTest::PasswordCannotBeRememberedWithoutAKeyring() {
  // A fresh program with no settings folder: the remember box is unticked, disabled and explains
  // itself through a tooltip that mentions the keyring.
  TConnect c;
  auto* remember = Find<QCheckBox>(c.Program.MainForm, "RememberPasswordCB");
  QVERIFY(!remember->isChecked());
  QVERIFY(!remember->isEnabled());
  QVERIFY(remember->toolTip().contains(QStringLiteral("keyring")));
}

QTEST_MAIN(ConnectTest)
#include "ConnectTest.moc"
