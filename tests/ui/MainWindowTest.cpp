// The main window against the scripted server: Connect and Refresh, Add, Edit
// and Delete keeping line i for item i, and failures reaching the one report.
#include <QtTest>

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "UiTestKit.h"

using CalDAVTest::TScriptedServer;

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

  // Connect (or Refresh) with the server answering both queries.
  void Connect(const std::vector<std::pair<std::string, std::string>>& events,
               const std::vector<std::pair<std::string, std::string>>& tasks = {}) {
    Server.Add(MultistatusReply(events));
    Server.Add(MultistatusReply(tasks));
    Button("ConnectBtn")->click();
  }

  TProgram Program;
  TScriptedServer Server;
};

// Answers the delete question with a key (Enter deletes, Esc keeps); the
// question's text goes to `question`.
std::unique_ptr<TModalAnswer> AnswerDelete(Qt::Key key, QString* question = nullptr) {
  return std::make_unique<TModalAnswer>("DeleteQuestion", [key, question](QWidget& box) {
    if (question) *question = static_cast<QMessageBox&>(box).text();
    QTest::keyClick(&box, key);
  });
}

// Event 1 as the server holds it after a change made elsewhere.
const std::string kEvent1Theirs =
    EventText("e1", "Theirs", "20240305T080000", "20240305T090000", {"SEQUENCE:3"});

std::string ChangedReply(const std::string& text) {
  return TScriptedServer::Reply("200 OK", {"ETag: \"2\""}, text);
}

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
  void FailingSaveKeepsTheEditorOpen();
  void CancelAfterAFailedSaveGivesTheEditUp();
  void ConflictDialogChoices_data();
  void ConflictDialogChoices();
  void EventDeletedOnTheServerWhileEdited_data();
  void EventDeletedOnTheServerWhileEdited();
  void DeleteAsksFirst();
  void DeleteOfAnItemChangedOnTheServer();
  void DeleteOfAnItemAlreadyGone();
  void AddAndCompleteATask();
  void TheReportShowsAnErrorBox();
};

void MainWindowTest::ConnectOnEmptyCollection() {
  TFixture f;
  f.Connect({});
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT"}));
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
  f.Server.Add(MultistatusReply({}));
  f.Server.Add(MultistatusReply({}));
  QTest::keyClick(Find<QLineEdit>(f.MainForm(), field.toLatin1().constData()), Qt::Key_Return);
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT"}));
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
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT", "PUT", "REPORT", "REPORT"}));
  QCOMPARE(Lines(f.Events()), QStringList({"05/03/2024 12:00:00 - 05/03/2024 13:00:00  Lunch"}));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Buy milk"}));
  QVERIFY(f.Events()->selectedItems().isEmpty());
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
}

void MainWindowTest::FailedFirstConnectLeavesTheWindowAsItWas() {
  TFixture f;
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
  const std::string broken =
      "<D:response><D:href>/cal/broken.ics</D:href><D:propstat><D:prop><D:getetag>\"2\""
      "</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
  std::string events = Multistatus({{"/cal/e1.ics", kEvent1}});
  events.insert(events.find("</D:multistatus>"), broken);
  f.Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, events));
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
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT"}));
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
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT", "PUT"}));
  QVERIFY(requests[2].Target().rfind("/cal/", 0) == 0);
  QVERIFY(requests[2].Body.find("SUMMARY:Dentist\r\n") != std::string::npos);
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
  QString question;
  auto confirm = AnswerDelete(Qt::Key_Return, &question);
  f.Button("EventDeleteBtn")->click();
  QVERIFY(confirm->Answered());
  QCOMPARE(question, QString::fromUtf8("Delete the event “Stand-up”?"));
  QCOMPARE(f.Server.Requests().back().RequestLine, "DELETE /cal/e2.ics HTTP/1.1");
  QCOMPARE(f.Server.Requests().back().Header("If-Match"), "\"1\"");
  QCOMPARE(Lines(f.Events()),
           QStringList({"05/03/2024 08:00:00 - 05/03/2024 09:00:00  Breakfast"}));
  QVERIFY(f.Events()->selectedItems().isEmpty());
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());

  f.Events()->setCurrentRow(0);
  f.Server.Add(TScriptedServer::Reply("204 No Content"));
  confirm = AnswerDelete(Qt::Key_Return);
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
  const auto confirm = AnswerDelete(Qt::Key_Return);
  f.Button("TaskDeleteBtn")->click();
  QVERIFY(confirm->Answered());
  QCOMPARE(f.Failures(), QStringList({"HTTP/1.1 403 Forbidden"}));
  QCOMPARE(f.Program.Report.FailureDetails, QStringList({"read-only calendar"}));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Write report", "Buy milk"}));
  QCOMPARE(Calendar->TaskCount(), 2);
}

void MainWindowTest::DeleteAsksFirst() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}}, {{"/cal/t1.ics", kTask1}});
  f.Tasks()->setCurrentRow(0);
  QString question;
  const auto keep = AnswerDelete(Qt::Key_Escape, &question);
  f.Button("TaskDeleteBtn")->click();
  QVERIFY(keep->Answered());
  QCOMPARE(question, QString::fromUtf8("Delete the task “Write report”?"));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Write report"}));
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT"}));
  QVERIFY(f.Failures().isEmpty());
}

