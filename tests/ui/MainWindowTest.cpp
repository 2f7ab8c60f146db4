// The main window against the scripted server: Connect and Refresh, Add, Edit
// and Delete keeping line i for item i, and failures reaching the one report.
#include <QtTest>

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "PropfindReplies.h"
#include "UiTestKit.h"

using CalDAVTest::CalendarFoundReply;

namespace {

const std::string kEvent1 = EventText("e1", "Breakfast", "20240305T080000", "20240305T090000");
const std::string kEvent2 = EventText("e2", "Stand-up", "20240305T100000", "20240305T113000");
const std::string kEvent3 = EventText("e3", "Lunch", "20240305T120000", "20240305T130000");
const std::string kEvent4 = EventText("e4", "Holiday", "20240306T000000", "20240307T000000");
const std::string kTask1 = TaskText("t1", "Write report");
const std::string kTask2 = TaskText("t2", "Buy milk");

QStringList Methods(const TScriptedServer& server) {
  QStringList methods;
  for (const auto& request : server.Requests()) methods << QString::fromStdString(request.Method());
  return methods;
}

// The window with its controls and a server holding the collection "/cal/".
class TFixture {
 public:
  TFixture() {
    Find<QLineEdit>(MainForm(), "ServerEd")->setText(QString::fromStdString(Server.URL("/cal/")));
    Find<QLineEdit>(MainForm(), "UserNameEd")->setText(QStringLiteral("anna"));
    Find<QLineEdit>(MainForm(), "PasswordEd")->setText(QStringLiteral("secret"));
  }

  TMainForm& MainForm() { return Program.MainForm; }
  QPushButton* Button(const char* name) { return Find<QPushButton>(MainForm(), name); }
  QListWidget* Events() { return Find<QListWidget>(MainForm(), "EventsLB"); }
  QListWidget* Tasks() { return Find<QListWidget>(MainForm(), "TasksLB"); }
  const QStringList& Failures() const { return Program.Report.Failures; }

  // The first Connect asks what the Server field names: a calendar.
  void AnswerFirstConnect() {
    if (Button("ConnectBtn")->text() == QStringLiteral("Connect"))
      Server.Add(CalendarFoundReply("/cal/", "Work"));
  }

  // Connect (or Refresh) with the server answering both queries.
  void Connect(const std::vector<TResource>& events, const std::vector<TResource>& tasks = {}) {
    AnswerFirstConnect();
    Server.Add(MultistatusReply(events));
    Server.Add(MultistatusReply(tasks));
    Button("ConnectBtn")->click();
  }

