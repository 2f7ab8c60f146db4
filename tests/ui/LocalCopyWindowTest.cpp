// The window with a local copy: it opens on the copy at once, says how old
// it is, refreshes in the background without a box, and keeps the selection.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "FakeCollection.h"
#include "Settings.h"
#include "UiTestKit.h"

using namespace CalDAVTest;

namespace {

std::string Event(const std::string& summary) {
  return EventText(summary, summary, "20240115T093000", "20240115T100000");
}

QListWidget* EventsLB(TProgram& program) {
  return Find<QListWidget>(program.MainForm, "EventsLB");
}

QString Status(TProgram& program) {
  return Find<QLabel>(program.MainForm, "StatusLbl")->text();
}

// The folders of the copies kept in `copies`.
QStringList CopyFolders(const QTemporaryDir& copies) {
  return QDir(copies.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Runs the event loop until `done` holds, for a few seconds at most.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) QTest::qWait(10);
  return done();
}

// A remembered account whose calendar was connected once, leaving a copy.
class TStarted {
 public:
  // `user` and `password` go into the fields for the first Connect.
  explicit TStarted(const QString& user = {}, const QString& password = {})
      : Server(std::make_unique<TScriptedServer>(Fake.Responder())) {
    Fake.Put("a.ics", Event("Alpha"));
    Fake.Put("b.ics", Event("Beta"));
    Fake.Put("t.ics", TaskText("t", "Chore"));
    URL = QString::fromStdString(Server->URL("/cal/"));
    TProgram first(Settings.path());
    first.MainForm.UseCopies(Copies.path());
    Find<QLineEdit>(first.MainForm, "ServerEd")->setText(URL);
    Find<QLineEdit>(first.MainForm, "UserNameEd")->setText(user);
    Find<QLineEdit>(first.MainForm, "PasswordEd")->setText(password);
    Find<QPushButton>(first.MainForm, "ConnectBtn")->click();
  }

  QTemporaryDir Settings, Copies;
  TFakeCollection Fake;
  std::unique_ptr<TScriptedServer> Server;
  QString URL;
};

// The window opened on the copy while the server is away, once it says so.
bool OpenedOffline(TProgram& program, TStarted& started) {
  program.MainForm.UseCopies(started.Copies.path());
  return WaitFor([&] { return Status(program).startsWith(QStringLiteral("Offline")); });
}

}  // namespace

class LocalCopyWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }

  void OpensOnTheCopyAndCatchesUpWithoutABox() {
    TStarted started;
    started.Fake.Put("c.ics", Event("Gamma"));
    started.Fake.ClearLog();
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    // Before any request: the copy's lines, and their age.
    QVERIFY(started.Fake.Log().empty());
    QCOMPARE(EventsLB(program)->count(), 2);
    QVERIFY(Status(program).startsWith(QStringLiteral("Last updated")));
    EventsLB(program)->setCurrentRow(1);
    const QString selected = EventsLB(program)->currentItem()->text();
    // The refresh in the background brings the new event, with one request
    // for the changes and one for the new event.
    QVERIFY(WaitFor([&] { return EventsLB(program)->count() == 3; }));
    QCOMPARE(started.Fake.Log(),
             (std::vector<std::string>{"REPORT sync-collection", "REPORT calendar-multiget"}));
    QCOMPARE(EventsLB(program)->currentItem()->text(), selected);
    QVERIFY(program.Report.Failures.isEmpty());
    QVERIFY(Status(program).startsWith(QStringLiteral("Last updated")));
  }

  void AServerAwayLeavesTheCopyAndSaysSoQuietly() {
    TStarted started;
    started.Server.reset();  // nothing listens on its port any more
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    QCOMPARE(EventsLB(program)->count(), 2);
    QVERIFY(WaitFor([&] { return Status(program).startsWith(QStringLiteral("Offline")); }));
    QCOMPARE(EventsLB(program)->count(), 2);
    QVERIFY(program.Report.Failures.isEmpty());
    // A later refresh by itself tries again, as quietly.
    program.MainForm.BackgroundRefresh();
    QVERIFY(program.Report.Failures.isEmpty());
  }

  // Changes made while the server is away are kept, marked, survive a
  // restart, and reach the server at the first refresh once it is back.
  void ChangesMadeOfflineAreKeptAndSentLater() {
    TStarted started;
    const uint16_t port = started.Server->Port();
    started.Server.reset();
    {
      TProgram program(started.Settings.path());
      QVERIFY(OpenedOffline(program, started));
      EventsLB(program)->setCurrentRow(0);
      const auto editor = std::make_unique<TModalAnswer>("EditEventForm", [](QWidget& dialog) {
        Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Alpha offline"));
        ClickIn(dialog, "OKBtn");
      });
      Find<QPushButton>(program.MainForm, "EventEditBtn")->click();
      QVERIFY(editor->Answered());
      QVERIFY(program.Report.Failures.isEmpty());
      const QStringList lines = Lines(EventsLB(program));
      QVERIFY(lines.filter(QStringLiteral("Alpha offline  (not yet on the server)")).size() == 1);
    }
    // Started again with the server back: the change goes, and its mark.
    started.Server = std::make_unique<TScriptedServer>(started.Fake.Responder(), port);
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    QVERIFY(Lines(EventsLB(program)).filter(QStringLiteral("not yet on the server")).size() == 1);
    QVERIFY(WaitFor([&] {
      return Lines(EventsLB(program)).filter(QStringLiteral("not yet on the server")).isEmpty();
    }));
    QVERIFY(started.Fake.Texts().at("a.ics").find("SUMMARY:Alpha offline") != std::string::npos);
    QCOMPARE(Lines(EventsLB(program)).filter(QStringLiteral("Alpha offline")).size(), 1);
    QVERIFY(program.Report.Failures.isEmpty());
  }

  // A task ticked while the server is away is kept as well, and the status
  // line says the server is away.
  void ATaskTickedOfflineIsKept() {
    TStarted started;
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    QVERIFY(WaitFor([&] { return !started.Fake.Log().empty(); }));
    QVERIFY(WaitFor([&] { return !Status(program).startsWith(QStringLiteral("Offline")); }));
    started.Server.reset();
    auto* tasks = Find<QListWidget>(program.MainForm, "TasksLB");
    tasks->setFocus();
    tasks->setCurrentRow(0);
    QTest::keyClick(tasks, Qt::Key_Space);
    QVERIFY(program.Report.Failures.isEmpty());
    QCOMPARE(tasks->item(0)->checkState(), Qt::Checked);
    QVERIFY(tasks->item(0)->text().endsWith(QStringLiteral("(not yet on the server)")));
    QCOMPARE(Calendar->PendingCount(), 1);
    QVERIFY(Status(program).startsWith(QStringLiteral("Offline")));
  }

  // A change not yet on the server can be given up: the line shows the
  // server's version again, and nothing is sent later.
  void AChangeKeptForLaterCanBeForgotten() {
    TStarted started;
    started.Server.reset();
    TProgram program(started.Settings.path());
    QVERIFY(OpenedOffline(program, started));
    EventsLB(program)->setCurrentRow(0);
    auto* forget = program.MainForm.findChild<QAction*>(QStringLiteral("ForgetEventChangeAct"));
    QVERIFY(forget);
    emit EventsLB(program)->customContextMenuRequested({});
    QVERIFY(!forget->isEnabled());
    const auto editor = std::make_unique<TModalAnswer>("EditEventForm", [](QWidget& dialog) {
      Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Alpha offline"));
      ClickIn(dialog, "OKBtn");
    });
    Find<QPushButton>(program.MainForm, "EventEditBtn")->click();
    QVERIFY(editor->Answered());
    EventsLB(program)->setCurrentRow(0);
    emit EventsLB(program)->customContextMenuRequested({});
    QVERIFY(forget->isEnabled());
    const auto answer = std::make_unique<TModalAnswer>(
        "ForgetChangeQuestion", [](QWidget& box) { ClickIn(box, "ForgetBtn"); });
    forget->trigger();
    QVERIFY(answer->Answered());
    QVERIFY(program.Report.Failures.isEmpty());
    QVERIFY(Lines(EventsLB(program)).filter(QStringLiteral("Alpha offline")).isEmpty());
    QCOMPARE(Lines(EventsLB(program)).filter(QStringLiteral("Alpha")).size(), 1);
    QCOMPARE(Calendar->PendingCount(), 0);
  }

  void ReloadEverythingListsTheWholeCollection() {
    TStarted started;
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    QVERIFY(WaitFor([&] { return !started.Fake.Log().empty(); }));
    QVERIFY(WaitFor([&] {
      return Find<QPushButton>(program.MainForm, "ConnectBtn")->text() == QStringLiteral("Refresh");
    }));
    started.Fake.ClearLog();
    auto* reload = program.MainForm.findChild<QAction*>(QStringLiteral("ReloadEverythingAction"));
    QVERIFY(reload);
    QCOMPARE(reload->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    reload->trigger();
    QVERIFY(WaitFor([&] { return started.Fake.Log().size() == 2; }));
    QCOMPARE(started.Fake.Log(),
             (std::vector<std::string>{"PROPFIND propfind", "REPORT calendar-query"}));
  }

  // An event opened while a refresh runs, and changed or removed on the
  // server: its store waits for the refresh, then meets the server's version
  // through the guarded store. What else the refresh brought reaches the lists
  // once the editor has closed, and the stored event keeps the user's edit.
  void AnEventEditedDuringARefreshIsStoredAfterIt_data() {
    QTest::addColumn<bool>("removed");
    QTest::newRow("changed on the server") << false;
    QTest::newRow("removed on the server") << true;
  }

  void AnEventEditedDuringARefreshIsStoredAfterIt() {
    QFETCH(bool, removed);
    TStarted started;
    if (removed)
      started.Fake.Remove("a.ics");
    else
      started.Fake.Put("a.ics", EventText("Alpha", "Alpha", "20240115T093000", "20240115T100000",
                                          {"LOCATION:Room 2"}));
    started.Fake.Put("c.ics", Event("Gamma"));
    started.Fake.ClearLog();
    started.Fake.HoldNext("REPORT sync-collection");
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    QVERIFY(WaitFor([&] { return started.Fake.Holding(); }));
    // The copy's items can be opened while the refresh runs.
    QVERIFY(EventsLB(program)->isEnabled());
    EventsLB(program)->setCurrentRow(0);
    QVERIFY(EventsLB(program)->currentItem()->text().endsWith(QStringLiteral("Alpha")));
    TModalAnswer editor("EditEventForm", [&](QWidget& dialog) {
      Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Alpha edited"));
      TModalAnswer deleted("DeletedDialog", [](QWidget& box) { ClickIn(box, "StoreAgainBtn"); });
      // OK while the refresh's reply is held: the store waits for it.
      QTimer::singleShot(100, [&] { started.Fake.Release(); });
      ClickIn(dialog, "OKBtn");
    });
    Find<QPushButton>(program.MainForm, "EventEditBtn")->click();
    QVERIFY(editor.Answered());
    QVERIFY2(program.Report.Failures.isEmpty(), qPrintable(program.Report.Failures.join('\n')));
    const std::vector<std::string> log = started.Fake.Log();
    QVERIFY(log.size() >= 3);
    QCOMPARE(log[0], "REPORT sync-collection");
    QCOMPARE(log[1], "REPORT calendar-multiget");
    QCOMPARE(std::count(log.begin(), log.end(), "PUT"), 2);
    // Stored again after its removal, it takes the name of a new event.
    const std::string stored = started.Fake.Texts()[removed ? "Alpha.ics" : "a.ics"];
    QVERIFY2(stored.find("SUMMARY:Alpha edited\r\n") != std::string::npos, stored.c_str());
    if (!removed) QVERIFY2(stored.find("LOCATION:Room 2\r\n") != std::string::npos, stored.c_str());
    // Gamma came with the refresh; the edited event keeps the edit.
    QVERIFY(WaitFor([&] { return EventsLB(program)->count() == 3; }));
    const QStringList lines = Lines(EventsLB(program));
    QVERIFY2(lines.filter(QStringLiteral("Alpha edited")).size() == 1,
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.filter(QStringLiteral("Gamma")).size() == 1, qPrintable(lines.join('\n')));
    QCOMPARE(Calendar->EventCount(), 3);
    QVERIFY(program.Report.Failures.isEmpty());
  }

  // Forget this calendar asks first; forgotten, its copy is gone, the lists are
  // empty and the next start shows nothing until a Connect.
  void ForgettingACalendarDeletesItsCopy_data() {
    QTest::addColumn<bool>("forget");
    QTest::newRow("forget") << true;
    QTest::newRow("cancel") << false;
  }

  void ForgettingACalendarDeletesItsCopy() {
    QFETCH(bool, forget);
    TStarted started;
    QCOMPARE(CopyFolders(started.Copies).size(), 1);
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    auto* action = program.MainForm.findChild<QAction*>(QStringLiteral("ForgetCalendarAction"));
    QVERIFY(action);
    QVERIFY(program.MainForm.actions().contains(action));
    QCOMPARE(program.MainForm.contextMenuPolicy(), Qt::ActionsContextMenu);
    QString question;
    TModalAnswer answer("ForgetCalendarQuestion", [&](QWidget& box) {
      question = static_cast<QMessageBox&>(box).text();
      ClickIn(box, forget ? "ForgetBtn" : "CancelBtn");
    });
    action->trigger();
    QVERIFY(answer.Answered());
    QVERIFY2(question.contains(started.URL), qPrintable(question));
    QVERIFY(program.Report.Failures.isEmpty());
    const int lines = forget ? 0 : 2;
    QCOMPARE(EventsLB(program)->count(), lines);
    QCOMPARE(Calendar->EventCount(), lines);
    QCOMPARE(CopyFolders(started.Copies).size(), forget ? 0 : 1);
    QCOMPARE(Find<QPushButton>(program.MainForm, "ConnectBtn")->text(),
             forget ? QStringLiteral("Connect") : QStringLiteral("Refresh"));
    QCOMPARE(action->isEnabled(), !forget);
    TProgram next(started.Settings.path());
    next.MainForm.UseCopies(started.Copies.path());
    QCOMPARE(EventsLB(next)->count(), lines);
  }

  // Connecting with another user name, or to another calendar, deletes the
  // copy of the account connected before.
  void AnotherAccountDeletesTheOldCopy_data() {
    QTest::addColumn<bool>("otherCalendar");
    QTest::newRow("another user") << false;
    QTest::newRow("another calendar") << true;
  }

  void AnotherAccountDeletesTheOldCopy() {
    QFETCH(bool, otherCalendar);
    TStarted started;
    const QStringList before = CopyFolders(started.Copies);
    QCOMPARE(before.size(), 1);
    TFakeCollection other("/other/");
    other.Put("o.ics", Event("Other"));
    TScriptedServer otherServer(other.Responder());
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    QVERIFY(WaitFor([&] { return !started.Fake.Log().empty(); }));
    if (otherCalendar)
      Find<QLineEdit>(program.MainForm, "ServerEd")
          ->setText(QString::fromStdString(otherServer.URL("/other/")));
    else
      Find<QLineEdit>(program.MainForm, "UserNameEd")->setText(QStringLiteral("someone"));
    Find<QPushButton>(program.MainForm, "ConnectBtn")->click();
    QVERIFY(program.Report.Failures.isEmpty());
    QCOMPARE(EventsLB(program)->count(), otherCalendar ? 1 : 2);
    const QStringList after = CopyFolders(started.Copies);
    QCOMPARE(after.size(), 1);
    QVERIFY(after != before);
  }

  // The first refresh at start waits for the keyring's answer: it goes out
  // with the remembered password, not before it.
  void TheFirstRefreshWaitsForTheKeyring() {
    const QString password = QStringLiteral("kept-pw-41");
    TStarted started(QStringLiteral("anna"), password);
    started.Fake.ClearLog();
    TProgram program(started.Settings.path());
    WriteRememberedAccount({started.URL, QStringLiteral("anna"), true});
    std::function<void(const QString&)> answer;
    QString asked;
    program.MainForm.UseKeyring(
        [&](const QString& account, std::function<void(const QString&)> done) {
          asked = account;
          answer = std::move(done);
        });
    program.MainForm.UseCopies(started.Copies.path());
    QCOMPARE(EventsLB(program)->count(), 2);
    QVERIFY(answer);
    QVERIFY2(asked.contains(started.URL), qPrintable(asked));
    // Nothing goes out while the keyring has not answered.
    QTest::qWait(200);
    QVERIFY(started.Fake.Log().empty());
    answer(password);
    QVERIFY(WaitFor([&] { return !started.Fake.Log().empty(); }));
    const std::string expected =
        "Basic " + QByteArray("anna:" + password.toUtf8()).toBase64().toStdString();
    for (const TRecordedRequest& request : started.Server->Requests())
      if (request.Header("Authorization").empty() && request.Method() == "REPORT")
        QFAIL("A refresh went out without the password.");
    QCOMPARE(started.Server->Requests().back().Header("Authorization"), expected);
    QVERIFY(program.Report.Failures.isEmpty());
  }
};

QTEST_MAIN(LocalCopyWindowTest)
#include "LocalCopyWindowTest.moc"