// Changed on the server since the load: the line shows the server's version,
// and the user deletes it anyway or keeps it.
void MainWindowTest::DeleteOfAnItemChangedOnTheServer() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  f.Events()->setCurrentRow(0);
  for (const char* choice : {"KeepBtn", "DeleteAnywayBtn"}) {
    f.Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    f.Server.Add(ChangedReply(kEvent1Theirs));
    QString question;
    const auto confirm = AnswerDelete(Qt::Key_Return);
    TModalAnswer changed("ChangedQuestion", [&](QWidget& box) {
      question = static_cast<QMessageBox&>(box).text();
      ClickIn(box, choice);
    });
    if (QByteArray(choice) == "DeleteAnywayBtn")
      f.Server.Add(TScriptedServer::Reply("204 No Content"));
    f.Button("EventDeleteBtn")->click();
    QVERIFY(changed.Answered());
    QCOMPARE(question, QString::fromUtf8(
                           "The event “Theirs” was changed on the server since it was loaded."));
  }
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Methods(f.Server),
           QStringList({"REPORT", "REPORT", "DELETE", "GET", "DELETE", "GET", "DELETE"}));
  // Kept: the line showed the server's version; deleted: that version only.
  QCOMPARE(f.Server.Requests()[4].Header("If-Match"), "\"2\"");
  QCOMPARE(f.Server.Requests()[6].Header("If-Match"), "\"2\"");
  QCOMPARE(f.Events()->count(), 0);
}

void MainWindowTest::DeleteOfAnItemAlreadyGone() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  f.Events()->setCurrentRow(0);
  f.Server.Add(TScriptedServer::Reply("404 Not Found"));
  const auto confirm = AnswerDelete(Qt::Key_Return);
  f.Button("EventDeleteBtn")->click();
  QVERIFY(confirm->Answered());
  QVERIFY(f.Failures().isEmpty());
  QCOMPARE(f.Events()->count(), 0);
  QCOMPARE(Calendar->EventCount(), 0);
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
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT"}));
}

// A failed store changes nothing the user sees as stored: the editor stays
// open with what was typed, and OK tries again.
void MainWindowTest::FailingSaveKeepsTheEditorOpen() {
  TFixture f;
  f.Connect({});
  f.Server.Add(
      TScriptedServer::Reply("403 Forbidden", {"Content-Type: text/plain"}, "quota exceeded"));
  f.Server.Add(StoredReply("201 Created"));
  bool openAfterFailure = false;
  QString typedAfterFailure;
  TModalAnswer answer("EditEventForm", [&](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Too much"));
    ClickIn(editor, "OKBtn");
    openAfterFailure = editor.isVisible();
    typedAfterFailure = Find<QLineEdit>(editor, "WhatEd")->text();
    ClickIn(editor, "OKBtn");
  });
  f.Button("EventAddBtn")->click();
  QVERIFY(answer.Answered());
  QVERIFY(openAfterFailure);
  QCOMPARE(typedAfterFailure, QStringLiteral("Too much"));
  QVERIFY(!f.Program.EditEventForm.isVisible());
  QCOMPARE(f.Failures(), QStringList({"HTTP/1.1 403 Forbidden"}));
  QCOMPARE(f.Program.Report.FailureDetails, QStringList({"quota exceeded"}));
  QCOMPARE(Methods(f.Server), QStringList({"REPORT", "REPORT", "PUT", "PUT"}));
  // The failed try raised nothing: the stored change is the first revision.
  for (int put : {2, 3})
    QVERIFY(f.Server.Requests()[put].Body.find("\r\nSEQUENCE:1\r\n") != std::string::npos);
  QCOMPARE(f.Events()->count(), 1);
  QVERIFY(f.Events()->item(0)->text().endsWith(QStringLiteral("  Too much")));
}

// Cancel after a failed store: a new event is not in the list, an edited one
// is as last stored.
void MainWindowTest::CancelAfterAFailedSaveGivesTheEditUp() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}}, {{"/cal/t1.ics", kTask1}});
  const std::string loaded = Calendar->GetEvent(0)->GetText();
  f.Server.Add(TScriptedServer::Reply("503 Service Unavailable"));
  const auto added = TypeSummary("EditTaskForm", QStringLiteral("Never stored"), "OKBtn");
  f.Button("TaskAddBtn")->click();
  QVERIFY(added->Answered());  // OK failed; the answer then closed the editor
  QCOMPARE(Calendar->TaskCount(), 1);
  QCOMPARE(Lines(f.Tasks()), QStringList({"Write report"}));

  f.Events()->setCurrentRow(0);
  f.Server.Add(TScriptedServer::Reply("503 Service Unavailable"));
  TModalAnswer edited("EditEventForm", [](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Given up"));
    ClickIn(editor, "OKBtn");
    ClickIn(editor, "CancelBtn");
  });
  f.Button("EventEditBtn")->click();
  QVERIFY(edited.Answered());
  QCOMPARE(f.Failures().size(), 2);
  QCOMPARE(Calendar->GetEvent(0)->GetText(), loaded);
  QVERIFY(Calendar->GetEvent(0)->FSummary == u"Breakfast");
  QCOMPARE(Lines(f.Events()),
           QStringList({"05/03/2024 08:00:00 - 05/03/2024 09:00:00  Breakfast"}));
}

