// The editors after a store met the server's copy changed, deleted or already
// holding the edit: the conflict dialog lists what overlaps and "Keep mine"
// keeps the server's other changes; a resource a careless server re-created
// stays only when stored again; a cancelled store that reached the server
// counts once stored.
#include <QtTest>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "PropfindReplies.h"
#include "UiTestKit.h"

namespace {

const std::string kEvent1 = EventText("e1", "Breakfast", "20240305T080000", "20240305T090000");
const std::string kTask1 = TaskText("t1", "Write report");

QStringList Methods(const TScriptedServer& server) {
  QStringList methods;
  for (const auto& request : server.Requests()) methods << QString::fromStdString(request.Method());
  return methods;
}

const QStringList kConnected{"PROPFIND", "REPORT", "REPORT"};

// The window connected to a collection holding one event and one task.
class TFixture {
 public:
  TFixture() {
    TMainForm& form = Program.MainForm;
    Find<QLineEdit>(form, "ServerEd")->setText(QString::fromStdString(Server.URL("/cal/")));
    Server.Add(CalendarFoundReply("/cal/", "Work"));
    Server.Add(MultistatusReply({{"/cal/e1.ics", kEvent1}}));
    Server.Add(MultistatusReply({{"/cal/t1.ics", kTask1}}));
    Find<QPushButton>(form, "ConnectBtn")->click();
  }

  // Opens the first line of the list, whose editor `answer` handles.
  void Edit(const char* list, const char* button) {
    Find<QListWidget>(Program.MainForm, list)->setCurrentRow(0);
    Find<QPushButton>(Program.MainForm, button)->click();
  }
  QListWidget* List(const char* name) { return Find<QListWidget>(Program.MainForm, name); }

  TProgram Program;
  TScriptedServer Server;
};

// The server's reply to the first store: the resource changed to `theirs`.
void ChangedElsewhere(TScriptedServer& server, const std::string& theirs) {
  server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"2\""}, theirs));
}

// Answers the conflict dialog with `button`, keeping the fields it lists.
std::unique_ptr<TModalAnswer> AnswerConflict(const char* button, QString* details) {
  return std::make_unique<TModalAnswer>("ConflictDialog", [=](QWidget& box) {
    *details = static_cast<QMessageBox&>(box).informativeText();
    ClickIn(box, button);
  });
}

}  // namespace

class ConflictWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void KeepMineKeepsTheServersOtherChanges_data();
  void KeepMineKeepsTheServersOtherChanges();
  void BackToTheEditorAsksAgainOnOK();
  void ResourceReCreatedByTheServerStaysOnlyIfStored_data();
  void ResourceReCreatedByTheServerStaysOnlyIfStored();
  void CancelledStoreThatReachedTheServerCountsAsStored();
};

// The summary changed on both sides, something else only on the server: the
// dialog lists the summary alone, and "Keep mine" stores the user's summary
// with the server's other change.
void ConflictWindowTest::KeepMineKeepsTheServersOtherChanges_data() {
  QTest::addColumn<bool>("task");
  QTest::addColumn<QString>("theirs");
  QTest::addColumn<QString>("notListed");   // a field changed only on the server
  QTest::addColumn<QStringList>("stored");  // lines of the stored text
  QTest::newRow("event, location changed there")
      << false
      << QString::fromStdString(EventText("e1", "Theirs", "20240305T080000", "20240305T090000",
                                          {"LOCATION:Room 2", "SEQUENCE:3"}))
      << "Location" << QStringList{"SUMMARY:Mine", "LOCATION:Room 2", "SEQUENCE:4"};
  QTest::newRow("task completed there")
      << true
      << QString::fromStdString(TaskText("t1", "Theirs",
                                         {"STATUS:COMPLETED", "COMPLETED:20240305T120000Z",
                                          "PERCENT-COMPLETE:100", "SEQUENCE:3"}))
      << "Completed" << QStringList{"SUMMARY:Mine", "STATUS:COMPLETED", "PERCENT-COMPLETE:100"};
}