  TProgram Program;
  TScriptedServer Server;
};

// Answers the editor by typing a summary and pressing a button.
std::unique_ptr<TModalAnswer> TypeSummary(const char* dialog, const QString& summary,
                                          const char* button) {
  return std::make_unique<TModalAnswer>(dialog, [summary, button](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(summary);
    ClickIn(editor, button);
  });
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void ConnectOnEmptyCollection();
  void ConnectOnFilledCollection();
  void EnterInAFieldRunsConnect_data();
  void EnterInAFieldRunsConnect();
  void RefreshAfterAnEdit();
  void FailedFirstConnectLeavesTheWindowAsItWas();
  void RefreshFailingPartWayRebuildsTheLists();
  void LeftOutResourcesAreListedOnce();
  void AddThenCancelSendsNothing();
  void AddThenOKAppendsTheLine();
  void EditOfTheThirdLineKeepsItsPlace();
  void DeleteOfTheLastLine();
  void FailedDeleteKeepsTheLine();
  void DoubleClickWithoutSelectionReportsTheIndex();
  void FailingSaveClosesTheEditorWithOK();
  void AddAndCompleteATask();
  void TheReportShowsAnErrorBox();
};

void MainWindowTest::ConnectOnEmptyCollection() {
  TFixture f;
  f.Connect({});
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
  QCOMPARE(f.Server.Requests()[0].Target(), "/cal/");
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
  QVERIFY(f.Button("EventAddBtn")->isEnabled());
  QVERIFY(f.Button("TaskAddBtn")->isEnabled());
  for (const char* name : {"EventEditBtn", "EventDeleteBtn", "TaskEditBtn", "TaskDeleteBtn"})
    QVERIFY2(!f.Button(name)->isEnabled(), name);
  QCOMPARE(f.Events()->count(), 0);
  QCOMPARE(f.Tasks()->count(), 0);
}

void MainWindowTest::ConnectOnFilledCollection() {
  TFixture f;
  f.Connect({{"/cal/e2.ics", kEvent2}, {"/cal/e4.ics", kEvent4}},
            {{"/cal/t1.ics", kTask1}, {"/cal/t2.ics", kTask2}});
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  // The server's order, a midnight shown as the date alone.
  QCOMPARE(Lines(f.Events()), QStringList({"05/03/2024 10:00:00 - 05/03/2024 11:30:00  Stand-up",
                                           "06/03/2024 - 07/03/2024  Holiday"}));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Write report", "Buy milk"}));
  QCOMPARE(Calendar->EventCount(), 2);
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
  f.Events()->setCurrentRow(1);
  QVERIFY(f.Button("EventEditBtn")->isEnabled());
  QVERIFY(f.Button("EventDeleteBtn")->isEnabled());
  QVERIFY(!f.Button("TaskEditBtn")->isEnabled());
}

void MainWindowTest::EnterInAFieldRunsConnect_data() {
  QTest::addColumn<QString>("field");
  QTest::newRow("server") << "ServerEd";
  QTest::newRow("user") << "UserNameEd";
  QTest::newRow("password") << "PasswordEd";
}

void MainWindowTest::EnterInAFieldRunsConnect() {
  QFETCH(QString, field);
  TFixture f;
  f.AnswerFirstConnect();
  f.Server.Add(MultistatusReply(""));
  f.Server.Add(MultistatusReply(""));
  QTest::keyClick(Find<QLineEdit>(f.MainForm(), field.toLatin1().constData()), Qt::Key_Return);
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
}

void MainWindowTest::RefreshAfterAnEdit() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}});
  f.Events()->setCurrentRow(0);
  f.Server.Add(StoredReply());
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Late breakfast"), "OKBtn");
  f.Button("EventEditBtn")->click();
  QVERIFY(answer->Answered());
  QCOMPARE(f.Events()->item(0)->text().endsWith(QStringLiteral("  Late breakfast")), true);

  // The server now holds something else: the lists follow it and lose the selection.
  f.Connect({{"/cal/e3.ics", kEvent3}}, {{"/cal/t2.ics", kTask2}});
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Methods(f.Server),
           QStringList({"PROPFIND", "REPORT", "REPORT", "PUT", "REPORT", "REPORT"}));
  QCOMPARE(Lines(f.Events()), QStringList({"05/03/2024 12:00:00 - 05/03/2024 13:00:00  Lunch"}));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Buy milk"}));
  QVERIFY(f.Events()->selectedItems().isEmpty());
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
}

void MainWindowTest::FailedFirstConnectLeavesTheWindowAsItWas() {
  TFixture f;
  f.AnswerFirstConnect();
  f.Server.Add(TScriptedServer::Reply("404 Not Found", {}, "no such collection"));
  f.Button("ConnectBtn")->click();
  QCOMPARE(f.Failures(), QStringList({"HTTP/1.1 404 Not Found"}));
  QCOMPARE(f.Program.Report.FailureDetails, QStringList({"no such collection"}));
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Connect"));
  QVERIFY(!f.Button("EventAddBtn")->isEnabled());
  QVERIFY(!f.Button("TaskAddBtn")->isEnabled());
}

void MainWindowTest::RefreshFailingPartWayRebuildsTheLists() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}}, {{"/cal/t1.ics", kTask1}});
  f.Events()->setCurrentRow(1);
  // The events load anew, then the tasks fail: the event lines must stand for
  // the new event list before the user can act on them again.
  f.Server.Add(MultistatusReply({{"/cal/e3.ics", kEvent3}}));
  f.Server.Add(TScriptedServer::Reply("500 Internal Server Error"));
  f.Button("ConnectBtn")->click();
  QCOMPARE(f.Failures(), QStringList({"HTTP/1.1 500 Internal Server Error"}));
  QCOMPARE(Lines(f.Events()), QStringList({"05/03/2024 12:00:00 - 05/03/2024 13:00:00  Lunch"}));
  QCOMPARE(f.Tasks()->count(), Calendar->TaskCount());
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
  QVERIFY(f.Button("EventAddBtn")->isEnabled());
}

