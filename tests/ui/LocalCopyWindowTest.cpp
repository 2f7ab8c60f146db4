// The window with a local copy: it opens on the copy at once, says how old
// it is, refreshes in the background without a box, and keeps the selection.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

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
  TStarted() : Server(std::make_unique<TScriptedServer>(Fake.Responder())) {
    Fake.Put("a.ics", Event("Alpha"));
    Fake.Put("b.ics", Event("Beta"));
    URL = QString::fromStdString(Server->URL("/cal/"));
    TProgram first(Settings.path());
    first.MainForm.UseCopies(Copies.path());
    Find<QLineEdit>(first.MainForm, "ServerEd")->setText(URL);
    Find<QPushButton>(first.MainForm, "ConnectBtn")->click();
  }

  QTemporaryDir Settings, Copies;
  TFakeCollection Fake;
  std::unique_ptr<TScriptedServer> Server;
  QString URL;
};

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
      program.MainForm.UseCopies(started.Copies.path());
      QVERIFY(WaitFor([&] { return Status(program).startsWith(QStringLiteral("Offline")); }));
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

  // A change not yet on the server can be given up: the line shows the
  // server's version again, and nothing is sent later.
  void AChangeKeptForLaterCanBeForgotten() {
    TStarted started;
    started.Server.reset();
    TProgram program(started.Settings.path());
    program.MainForm.UseCopies(started.Copies.path());
    QVERIFY(WaitFor([&] { return Status(program).startsWith(QStringLiteral("Offline")); }));
    EventsLB(program)->setCurrentRow(0);
    auto* forget = program.MainForm.findChild<QAction*>(QStringLiteral("ForgetEventChangeAct"));
    QVERIFY(forget);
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
};

QTEST_MAIN(LocalCopyWindowTest)
#include "LocalCopyWindowTest.moc"