void ConflictWindowTest::KeepMineKeepsTheServersOtherChanges() {
  QFETCH(bool, task);
  QFETCH(QString, theirs);
  QFETCH(QString, notListed);
  QFETCH(QStringList, stored);
  TFixture f;
  ChangedElsewhere(f.Server, theirs.toStdString());
  f.Server.Add(StoredReply());
  QString details;
  TModalAnswer editor(task ? "EditTaskForm" : "EditEventForm", [&](QWidget& dialog) {
    Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Mine"));
    const auto conflict = AnswerConflict("KeepMineBtn", &details);
    ClickIn(dialog, "OKBtn");
  });
  f.Edit(task ? "TasksLB" : "EventsLB", task ? "TaskEditBtn" : "EventEditBtn");
  QVERIFY(editor.Answered());
  QVERIFY2(f.Program.Report.Failures.isEmpty(), qPrintable(f.Program.Report.Failures.join('\n')));
  QVERIFY2(details.contains(QStringLiteral("<td>Summary</td><td>Theirs</td><td>Mine</td>")),
           qPrintable(details));
  QVERIFY2(!details.contains(notListed), qPrintable(details));
  QCOMPARE(Methods(f.Server), kConnected + QStringList({"PUT", "GET", "PUT"}));
  const auto put = f.Server.Requests().back();
  QCOMPARE(put.Header("If-Match"), "\"2\"");
  for (const QString& line : stored)
    QVERIFY2(put.Body.find(line.toStdString() + "\r\n") != std::string::npos, put.Body.c_str());
  QListWidget* list = f.List(task ? "TasksLB" : "EventsLB");
  QVERIFY(list->item(0)->text().endsWith(QStringLiteral("Mine")));
  if (task) QCOMPARE(list->item(0)->checkState(), Qt::Checked);
}

// Back in the editor, OK merges again with the server's version: still
// overlapping, the dialog comes again before anything is sent.
void ConflictWindowTest::BackToTheEditorAsksAgainOnOK() {
  TFixture f;
  ChangedElsewhere(f.Server, EventText("e1", "Theirs", "20240305T080000", "20240305T090000",
                                       {"LOCATION:Room 2", "SEQUENCE:3"}));
  f.Server.Add(StoredReply());
  QString first, second;
  QStringList methodsAfterBack;
  TModalAnswer editor("EditEventForm", [&](QWidget& dialog) {
    Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Mine"));
    {
      const auto back = AnswerConflict("BackBtn", &first);
      ClickIn(dialog, "OKBtn");
    }
    methodsAfterBack = Methods(f.Server);
    const auto keep = AnswerConflict("KeepMineBtn", &second);
    ClickIn(dialog, "OKBtn");
  });
  f.Edit("EventsLB", "EventEditBtn");
  QVERIFY(editor.Answered());
  QVERIFY(!first.isEmpty());
  QCOMPARE(second, first);
  QCOMPARE(methodsAfterBack, kConnected + QStringList({"PUT", "GET"}));
  QCOMPARE(Methods(f.Server), kConnected + QStringList({"PUT", "GET", "PUT"}));
  const std::string body = f.Server.Requests().back().Body;
  QVERIFY(body.find("SUMMARY:Mine\r\n") != std::string::npos);
  QVERIFY(body.find("LOCATION:Room 2\r\n") != std::string::npos);
  QVERIFY(Calendar->GetEvent(0)->FLocation == u"Room 2");
}