void MainWindowTest::LeftOutResourcesAreListedOnce() {
  TFixture f;
  // The second resource comes without its calendar data.
  f.AnswerFirstConnect();
  f.Server.Add(MultistatusReply(Response({"/cal/e1.ics", kEvent1}) +
                                Response("/cal/broken.ics", ETag("\"2\""))));
  f.Server.Add(MultistatusReply({{"/cal/t1.ics", kTask1}}));
  f.Button("ConnectBtn")->click();
  QVERIFY(f.Failures().isEmpty());
  QCOMPARE(f.Program.Report.Notices.size(), 1);
  QVERIFY(f.Program.Report.Notices[0].contains(QStringLiteral("/cal/broken.ics: ")));
  QCOMPARE(f.Events()->count(), 1);
  QCOMPARE(f.Tasks()->count(), 1);
}

void MainWindowTest::AddThenCancelSendsNothing() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Never stored"), "CancelBtn");
  f.Button("EventAddBtn")->click();
  QVERIFY(answer->Answered());
  QCOMPARE(Calendar->EventCount(), 1);
  QCOMPARE(f.Events()->count(), 1);
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
  QVERIFY(f.Failures().isEmpty());
}

void MainWindowTest::AddThenOKAppendsTheLine() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  f.Events()->setCurrentRow(0);
  f.Server.Add(StoredReply("201 Created"));
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Dentist"), "OKBtn");
  f.Button("EventAddBtn")->click();
  QVERIFY(answer->Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Calendar->EventCount(), 2);
  QCOMPARE(f.Events()->count(), 2);
  QVERIFY(f.Events()->item(1)->text().endsWith(QStringLiteral("  Dentist")));
  QCOMPARE(f.Events()->currentRow(), 0);
  const auto requests = f.Server.Requests();
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT", "PUT"}));
  QVERIFY(requests[3].Target().rfind("/cal/", 0) == 0);
  QVERIFY(requests[3].Body.find("SUMMARY:Dentist\r\n") != std::string::npos);
}

void MainWindowTest::EditOfTheThirdLineKeepsItsPlace() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1},
             {"/cal/e2.ics", kEvent2},
             {"/cal/e3.ics", kEvent3},
             {"/cal/e4.ics", kEvent4}});
  f.Events()->setCurrentRow(2);
  f.Server.Add(StoredReply());
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Long lunch"), "OKBtn");
  f.Button("EventEditBtn")->click();
  QVERIFY(answer->Answered());
  QCOMPARE(f.Events()->item(2)->text(),
           QStringLiteral("05/03/2024 12:00:00 - 05/03/2024 13:00:00  Long lunch"));
  QCOMPARE(f.Events()->count(), 4);
  QVERIFY(f.Events()->item(2)->isSelected());
  QVERIFY(f.Button("EventEditBtn")->isEnabled());
  QVERIFY(f.Button("EventDeleteBtn")->isEnabled());
  QCOMPARE(f.Server.Requests().back().Target(), "/cal/e3.ics");
}

void MainWindowTest::DeleteOfTheLastLine() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}});
  f.Events()->setCurrentRow(1);
  f.Server.Add(TScriptedServer::Reply("204 No Content"));
  f.Button("EventDeleteBtn")->click();
  QCOMPARE(f.Server.Requests().back().RequestLine, "DELETE /cal/e2.ics HTTP/1.1");
  QCOMPARE(Lines(f.Events()),
           QStringList({"05/03/2024 08:00:00 - 05/03/2024 09:00:00  Breakfast"}));
  QVERIFY(f.Events()->selectedItems().isEmpty());
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());

  f.Events()->setCurrentRow(0);
  f.Server.Add(TScriptedServer::Reply("204 No Content"));
  f.Button("EventDeleteBtn")->click();
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(f.Server.Requests().back().RequestLine, "DELETE /cal/e1.ics HTTP/1.1");
  QCOMPARE(f.Events()->count(), 0);
  QCOMPARE(Calendar->EventCount(), 0);
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
  QVERIFY(!f.Button("EventDeleteBtn")->isEnabled());
}