// The summary changed here and on the server: the conflict dialog names the
// field with both values and offers three ways on.
void MainWindowTest::ConflictDialogChoices_data() {
  QTest::addColumn<QString>("choice");
  QTest::addColumn<QString>("summary");  // of the line afterwards
  QTest::addColumn<QStringList>("methods");
  const QStringList conflict{"REPORT", "REPORT", "PUT", "GET"};
  QTest::newRow("keep mine") << "KeepMineBtn"
                             << "Mine" << conflict + QStringList{"PUT"};
  QTest::newRow("take the server's") << "TakeServersBtn"
                                     << "Theirs" << conflict;
  // Back in the editor, Cancel: the event is as the server now holds it.
  QTest::newRow("back to the editor") << "BackBtn"
                                      << "Theirs" << conflict;
}

void MainWindowTest::ConflictDialogChoices() {
  QFETCH(QString, choice);
  QFETCH(QString, summary);
  QFETCH(QStringList, methods);
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  f.Events()->setCurrentRow(0);
  f.Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  f.Server.Add(ChangedReply(kEvent1Theirs));
  f.Server.Add(StoredReply());
  QString question, details, typedAfter;
  bool openAfter = false;
  TModalAnswer answer("EditEventForm", [&](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Mine"));
    TModalAnswer conflict("ConflictDialog", [&](QWidget& box) {
      question = static_cast<QMessageBox&>(box).text();
      details = static_cast<QMessageBox&>(box).informativeText();
      ClickIn(box, choice.toLatin1().constData());
    });
    ClickIn(editor, "OKBtn");
    openAfter = editor.isVisible();
    typedAfter = Find<QLineEdit>(editor, "WhatEd")->text();
    ClickIn(editor, "CancelBtn");
  });
  f.Button("EventEditBtn")->click();
  QVERIFY(answer.Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(question, QString::fromUtf8("The event “Mine” was changed on the server while "
                                       "you edited it, and the changes overlap."));
  QVERIFY2(details.contains(QStringLiteral("<td>Summary</td><td>Theirs</td><td>Mine</td>")),
           qPrintable(details));
  QCOMPARE(openAfter, choice == QStringLiteral("BackBtn"));
  if (openAfter) QCOMPARE(typedAfter, QStringLiteral("Mine"));
  QCOMPARE(Methods(f.Server), methods);
  if (methods.size() == 5) QCOMPARE(f.Server.Requests()[4].Header("If-Match"), "\"2\"");
  QVERIFY(f.Events()->item(0)->text().endsWith(QStringLiteral("  ") + summary));
  QVERIFY(Calendar->GetEvent(0)->FSummary == summary.toStdU16String());
}

// Deleted on the server while edited: stored again as a new resource, or forgotten.
void MainWindowTest::EventDeletedOnTheServerWhileEdited_data() {
  QTest::addColumn<QString>("choice");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("store it again") << "StoreAgainBtn"
                                  << QStringList(
                                         {"05/03/2024 08:00:00 - 05/03/2024 09:00:00  Mine",
                                          "05/03/2024 10:00:00 - 05/03/2024 11:30:00  Stand-up"});
  QTest::newRow("forget it") << "ForgetBtn"
                             << QStringList(
                                    {"05/03/2024 10:00:00 - 05/03/2024 11:30:00  Stand-up"});
}

void MainWindowTest::EventDeletedOnTheServerWhileEdited() {
  QFETCH(QString, choice);
  QFETCH(QStringList, lines);
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}});
  f.Events()->setCurrentRow(0);
  f.Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  f.Server.Add(TScriptedServer::Reply("404 Not Found"));
  f.Server.Add(StoredReply("201 Created"));
  QString question;
  TModalAnswer answer("EditEventForm", [&](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Mine"));
    TModalAnswer deleted("DeletedDialog", [&](QWidget& box) {
      question = static_cast<QMessageBox&>(box).text();
      ClickIn(box, choice.toLatin1().constData());
    });
    ClickIn(editor, "OKBtn");
  });
  f.Button("EventEditBtn")->click();
  QVERIFY(answer.Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(question, QString::fromUtf8("The event “Mine” was deleted on the server while "
                                       "you edited it."));
  QCOMPARE(Lines(f.Events()), lines);
  QCOMPARE(Calendar->EventCount(), lines.size());
  const auto last = f.Server.Requests().back();
  if (choice == QStringLiteral("StoreAgainBtn")) {
    QCOMPARE(last.RequestLine, "PUT /cal/e1.ics HTTP/1.1");
    QCOMPARE(last.Header("If-None-Match"), "*");
  } else {
    QCOMPARE(last.Method(), "GET");  // nothing more was sent
  }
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