// A server that ignores If-Match answers a store of an event deleted there
// with 201: the user hears it was deleted, and the resource the server made
// stays only if the user stores it again.
void ConflictWindowTest::ResourceReCreatedByTheServerStaysOnlyIfStored_data() {
  QTest::addColumn<QString>("choice");
  QTest::addColumn<QStringList>("methods");  // after the store that re-created it
  QTest::addColumn<int>("lines");
  QTest::newRow("store it again") << "StoreAgainBtn" << QStringList{"PUT"} << 1;
  QTest::newRow("forget it") << "ForgetBtn" << QStringList{"PROPFIND", "DELETE"} << 0;
  QTest::newRow("back, then Cancel") << "BackBtn" << QStringList{"PROPFIND", "DELETE"} << 0;
}

void ConflictWindowTest::ResourceReCreatedByTheServerStaysOnlyIfStored() {
  QFETCH(QString, choice);
  QFETCH(QStringList, methods);
  QFETCH(int, lines);
  TFixture f;
  // 201 to the guarded store; the same text under a tag no version has is
  // stored again: the server ignores If-Match.
  f.Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"new\""}));
  f.Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"re\""}));
  if (lines == 1) {
    f.Server.Add(StoredReply());
  } else {
    f.Server.Add(ETagReply("/cal/e1.ics", "\"re\""));
    f.Server.Add(TScriptedServer::Reply("204 No Content"));
  }
  TModalAnswer editor("EditEventForm", [&](QWidget& dialog) {
    Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Mine"));
    TModalAnswer deleted("DeletedDialog",
                         [&](QWidget& box) { ClickIn(box, choice.toLatin1().constData()); });
    ClickIn(dialog, "OKBtn");
    if (dialog.isVisible()) ClickIn(dialog, "CancelBtn");
  });
  f.Edit("EventsLB", "EventEditBtn");
  QVERIFY(editor.Answered());
  QVERIFY2(f.Program.Report.Failures.isEmpty(), qPrintable(f.Program.Report.Failures.join('\n')));
  QCOMPARE(Methods(f.Server), kConnected + QStringList({"PUT", "PUT"}) + methods);
  QCOMPARE(f.Server.Requests().back().Header("If-Match"),
           methods.last() == "PROPFIND" ? "" : "\"re\"");
  QCOMPARE(f.List("EventsLB")->count(), lines);
  QCOMPARE(Calendar->EventCount(), lines);
}

// The first OK is cancelled after its PUT reached the server; the next OK
// meets that copy under the new event's name and takes it over: the event is
// listed, nothing failed, and it was stored as its first revision.
void ConflictWindowTest::CancelledStoreThatReachedTheServerCountsAsStored() {
  TFixture f;
  f.Server.Add("", TScriptedReply::TAfter::Stall);
  TModalAnswer editor("EditEventForm", [&](QWidget& dialog) {
    Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Mine"));
    const size_t sent = f.Server.Requests().size() + 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
      if (f.Server.Requests().size() < sent) return;
      poll.stop();
      ClickIn(dialog, "CancelBtn");
    });
    poll.start(10);
    ClickIn(dialog, "OKBtn");
    QVERIFY(dialog.isVisible());
    const std::string reached = f.Server.Requests().back().Body;
    f.Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    f.Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"own\""}, reached));
    ClickIn(dialog, "OKBtn");
  });
  Find<QPushButton>(f.Program.MainForm, "EventAddBtn")->click();
  QVERIFY(editor.Answered());
  QVERIFY2(f.Program.Report.Failures.isEmpty(), qPrintable(f.Program.Report.Failures.join('\n')));
  QCOMPARE(Methods(f.Server), kConnected + QStringList({"PUT", "PUT", "GET"}));
  QCOMPARE(f.List("EventsLB")->count(), 2);
  QCOMPARE(Calendar->EventCount(), 2);
  const CalDAV::TCDEvent* added = Calendar->GetEvent(1);
  QCOMPARE(added->FETag, "\"own\"");
  QCOMPARE(added->FSequence, 1);
  QVERIFY(added->FSummary == u"Mine");
}

QTEST_MAIN(ConflictWindowTest)
#include "ConflictWindowTest.moc"