void MainWindowTest::FailedDeleteKeepsTheLine() {
  TFixture f;
  f.Connect({}, {{"/cal/t1.ics", kTask1}, {"/cal/t2.ics", kTask2}});
  f.Tasks()->setCurrentRow(1);
  f.Server.Add(TScriptedServer::Reply("403 Forbidden", {}, "read-only calendar"));
  f.Button("TaskDeleteBtn")->click();
  QCOMPARE(f.Failures(), QStringList({"HTTP/1.1 403 Forbidden"}));
  QCOMPARE(f.Program.Report.FailureDetails, QStringList({"read-only calendar"}));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Write report", "Buy milk"}));
  QCOMPARE(Calendar->TaskCount(), 2);
}

void MainWindowTest::DoubleClickWithoutSelectionReportsTheIndex() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}}, {{"/cal/t1.ics", kTask1}});
  f.MainForm().show();
  for (QListWidget* list : {f.Events(), f.Tasks()}) {
    const QPoint belowTheLines(20, list->viewport()->height() - 5);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, belowTheLines);
  }
  QCOMPARE(f.Failures(),
           QStringList({"List index out of bounds (-1)", "List index out of bounds (-1)"}));
  QCOMPARE(f.Events()->count(), 1);
  QCOMPARE(f.Tasks()->count(), 1);
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
}

void MainWindowTest::FailingSaveClosesTheEditorWithOK() {
  TFixture f;
  f.Connect({});
  f.Server.Add(
      TScriptedServer::Reply("403 Forbidden", {"Content-Type: text/plain"}, "quota exceeded"));
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Too much"), "OKBtn");
  f.Button("EventAddBtn")->click();
  QVERIFY(answer->Answered());
  QVERIFY(!f.Program.EditEventForm.isVisible());
  QCOMPARE(f.Failures(), QStringList({"HTTP/1.1 403 Forbidden"}));
  QCOMPARE(f.Program.Report.FailureDetails, QStringList({"quota exceeded"}));
  // The edit counts as accepted: the event stays with its new fields, unstored.
  QCOMPARE(Calendar->EventCount(), 1);
  QCOMPARE(f.Events()->count(), 1);
  QVERIFY(f.Events()->item(0)->text().endsWith(QStringLiteral("  Too much")));
}

void MainWindowTest::AddAndCompleteATask() {
  TFixture f;
  f.Connect({});
  f.Server.Add(StoredReply("201 Created"));
  const auto answer = TypeSummary("EditTaskForm", QStringLiteral("Water the plants"), "OKBtn");
  f.Button("TaskAddBtn")->click();
  QVERIFY(answer->Answered());
  QCOMPARE(Lines(f.Tasks()), QStringList({"Water the plants"}));

  f.Tasks()->setCurrentRow(0);
  f.Server.Add(StoredReply());
  TModalAnswer completed("EditTaskForm", [](QWidget& dialog) {
    Find<QAbstractButton>(dialog, "ComplCB")->click();
    ClickIn(dialog, "OKBtn");
  });
  QTest::mouseDClick(f.Tasks()->viewport(), Qt::LeftButton, {},
                     f.Tasks()->visualItemRect(f.Tasks()->item(0)).center());
  QVERIFY(completed.Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QVERIFY(Calendar->GetTask(0)->FCompleted);
  QVERIFY(f.Server.Requests().back().Body.find("STATUS:COMPLETED\r\n") != std::string::npos);
  QVERIFY(f.Tasks()->item(0)->isSelected());
}

void MainWindowTest::TheReportShowsAnErrorBox() {
  TFailureReport report;
  QString title, text, details;
  int icon = -1;
  QMessageBox::StandardButtons buttons;
  TModalAnswer answer("QMessageBox", [&](QWidget& dialog) {
    auto& box = static_cast<QMessageBox&>(dialog);
    title = box.windowTitle();
    text = box.text();
    details = box.detailedText();
    icon = box.icon();
    buttons = box.standardButtons();
    box.accept();
  });
  report.Run([] {
    throw CalDAV::EIdHTTPProtocolException("HTTP/1.1 409 Conflict", 409, "already exists");
  });
  QVERIFY(answer.Answered());
  QCOMPARE(title, QStringLiteral("ui-main-window-tests"));
  QCOMPARE(text, QStringLiteral("HTTP/1.1 409 Conflict"));
  QCOMPARE(details, QStringLiteral("already exists"));
  QCOMPARE(icon, int(QMessageBox::Critical));
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
