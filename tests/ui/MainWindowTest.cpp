// The main window against the scripted server: Connect and Refresh, Add, Edit
// and Delete keeping line i for item i, and failures reaching the one report.
#include <QtTest>

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>

#include "PropfindReplies.h"
#include "UiTestKit.h"

using CalDAVTest::CalendarFoundReply;
using CalDAVTest::TScriptedServer;

namespace {

// Five events on 5 Mar 2024 and one running from midnight on 6 Mar to midnight on 7 Mar. The three
// same-day events start at 08:00, 10:00 and 12:00, so they already sort by start.
const std::string kEvent1 = EventText("e1", "Breakfast", "20240305T080000", "20240305T090000");
const std::string kEvent2 = EventText("e2", "Stand-up", "20240305T100000", "20240305T113000");
const std::string kEvent3 = EventText("e3", "Lunch", "20240305T120000", "20240305T130000");
const std::string kEvent4 = EventText("e4", "Holiday", "20240306T000000", "20240307T000000");
// Neither task has a due date, so each of their lines is the bare summary. By summary they sort as
// "Buy milk" before "Write report", which is the reverse of their uids.
const std::string kTask1 = TaskText("t1", "Write report");
const std::string kTask2 = TaskText("t2", "Buy milk");
// A same-day event shows its date once and then only the end time. Two spaces part the times from
// the summary; the tests rely on that when they use section("  ", 1) and endsWith("  ...").
const QString kLine1 = QStringLiteral("Tue, 5 Mar 2024 08:00 \u2013 09:00  Breakfast");
const QString kLine2 = QStringLiteral("Tue, 5 Mar 2024 10:00 \u2013 11:30  Stand-up");
const QString kLine3 = QStringLiteral("Tue, 5 Mar 2024 12:00 \u2013 13:00  Lunch");
// An event that ends on another day names both dates, even when both times are midnight.
const QString kLine4 =
    QStringLiteral("Wed, 6 Mar 2024 00:00 \u2013 Thu, 7 Mar 2024 00:00  Holiday");
// The first sentences of the failure boxes for a 404 and a 403.
const QString kNotACalendar =
    QStringLiteral("The address does not point to a calendar. Check the URL.");
// The sentence used for a 403 that carries no body. With a body, the server's text replaces the
// second half, as in "The server does not allow this: read-only calendar."
const QString kNotAllowed = QStringLiteral("The server does not allow this for this account.");

// Gives the HTTP method of each recorded request, in the order the requests arrived. A test can
// then check the whole exchange at once, e.g. PROPFIND, REPORT, REPORT for a first Connect.
QStringList Methods(const TScriptedServer& server) {
  QStringList methods;
  for (const auto& request : server.Requests()) methods << QString::fromStdString(request.Method());
  return methods;
}

// The window with its controls and a server holding the collection "/cal/".
class TFixture {
 public:
  // Only fills the three login fields, with the server URL pointing at "/cal/" on the scripted
  // server. Nothing is sent until a Connect.
  TFixture() {
    Find<QLineEdit>(MainForm(), "ServerEd")->setText(QString::fromStdString(Server.URL("/cal/")));
    Find<QLineEdit>(MainForm(), "UserNameEd")->setText(QStringLiteral("anna"));
    Find<QLineEdit>(MainForm(), "PasswordEd")->setText(QStringLiteral("secret"));
  }

  // The accessors look controls up by object name on each call, so they stay valid for the
  // fixture's whole life.
  TMainForm& MainForm() { return Program.MainForm; }
  QPushButton* Button(const char* name) { return Find<QPushButton>(MainForm(), name); }
  QListWidget* Events() { return Find<QListWidget>(MainForm(), "EventsLB"); }
  QListWidget* Tasks() { return Find<QListWidget>(MainForm(), "TasksLB"); }
  // A reference to the report's own list, so a comparison sees every failure reported up to that
  // moment.
  const QStringList& Failures() const { return Program.Report.Failures; }

  // The first Connect asks what the Server field names: a calendar.
  void AnswerFirstConnect() {
    // The button reads "Connect" only until a Connect succeeds. After that, Refresh sends no
    // PROPFIND, so queuing the calendar reply then would leave it to answer the wrong request.
    if (Button("ConnectBtn")->text() == QStringLiteral("Connect"))
      Server.Add(CalendarFoundReply("/cal/", "Work"));
  }

  // Connect (or Refresh) with the server answering both queries.
  void Connect(const std::vector<TResource>& events, const std::vector<TResource>& tasks = {}) {
    // Replies are queued in the order the window asks: the calendar check (first time only), the
    // event REPORT, then the task REPORT. They must all be queued before the click, because the
    // tests check the result right after it returns.
    AnswerFirstConnect();
    Server.Add(MultistatusReply(events));
    Server.Add(MultistatusReply(tasks));
    Button("ConnectBtn")->click();
  }

  // Holds the main form, the failure report and the edit forms that the tests reach through it.
  TProgram Program;
  TScriptedServer Server;
};

// The lines the filter lets through.
QStringList ShownLines(const QListWidget* list) {
  // A filtered-out item stays in the list but is hidden, so count() still includes it. Only the
  // visible texts are collected here.
  QStringList lines;
  for (int i = 0; i < list->count(); ++i)
    if (!list->item(i)->isHidden()) lines << list->item(i)->text();
  return lines;
}

// An empty string when nothing is selected. A comparison with a real line then fails and shows
// both values.
QString SelectedLine(const QListWidget* list) {
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

// Answers the question before a deletion with a key (Enter deletes, Esc keeps)
// and keeps its text.
std::unique_ptr<TModalAnswer> AnswerDelete(Qt::Key key, QString* question = nullptr) {
  // Waits for the widget named "DeleteQuestion". A null question pointer skips copying the box's
  // text.
  return std::make_unique<TModalAnswer>("DeleteQuestion", [key, question](QWidget& box) {
    auto& message = static_cast<QMessageBox&>(box);
    if (question) *question = message.text();
    // Enter keeps the item; deleting it takes the Delete button itself.
    if (key == Qt::Key_Return) {
      // Enter would keep the item, so a delete answer clicks the button whose text is "Delete".
      for (QAbstractButton* button : message.buttons())
        if (button->text() == QStringLiteral("Delete")) button->click();
      return;
    }
    // Any other key goes to the box as a real key press. With Esc the item is kept and nothing is
    // sent, as DeleteAsksFirst checks.
    QTest::keyClick(&box, key);
  });
}

// Event 1 as the server holds it after a change made elsewhere.
const std::string kEvent1Theirs =
    EventText("e1", "Theirs", "20240305T080000", "20240305T090000", {"SEQUENCE:3"});

// A 200 reply carrying the ETag "2". Tests use it to answer the GET after a conflict and then
// expect "\"2\"" as the item's FETag or in a later If-Match.
std::string ChangedReply(const std::string& text) {
  return TScriptedServer::Reply("200 OK", {"ETag: \"2\""}, text);
}

// Answers the editor by typing a summary and pressing a button.
std::unique_ptr<TModalAnswer> TypeSummary(const char* dialog, const QString& summary,
                                          const char* button) {
  // Sets only the summary field; every other field keeps the value the editor opened with. The
  // button is clicked by its object name, e.g. "OKBtn" or "CancelBtn".
  return std::make_unique<TModalAnswer>(dialog, [summary, button](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(summary);
    ClickIn(editor, button);
  });
}

}  // namespace

// QTest runs the private slots in declaration order. A slot ending in "_data" supplies the rows
// for the slot of the same name.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The expected line texts ("Tue, 5 Mar 2024 08:00", "Sat, 1 Jun 2024") assume a fixed zone and
  // locale, set once before any test slot runs.
  void initTestCase() { UseFixedZoneAndLocale(); }
  void ConnectOnEmptyCollection();
  void ConnectOnFilledCollection();
  void EnterInAFieldRunsConnect_data();
  void EnterInAFieldRunsConnect();
  void RefreshAfterAnEdit();
  void FailedFirstConnectLeavesTheWindowAsItWas();
  void RefreshFailingPartWayKeepsTheLists();
  void LeftOutResourcesAreListedOnce();
  void AddThenCancelSendsNothing();
  void AddThenOKAppendsTheLine();
  void EditOfTheThirdLineKeepsItsPlace();
  void LinesSortByStartDueAndSummary();
  void SortAndSelectionHoldAcrossEditsRefreshAndAdds();
  void FilterNarrowsTheLists();
  void FilterShowsItsFirstLine();
  void FailedConnectElsewhereEmptiesTheLists_data();
  void FailedConnectElsewhereEmptiesTheLists();
  void KeysOpenAndDeleteLines();
  void TaskBoxStoresAtOnce_data();
  void TaskBoxStoresAtOnce();
  void TaskBoxAfterAChangeOnTheServer_data();
  void TaskBoxAfterAChangeOnTheServer();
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

// A first Connect to an empty collection: one PROPFIND to "/cal/", then the event and the task
// REPORT.
void MainWindowTest::ConnectOnEmptyCollection() {
  TFixture f;
  f.Connect({});
  // The joined failure texts become the message, so an unexpected failure shows what it said.
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
  QCOMPARE(f.Server.Requests()[0].Target(), "/cal/");
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
  // With no line selected, only the Add buttons are usable.
  QVERIFY(f.Button("EventAddBtn")->isEnabled());
  QVERIFY(f.Button("TaskAddBtn")->isEnabled());
  for (const char* name : {"EventEditBtn", "EventDeleteBtn", "TaskEditBtn", "TaskDeleteBtn"})
    QVERIFY2(!f.Button(name)->isEnabled(), name);
  QCOMPARE(f.Events()->count(), 0);
  QCOMPARE(f.Tasks()->count(), 0);
}

void MainWindowTest::ConnectOnFilledCollection() {
  TFixture f;
  // The server lists events and tasks in an order the window must not keep: t1 comes before t2
  // here, yet "Buy milk" (t2) is expected first.
  f.Connect({{"/cal/e2.ics", kEvent2}, {"/cal/e4.ics", kEvent4}},
            {{"/cal/t1.ics", kTask1}, {"/cal/t2.ics", kTask2}});
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  // Sorted whatever the server's order; a timed event shows its midnights.
  QCOMPARE(Lines(f.Events()), QStringList({kLine2, kLine4}));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Buy milk", "Write report"}));
  QCOMPARE(Calendar->EventCount(), 2);
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
  // Row 1 is the Holiday line. Selecting it enables event Edit and Delete, but the task buttons
  // follow only the task list's selection.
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

// Each row presses Enter in a different login field; every one of them must start the same
// three-request Connect.
void MainWindowTest::EnterInAFieldRunsConnect() {
  QFETCH(QString, field);
  TFixture f;
  f.AnswerFirstConnect();
  // Both REPORTs answer with an empty multistatus, so the lists stay empty.
  f.Server.Add(MultistatusReply(""));
  f.Server.Add(MultistatusReply(""));
  // Find takes a const char*, hence the Latin-1 conversion of the field name.
  QTest::keyClick(Find<QLineEdit>(f.MainForm(), field.toLatin1().constData()), Qt::Key_Return);
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
}

void MainWindowTest::RefreshAfterAnEdit() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}});
  f.Events()->setCurrentRow(0);
  // Answers the PUT that OK in the editor sends.
  f.Server.Add(StoredReply());
  // The answer is set up before the click that opens the editor, since the test checks right after
  // the click that it was answered.
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Late breakfast"), "OKBtn");
  f.Button("EventEditBtn")->click();
  QVERIFY(answer->Answered());
  QCOMPARE(f.Events()->item(0)->text().endsWith(QStringLiteral("  Late breakfast")), true);

  // The server now holds something else: the lists follow it and lose the selection.
  f.Connect({{"/cal/e3.ics", kEvent3}}, {{"/cal/t2.ics", kTask2}});
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  // The exchange so far: Connect (PROPFIND, REPORT, REPORT), the edit (PUT), then Refresh (REPORT,
  // REPORT) without a second PROPFIND.
  QCOMPARE(Methods(f.Server),
           QStringList({"PROPFIND", "REPORT", "REPORT", "PUT", "REPORT", "REPORT"}));
  QCOMPARE(Lines(f.Events()), QStringList({kLine3}));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Buy milk"}));
  // e1, the edited and selected resource, is not in the new reply, so nothing stays selected.
  QVERIFY(f.Events()->selectedItems().isEmpty());
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
}

void MainWindowTest::FailedFirstConnectLeavesTheWindowAsItWas() {
  TFixture f;
  f.AnswerFirstConnect();
  // The PROPFIND itself gets the 404, so no REPORT is ever sent.
  f.Server.Add(TScriptedServer::Reply("404 Not Found", {}, "no such collection"));
  f.Button("ConnectBtn")->click();
  // The report keeps two parallel lists: a plain sentence for the user, and the status line plus
  // the body, joined by a newline, as details.
  QCOMPARE(f.Failures(), QStringList({kNotACalendar}));
  QCOMPARE(f.Program.Report.FailureDetails,
           QStringList({"HTTP/1.1 404 Not Found\nno such collection"}));
  // The window stays unconnected: the button still reads "Connect" and neither Add button is
  // enabled.
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Connect"));
  QVERIFY(!f.Button("EventAddBtn")->isEnabled());
  QVERIFY(!f.Button("TaskAddBtn")->isEnabled());
}

void MainWindowTest::RefreshFailingPartWayKeepsTheLists() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}}, {{"/cal/t1.ics", kTask1}});
  f.Events()->setCurrentRow(1);
  // The events load anew, then the tasks fail: neither list changes, and the
  // line the user picked stays picked.
  f.Server.Add(MultistatusReply({{"/cal/e3.ics", kEvent3}}));
  // Answers the task REPORT, after the event REPORT has already returned e3.
  f.Server.Add(TScriptedServer::Reply("500 Internal Server Error"));
  f.Button("ConnectBtn")->click();
  QCOMPARE(f.Failures(),
           QStringList({"The server could not carry out the request. Try again later."}));
  // e3 came back but is not listed: the event result is dropped when the task query fails, and the
  // calendar's own counts confirm it.
  QCOMPARE(Lines(f.Events()), QStringList({kLine1, kLine2}));
  QCOMPARE(Calendar->EventCount(), 2);
  QCOMPARE(f.Tasks()->count(), 1);
  QCOMPARE(Calendar->TaskCount(), 1);
  // Row 1 stays selected with the same text, kLine2, and Edit stays enabled.
  QCOMPARE(SelectedLine(f.Events()), kLine2);
  QVERIFY(f.Button("EventEditBtn")->isEnabled());
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
  QVERIFY(f.Button("EventAddBtn")->isEnabled());
}

void MainWindowTest::LeftOutResourcesAreListedOnce() {
  TFixture f;
  // The second resource comes without its calendar data.
  f.AnswerFirstConnect();
  // The second response has only an ETag and no calendar data. It must be skipped without failing
  // the Connect.
  f.Server.Add(MultistatusReply(Response({"/cal/e1.ics", kEvent1}) +
                                Response("/cal/broken.ics", ETag("\"2\""))));
  f.Server.Add(MultistatusReply({{"/cal/t1.ics", kTask1}}));
  f.Button("ConnectBtn")->click();
  QVERIFY(f.Failures().isEmpty());
  // Exactly one notice, carrying the path of the skipped resource. The good event and the task are
  // still listed.
  QCOMPARE(f.Program.Report.Notices.size(), 1);
  QVERIFY(f.Program.Report.Notices[0].contains(QStringLiteral("/cal/broken.ics: ")));
  QCOMPARE(f.Events()->count(), 1);
  QCOMPARE(f.Tasks()->count(), 1);
}

void MainWindowTest::AddThenCancelSendsNothing() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  // No reply is queued: Cancel must send nothing, and the method list proves it.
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
  // Row 0 is selected before the add, so the test can show that adding does not move the
  // selection.
  f.Events()->setCurrentRow(0);
  f.Server.Add(StoredReply("201 Created"));
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Dentist"), "OKBtn");
  f.Button("EventAddBtn")->click();
  QVERIFY(answer->Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Calendar->EventCount(), 2);
  QCOMPARE(f.Events()->count(), 2);
  // The new line lands at index 1 while the current row stays 0, still on Breakfast.
  QVERIFY(f.Events()->item(1)->text().endsWith(QStringLiteral("  Dentist")));
  QCOMPARE(f.Events()->currentRow(), 0);
  const auto requests = f.Server.Requests();
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT", "PUT"}));
  // rfind with position 0 is a starts-with test: the new resource is stored inside the collection.
  QVERIFY(requests[3].Target().rfind("/cal/", 0) == 0);
  // iCalendar lines end in CRLF, so the match includes "\r\n" to make sure SUMMARY is a whole
  // line.
  QVERIFY(requests[3].Body.find("SUMMARY:Dentist\r\n") != std::string::npos);
}

void MainWindowTest::EditOfTheThirdLineKeepsItsPlace() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1},
             {"/cal/e2.ics", kEvent2},
             {"/cal/e3.ics", kEvent3},
             {"/cal/e4.ics", kEvent4}});
  // Row 2 is Lunch (e3).
  f.Events()->setCurrentRow(2);
  f.Server.Add(StoredReply());
  const auto answer = TypeSummary("EditEventForm", QStringLiteral("Long lunch"), "OKBtn");
  f.Button("EventEditBtn")->click();
  QVERIFY(answer->Answered());
  // Only the summary changed and the start did not, so the line keeps index 2 and its selection.
  QCOMPARE(f.Events()->item(2)->text(), QString(kLine3).replace("Lunch", "Long lunch"));
  QCOMPARE(f.Events()->count(), 4);
  QVERIFY(f.Events()->item(2)->isSelected());
  QVERIFY(f.Button("EventEditBtn")->isEnabled());
  QVERIFY(f.Button("EventDeleteBtn")->isEnabled());
  // The PUT goes to the resource behind the edited line, not to a new path.
  QCOMPARE(f.Server.Requests().back().Target(), "/cal/e3.ics");
}

void MainWindowTest::LinesSortByStartDueAndSummary() {
  TFixture f;
  // Every event ends at 23:00 on 5 Mar, so the only sort keys that differ are the start and the
  // summary.
  const auto event = [](const char* uid, const char* summary, const char* start) {
    return TResource{"/cal/" + std::string(uid) + ".ics",
                     EventText(uid, summary, start, "20240305T230000")};
  };
  const auto task = [](const char* uid, const char* summary, const char* due) {
    std::vector<std::string> lines;
    // An empty due string adds no DUE line, making an undated task.
    if (*due) lines.push_back("DUE:" + std::string(due));
    return TResource{"/cal/" + std::string(uid) + ".ics", TaskText(uid, summary, lines)};
  };
  f.Connect(
      {event("a", "Item 10", "20240305T120000"), event("b", "beta", "20240305T100000"),
       event("c", "Item 9", "20240305T120000"), event("d", "Alpha", "20240305T100000"),
       event("e", "Early", "20240305T080000")},
      {task("t1", "Zebra", ""), task("t2", "Call", "20240602T090000"), task("t3", "apple", ""),
       task("t4", "Pay", "20240601T090000"), task("t5", "Book", "20240601T090000")});
  QStringList summaries;
  // section("  ", 1) takes the text after the first double space, which is the summary.
  for (const QString& line : Lines(f.Events())) summaries << line.section(QStringLiteral("  "), 1);
  // Equal starts by summary, whatever the letter case, numbers by their value.
  QCOMPARE(summaries, QStringList({"Early", "Alpha", "beta", "Item 9", "Item 10"}));
  // Dated tasks come first by due date, with the 1 Jun tie broken by summary (Book, Pay). Undated
  // tasks follow by summary regardless of case: "apple" before "Zebra".
  QCOMPARE(Lines(f.Tasks()),
           QStringList({"Book  (due Sat, 1 Jun 2024 09:00)", "Pay  (due Sat, 1 Jun 2024 09:00)",
                        "Call  (due Sun, 2 Jun 2024 09:00)", "apple", "Zebra"}));
}

void MainWindowTest::SortAndSelectionHoldAcrossEditsRefreshAndAdds() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}, {"/cal/e3.ics", kEvent3}});
  f.Events()->setCurrentRow(0);
  // Breakfast moves to the afternoon: its line moves last, selected.
  f.Server.Add(StoredReply());
  // Only the times change. Breakfast then starts at 14:00, after Lunch at 12:00.
  TModalAnswer later("EditEventForm", [](QWidget& editor) {
    Find<QTimeEdit>(editor, "StartTimeDTP")->setTime(QTime(14, 0));
    Find<QTimeEdit>(editor, "EndTimeDTP")->setTime(QTime(15, 0));
    ClickIn(editor, "OKBtn");
  });
  f.Button("EventEditBtn")->click();
  QVERIFY(later.Answered());
  const QString moved = QStringLiteral("Tue, 5 Mar 2024 14:00 \u2013 15:00  Breakfast");
  QCOMPARE(Lines(f.Events()), QStringList({kLine2, kLine3, moved}));
  QCOMPARE(SelectedLine(f.Events()), moved);

  // Refresh loads new items; the selection stays with the resource.
  f.Connect({{"/cal/e3.ics", kEvent3},
             {"/cal/e1.ics", EventText("e1", "Breakfast", "20240305T140000", "20240305T150000")},
             {"/cal/e2.ics", kEvent2}});
  QCOMPARE(Lines(f.Events()), QStringList({kLine2, kLine3, moved}));
  QCOMPARE(SelectedLine(f.Events()), moved);

  // An event added before the others takes its place in the order.
  f.Server.Add(StoredReply("201 Created"));
  TModalAnswer early("EditEventForm", [](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Run"));
    Find<QDateEdit>(editor, "StartDateDTP")->setDate(QDate(2024, 3, 5));
    Find<QTimeEdit>(editor, "StartTimeDTP")->setTime(QTime(7, 0));
    Find<QDateEdit>(editor, "EndDateDTP")->setDate(QDate(2024, 3, 5));
    Find<QTimeEdit>(editor, "EndTimeDTP")->setTime(QTime(7, 30));
    ClickIn(editor, "OKBtn");
  });
  f.Button("EventAddBtn")->click();
  QVERIFY(early.Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Lines(f.Events()),
           QStringList(
               {QStringLiteral("Tue, 5 Mar 2024 07:00 \u2013 07:30  Run"), kLine2, kLine3, moved}));
  QCOMPARE(SelectedLine(f.Events()), moved);
}

void MainWindowTest::FilterNarrowsTheLists() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", EventText("e1", "Breakfast", "20240305T080000", "20240305T090000",
                                       {"LOCATION:Kitchen"})},
             {"/cal/e2.ics", EventText("e2", "Stand-up", "20240305T100000", "20240305T113000",
                                       {"DESCRIPTION:Daily\\, short"})},
             {"/cal/e3.ics", kEvent3}},
            {{"/cal/t1.ics", kTask1}, {"/cal/t2.ics", kTask2}});
  // Row 2 (Lunch) is selected, so the test can show that filtering drops a hidden selection.
  f.Events()->setCurrentRow(2);
  auto* filter = Find<QLineEdit>(f.MainForm(), "EventFilterEd");
  // "kit" matches only e1's LOCATION "Kitchen": the filter looks past the shown text and ignores
  // letter case.
  QTest::keyClicks(filter, QStringLiteral("kit"));
  QCOMPARE(ShownLines(f.Events()), QStringList({kLine1}));
  // The selected line was filtered out: nothing is selected for Edit or Delete.
  QVERIFY(f.Events()->selectedItems().isEmpty());
  QVERIFY(!f.Button("EventEditBtn")->isEnabled());
  // "DAILY" matches e2's DESCRIPTION, stored with an iCalendar-escaped comma, whatever the case.
  filter->setText(QStringLiteral("DAILY"));
  QCOMPARE(ShownLines(f.Events()), QStringList({kLine2}));
  // The filter holds across a Refresh; the tasks have their own.
  f.Connect({{"/cal/e2.ics", kEvent2}, {"/cal/e3.ics", kEvent3}}, {{"/cal/t1.ics", kTask1}});
  QCOMPARE(ShownLines(f.Events()), QStringList());
  QCOMPARE(ShownLines(f.Tasks()), QStringList({"Write report"}));
  filter->clear();
  QCOMPARE(ShownLines(f.Events()), QStringList({kLine2, kLine3}));
  // Only t1 ("Write report") is left after the refresh, so "milk" hides every task line.
  Find<QLineEdit>(f.MainForm(), "TaskFilterEd")->setText(QStringLiteral("milk"));
  QCOMPARE(ShownLines(f.Tasks()), QStringList());
}

// A list scrolled to its end, filtered down to lines that still fill it: the
// first of them shows.
void MainWindowTest::FilterShowsItsFirstLine() {
  // 20 days × 2 summaries = 40 events, enough to overflow the list's viewport.
  TFixture f;
  std::vector<TResource> events;
  for (int day = 10; day <= 29; ++day)
    for (const char* summary : {"Work", "Meeting"}) {
      // e.g. uid "Work10", start "20240210T09". Days 10 to 29 always have two digits, so the date
      // part stays eight characters long.
      const std::string uid = summary + std::to_string(day);
      // Work starts at 09 and Meeting at 10. Adding "0000" and "3000" gives 09:00–09:30 and
      // 10:00–10:30.
      const std::string start = "202402" + std::to_string(day) + (*summary == 'W' ? "T09" : "T10");
      events.push_back(
          {"/cal/" + uid + ".ics", EventText(uid, summary, start + "0000", start + "3000")});
    }
  f.Connect(events);
  // The form must be shown so the list has real geometry to scroll and to measure.
  f.MainForm().show();
  // No line selected: a selected one would stay in view instead.
  f.Events()->setCurrentItem(nullptr);
  f.Events()->clearSelection();
  f.Events()->scrollToBottom();
  Find<QLineEdit>(f.MainForm(), "EventFilterEd")->setText(QStringLiteral("meeting"));
  // Lets the list finish the layout and scrolling that the filter change started before the
  // geometry is read.
  QCoreApplication::processEvents();
  // Each day sorts Work then Meeting, so Meetings fill the odd rows and row 1 is the first visible
  // one, on 10 Feb.
  QListWidgetItem* first = f.Events()->item(1);
  QVERIFY(!first->isHidden());
  QVERIFY(f.Events()->viewport()->rect().contains(f.Events()->visualItemRect(first)));
}

void MainWindowTest::FailedConnectElsewhereEmptiesTheLists_data() {
  // The rows cover a new URL with and without the event REPORT loading, a new user, and a new
  // password on the same collection.
  QTest::addColumn<QString>("field");  // the field changed before the second Connect
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("eventsLoad");  // only the task query fails
  QTest::addColumn<bool>("emptied");
  QTest::newRow("other URL") << "ServerEd"
                             << "/other/" << false << true;
  QTest::newRow("other URL, events loaded") << "ServerEd"
                                            << "/other/" << true << true;
  QTest::newRow("other user") << "UserNameEd"
                              << "bob" << false << true;
  // Only this row keeps the lists, since the collection and the user stay the same.
  QTest::newRow("same collection, other password") << "PasswordEd"
                                                   << "guess" << false << false;
}

void MainWindowTest::FailedConnectElsewhereEmptiesTheLists() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(bool, eventsLoad);
  QFETCH(bool, emptied);
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}}, {{"/cal/t1.ics", kTask1}});
  auto* edit = Find<QLineEdit>(f.MainForm(), field.toLatin1().constData());
  // The Server field gets a full URL on the same scripted server; the other fields get the row's
  // text as typed.
  edit->setText(field == QLatin1String("ServerEd") ? QString::fromStdString(f.Server.URL("/other/"))
                                                   : text);
  // Another address is asked first what it is: here a calendar.
  if (field == QLatin1String("ServerEd")) f.Server.Add(CalendarFoundReply("/other/", "Other"));
  // With eventsLoad the event REPORT succeeds first, so the 404 answers the task REPORT. Otherwise
  // the 404 answers the event REPORT.
  if (eventsLoad) f.Server.Add(MultistatusReply({{"/other/e3.ics", kEvent3}}));
  // For the user and password rows no PROPFIND is queued, so this 404 answers the first REPORT.
  f.Server.Add(TScriptedServer::Reply("404 Not Found"));
  f.Button("ConnectBtn")->click();
  QCOMPARE(f.Failures(), QStringList({kNotACalendar}));
  QCOMPARE(f.Events()->count() == 0, emptied);
  QCOMPARE(f.Tasks()->count() == 0, emptied);
  // Whether the lists were emptied or kept, the calendar's counts match what the lists show.
  QCOMPARE(Calendar->EventCount(), f.Events()->count());
  QCOMPARE(Calendar->TaskCount(), f.Tasks()->count());
  QCOMPARE(f.Button("EventAddBtn")->isEnabled(), !emptied);
  QCOMPARE(f.Button("TaskAddBtn")->isEnabled(), !emptied);
  // An emptied window is back to unconnected, with "Connect" and disabled Add buttons.
  QCOMPARE(f.Button("ConnectBtn")->text(),
           emptied ? QStringLiteral("Connect") : QStringLiteral("Refresh"));
}

void MainWindowTest::KeysOpenAndDeleteLines() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}, {"/cal/e3.ics", kEvent3}});
  f.MainForm().show();
  QListWidget* list = f.Events();
  // Key clicks go to the list only while it has the focus.
  list->setFocus();
  // Enter with no line selected opens nothing.
  QTest::keyClick(list, Qt::Key_Return);
  QVERIFY(f.Failures().isEmpty());

  // Enter opens the selected line, with the focus on What.
  list->setCurrentRow(1);
  QString focused;
  TModalAnswer opened("EditEventForm", [&focused](QWidget& editor) {
    focused = editor.focusWidget() ? editor.focusWidget()->objectName() : QString();
    ClickIn(editor, "CancelBtn");
  });
  QTest::keyClick(list, Qt::Key_Return);
  QVERIFY(opened.Answered());
  QCOMPARE(focused, QStringLiteral("WhatEd"));

  // Delete asks first, naming the event; Esc keeps it.
  QString question;
  // Assigning answer replaces the earlier answer, which ends that one's lifetime.
  auto answer = AnswerDelete(Qt::Key_Escape, &question);
  QTest::keyClick(list, Qt::Key_Delete);
  QVERIFY(answer->Answered());
  QVERIFY2(question.contains(QStringLiteral("Stand-up")), qPrintable(question));
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
  QCOMPARE(list->count(), 3);

  // Enter deletes; the focus stays on the list, on the next line.
  f.Server.Add(ETagReply("/cal/e2.ics", "\"1\""));
  f.Server.Add(TScriptedServer::Reply("204 No Content"));
  answer = AnswerDelete(Qt::Key_Return);
  QTest::keyClick(list, Qt::Key_Delete);
  QVERIFY(answer->Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(f.Server.Requests().back().RequestLine, "DELETE /cal/e2.ics HTTP/1.1");
  QCOMPARE(Lines(list), QStringList({kLine1, kLine3}));
  // The line after the deleted one, Lunch, takes the selection, and the list keeps the focus.
  QCOMPARE(SelectedLine(list), kLine3);
  QCOMPARE(f.MainForm().focusWidget(), list);
}

void MainWindowTest::TaskBoxStoresAtOnce_data() {
  QTest::addColumn<QString>("status");  // of the task before
  QTest::addColumn<QString>("reply");   // to the store
  QTest::addColumn<bool>("ticked");     // afterwards
  QTest::addColumn<QString>("stored");
  // Rows: completing, reopening, and a completion the server refuses. "stored" is the STATUS line
  // expected in the PUT body even when it is refused.
  QTest::newRow("completed") << "NEEDS-ACTION"
                             << "204 No Content" << true << "STATUS:COMPLETED";
  QTest::newRow("reopened") << "COMPLETED"
                            << "204 No Content" << false << "STATUS:NEEDS-ACTION";
  QTest::newRow("refused") << "NEEDS-ACTION"
                           << "403 Forbidden" << false << "STATUS:COMPLETED";
}

void MainWindowTest::TaskBoxStoresAtOnce() {
  QFETCH(QString, status);
  QFETCH(QString, reply);
  QFETCH(bool, ticked);
  QFETCH(QString, stored);
  TFixture f;
  // SEQUENCE:4 lets the refused row check that a failed store raises nothing.
  f.Connect({}, {{"/cal/t1.ics", TaskText("t1", "Write report",
                                          {"STATUS:" + status.toStdString(), "SEQUENCE:4"})}});
  QListWidget* list = f.Tasks();
  QListWidgetItem* line = list->item(0);
  const bool before = status == QLatin1String("COMPLETED");
  QCOMPARE(line->checkState() == Qt::Checked, before);
  // Copies of the text and tag before the store, compared after a refused one.
  const std::string textBefore = Calendar->GetTask(0)->GetText();
  const std::string tagBefore = Calendar->GetTask(0)->FETag;
  const bool refused = reply != QLatin1String("204 No Content");
  // A refused row gets a bare status reply; the others get a success reply to the PUT.
  f.Server.Add(refused ? TScriptedServer::Reply(reply.toStdString()) : StoredReply());
  // Space ticks or clears the box of the current line, as a click on it does.
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Space);

  // A tick stores at once with a single PUT and no tag read first.
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT", "PUT"}));
  QCOMPARE(f.Server.Requests().back().Target(), "/cal/t1.ics");
  QVERIFY(f.Server.Requests().back().Body.find(stored.toStdString() + "\r\n") != std::string::npos);
  QCOMPARE(line->checkState() == Qt::Checked, ticked);
  // The strike-through follows the completed state, so a refused tick shows neither.
  QCOMPARE(line->font().strikeOut(), ticked);
  QCOMPARE(Calendar->GetTask(0)->FCompleted, ticked);
  // After a refusal the task is exactly as loaded: same text, sequence 4 and tag.
  if (refused) {
    QCOMPARE(f.Failures(), QStringList({kNotAllowed}));
    QCOMPARE(f.Program.Report.FailureDetails, QStringList({"HTTP/1.1 " + reply}));
    QCOMPARE(Calendar->GetTask(0)->GetText(), textBefore);
    QCOMPARE(Calendar->GetTask(0)->FSequence, 4);
    QCOMPARE(Calendar->GetTask(0)->FETag, tagBefore);
  } else {
    QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  }
}

// The task changed on the server since the load: a tick that overlaps that
// change is not stored, and the line shows the server's version; a task
// deleted there leaves the list.
void MainWindowTest::TaskBoxAfterAChangeOnTheServer_data() {
  // "reply" answers the GET the window sends after the 412.
  QTest::addColumn<QString>("reply");  // to the GET after the refused store
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("methods");
  QTest::newRow("completed there too")
      << "200 OK" << QStringList({"Theirs"})
      << QStringList({"PROPFIND", "REPORT", "REPORT", "PUT", "GET"});
  QTest::newRow("deleted there") << "404 Not Found" << QStringList()
                                 << QStringList({"PROPFIND", "REPORT", "REPORT", "PUT", "GET"});
}

void MainWindowTest::TaskBoxAfterAChangeOnTheServer() {
  QFETCH(QString, reply);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, methods);
  TFixture f;
  f.Connect({}, {{"/cal/t1.ics", TaskText("t1", "Write report", {"STATUS:NEEDS-ACTION"})}});
  // The PUT from the tick gets the 412, and the next queued reply answers the GET that follows.
  f.Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  if (reply == QLatin1String("200 OK"))
    f.Server.Add(
        ChangedReply(TaskText("t1", "Theirs", {"STATUS:COMPLETED", "COMPLETED:20240301T100000Z"})));
  else
    f.Server.Add(TScriptedServer::Reply(reply.toStdString()));
  f.Tasks()->setCurrentRow(0);
  QTest::keyClick(f.Tasks(), Qt::Key_Space);

  QCOMPARE(Methods(f.Server), methods);
  // Exactly one failure is reported in both rows.
  QCOMPARE(f.Failures().size(), 1);
  QCOMPARE(Lines(f.Tasks()), lines);
  QCOMPARE(Calendar->TaskCount(), lines.size());
  if (!lines.isEmpty()) {
    // The line shows the server's completed version and its tag "2", whatever the tick tried.
    QCOMPARE(f.Tasks()->item(0)->checkState(), Qt::Checked);
    QCOMPARE(Calendar->GetTask(0)->FETag, "\"2\"");
  }
}

void MainWindowTest::DeleteOfTheLastLine() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}});
  f.Events()->setCurrentRow(1);
  // The tag read reports "\"1\"", which the DELETE then repeats in If-Match.
  f.Server.Add(ETagReply("/cal/e2.ics", "\"1\""));
  f.Server.Add(TScriptedServer::Reply("204 No Content"));
  auto answer = AnswerDelete(Qt::Key_Return);
  f.Button("EventDeleteBtn")->click();
  QVERIFY(answer->Answered());
  QCOMPARE(f.Server.Requests().back().RequestLine, "DELETE /cal/e2.ics HTTP/1.1");
  QCOMPARE(f.Server.Requests().back().Header("If-Match"), "\"1\"");
  // With no line after it, the line before takes the selection.
  QCOMPARE(Lines(f.Events()), QStringList({kLine1}));
  QCOMPARE(SelectedLine(f.Events()), kLine1);
  QVERIFY(f.Button("EventEditBtn")->isEnabled());

  // Deleting the last remaining line empties the list, so Edit and Delete turn off.
  f.Server.Add(ETagReply("/cal/e1.ics", "\"1\""));
  f.Server.Add(TScriptedServer::Reply("204 No Content"));
  answer = AnswerDelete(Qt::Key_Return);
  f.Button("EventDeleteBtn")->click();
  QVERIFY(answer->Answered());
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
  // The tasks sort as "Buy milk" (t2), "Write report" (t1), so row 1 is t1, hence the tag reply
  // for "/cal/t1.ics".
  f.Tasks()->setCurrentRow(1);
  f.Server.Add(ETagReply("/cal/t1.ics", "\"1\""));
  f.Server.Add(TScriptedServer::Reply("403 Forbidden", {}, "read-only calendar"));
  const auto answer = AnswerDelete(Qt::Key_Return);
  f.Button("TaskDeleteBtn")->click();
  QVERIFY(answer->Answered());
  // The server's own reason leads the message.
  QCOMPARE(f.Failures(), QStringList({"The server does not allow this: read-only calendar."}));
  QCOMPARE(f.Program.Report.FailureDetails,
           QStringList({"HTTP/1.1 403 Forbidden\nread-only calendar"}));
  // The 403 leaves both lines, the selection on "Write report" and the calendar's count as they
  // were.
  QCOMPARE(Lines(f.Tasks()), QStringList({"Buy milk", "Write report"}));
  QCOMPARE(SelectedLine(f.Tasks()), QStringLiteral("Write report"));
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
  // The question names the kind of item and its summary in curly quotes.
  QCOMPARE(question, QString::fromUtf8("Delete the task “Write report”?"));
  QCOMPARE(Lines(f.Tasks()), QStringList({"Write report"}));
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
  QVERIFY(f.Failures().isEmpty());
}

// Changed on the server since the load, as its tag shows before the DELETE or
// the DELETE's 412: the line shows the server's version, and the user deletes
// it anyway or keeps it.
void MainWindowTest::DeleteOfAnItemChangedOnTheServer() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  f.Events()->setCurrentRow(0);
  // Keep runs first so the line then holds the server's version with tag "2". Delete anyway then
  // starts from that version.
  for (const char* choice : {"KeepBtn", "DeleteAnywayBtn"}) {
    // The first time the tag read tells, the second time the DELETE's 412.
    f.Server.Add(ETagReply("/cal/e1.ics", "\"2\""));
    if (QByteArray(choice) == "DeleteAnywayBtn")
      f.Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    // The GET for the server's version returns "Theirs" with tag "2".
    f.Server.Add(ChangedReply(kEvent1Theirs));
    QString question;
    // confirm answers the delete question; it is never read, but it must live until the click
    // returns.
    const auto confirm = AnswerDelete(Qt::Key_Return);
    TModalAnswer changed("ChangedQuestion", [&](QWidget& box) {
      question = static_cast<QMessageBox&>(box).text();
      ClickIn(box, choice);
    });
    if (QByteArray(choice) == "DeleteAnywayBtn") {
      // After Delete anyway the tag is read again and the DELETE is answered 204.
      f.Server.Add(ETagReply("/cal/e1.ics", "\"2\""));
      f.Server.Add(TScriptedServer::Reply("204 No Content"));
    }
    f.Button("EventDeleteBtn")->click();
    QVERIFY(changed.Answered());
    QCOMPARE(question, QString::fromUtf8(
                           "The event “Theirs” was changed on the server since it was loaded."));
  }
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  // Keep: PROPFIND, GET. Delete anyway: PROPFIND, DELETE (412), GET, PROPFIND, DELETE. Index 6 is
  // the first DELETE and index 9 the second.
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT", "PROPFIND", "GET",
                                           "PROPFIND", "DELETE", "GET", "PROPFIND", "DELETE"}));
  // Kept: the line showed the server's version; deleted: that version only.
  QCOMPARE(f.Server.Requests()[6].Header("If-Match"), "\"2\"");
  QCOMPARE(f.Server.Requests()[9].Header("If-Match"), "\"2\"");
  QCOMPARE(f.Events()->count(), 0);
}

void MainWindowTest::DeleteOfAnItemAlreadyGone() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}});
  f.Events()->setCurrentRow(0);
  // The first request after the confirmation is answered 404. The line and the calendar item go,
  // and no failure is reported.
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
    // Five pixels above the viewport's bottom edge, below the single line in each list.
    const QPoint belowTheLines(20, list->viewport()->height() - 5);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, belowTheLines);
  }
  // Each double click on empty space reports the index -1, one failure per list. No request is
  // sent and no line changes.
  QCOMPARE(f.Failures(),
           QStringList({"List index out of bounds (-1)", "List index out of bounds (-1)"}));
  QCOMPARE(f.Events()->count(), 1);
  QCOMPARE(f.Tasks()->count(), 1);
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT"}));
}

// A failed store changes nothing the user sees as stored: the editor stays
// open with what was typed, and OK tries again.
void MainWindowTest::FailingSaveKeepsTheEditorOpen() {
  TFixture f;
  f.Connect({});
  // The first PUT fails with a reason in the body; the second is answered 201.
  f.Server.Add(
      TScriptedServer::Reply("403 Forbidden", {"Content-Type: text/plain"}, "quota exceeded"));
  f.Server.Add(StoredReply("201 Created"));
  bool openAfterFailure = false;
  QString typedAfterFailure;
  TModalAnswer answer("EditEventForm", [&](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Too much"));
    ClickIn(editor, "OKBtn");
    // Checked between the two clicks: the failed OK must leave the editor open with the typed
    // summary.
    openAfterFailure = editor.isVisible();
    typedAfterFailure = Find<QLineEdit>(editor, "WhatEd")->text();
    ClickIn(editor, "OKBtn");
  });
  f.Button("EventAddBtn")->click();
  QVERIFY(answer.Answered());
  QVERIFY(openAfterFailure);
  QCOMPARE(typedAfterFailure, QStringLiteral("Too much"));
  // The successful second OK closed the editor.
  QVERIFY(!f.Program.EditEventForm.isVisible());
  QCOMPARE(f.Failures(), QStringList({"The server does not allow this: quota exceeded."}));
  QCOMPARE(f.Program.Report.FailureDetails,
           QStringList({"HTTP/1.1 403 Forbidden\nquota exceeded"}));
  QCOMPARE(Methods(f.Server), QStringList({"PROPFIND", "REPORT", "REPORT", "PUT", "PUT"}));
  // The failed try raised nothing: the stored change is the first revision.
  for (int put : {3, 4})
    QVERIFY(f.Server.Requests()[put].Body.find("\r\nSEQUENCE:1\r\n") != std::string::npos);
  QCOMPARE(f.Events()->count(), 1);
  QVERIFY(f.Events()->item(0)->text().endsWith(QStringLiteral("  Too much")));
}

// Cancel after a failed store: a new event is not in the list, an edited one
// is as last stored.
void MainWindowTest::CancelAfterAFailedSaveGivesTheEditUp() {
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}}, {{"/cal/t1.ics", kTask1}});
  // A copy of the loaded event text, compared after the edit is given up.
  const std::string loaded = Calendar->GetEvent(0)->GetText();
  // The new task's PUT gets a 503, so the task list stays as loaded.
  f.Server.Add(TScriptedServer::Reply("503 Service Unavailable"));
  const auto added = TypeSummary("EditTaskForm", QStringLiteral("Never stored"), "OKBtn");
  f.Button("TaskAddBtn")->click();
  QVERIFY(added->Answered());  // OK failed; the answer then closed the editor
  QCOMPARE(Calendar->TaskCount(), 1);
  QCOMPARE(Lines(f.Tasks()), QStringList({"Write report"}));

  f.Events()->setCurrentRow(0);
  // The event edit's PUT also gets a 503; the answer then presses Cancel.
  f.Server.Add(TScriptedServer::Reply("503 Service Unavailable"));
  TModalAnswer edited("EditEventForm", [](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Given up"));
    ClickIn(editor, "OKBtn");
    ClickIn(editor, "CancelBtn");
  });
  f.Button("EventEditBtn")->click();
  QVERIFY(edited.Answered());
  // One failure from each of the two failed stores.
  QCOMPARE(f.Failures().size(), 2);
  QCOMPARE(Calendar->GetEvent(0)->GetText(), loaded);
  QVERIFY(Calendar->GetEvent(0)->FSummary == u"Breakfast");
  QCOMPARE(Lines(f.Events()), QStringList({kLine1}));
}

// The summary changed here and on the server: the conflict dialog names the
// field with both values and offers three ways on.
void MainWindowTest::ConflictDialogChoices_data() {
  QTest::addColumn<QString>("choice");
  QTest::addColumn<QString>("summary");  // of the line afterwards
  QTest::addColumn<QStringList>("methods");
  const QStringList conflict{"PROPFIND", "REPORT", "REPORT", "PUT", "GET"};
  // Keep mine adds a PUT with If-Match "2", the server tag from the GET. The other two rows send
  // nothing after the GET.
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
  // The PUT gets the 412 and the GET gets "Theirs". The stored reply is used only by the keep-mine
  // row's second PUT.
  f.Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  f.Server.Add(ChangedReply(kEvent1Theirs));
  f.Server.Add(StoredReply());
  QString question, details, typedAfter;
  bool openAfter = false;
  TModalAnswer answer("EditEventForm", [&](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Mine"));
    // Set up inside the editor's answer before OK, so it is in place when OK opens the conflict
    // dialog.
    TModalAnswer conflict("ConflictDialog", [&](QWidget& box) {
      question = static_cast<QMessageBox&>(box).text();
      details = static_cast<QMessageBox&>(box).informativeText();
      ClickIn(box, choice.toLatin1().constData());
    });
    ClickIn(editor, "OKBtn");
    // True only when Back returned to the editor, which must still hold "Mine".
    openAfter = editor.isVisible();
    typedAfter = Find<QLineEdit>(editor, "WhatEd")->text();
    ClickIn(editor, "CancelBtn");
  });
  f.Button("EventEditBtn")->click();
  QVERIFY(answer.Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  // The question names the local summary, "Mine"; the delete case names the server's.
  QCOMPARE(question, QString::fromUtf8("The event “Mine” was changed on the server while "
                                       "you edited it, and the changes overlap."));
  // The details are an HTML table: field, server value, local value.
  QVERIFY2(details.contains(QStringLiteral("<td>Summary</td><td>Theirs</td><td>Mine</td>")),
           qPrintable(details));
  QCOMPARE(openAfter, choice == QStringLiteral("BackBtn"));
  if (openAfter) QCOMPARE(typedAfter, QStringLiteral("Mine"));
  QCOMPARE(Methods(f.Server), methods);
  // Six requests only in the keep-mine row, whose request 5 is the second PUT.
  if (methods.size() == 6) QCOMPARE(f.Server.Requests()[5].Header("If-Match"), "\"2\"");
  QVERIFY(f.Events()->item(0)->text().endsWith(QStringLiteral("  ") + summary));
  QVERIFY(Calendar->GetEvent(0)->FSummary == summary.toStdU16String());
}

// Deleted on the server while edited: stored again as a new resource, or forgotten.
void MainWindowTest::EventDeletedOnTheServerWhileEdited_data() {
  QTest::addColumn<QString>("choice");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("store it again")
      << "StoreAgainBtn"
      << QStringList({QStringLiteral("Tue, 5 Mar 2024 08:00 \u2013 09:00  Mine"), kLine2});
  QTest::newRow("forget it") << "ForgetBtn" << QStringList({kLine2});
}

void MainWindowTest::EventDeletedOnTheServerWhileEdited() {
  QFETCH(QString, choice);
  QFETCH(QStringList, lines);
  TFixture f;
  f.Connect({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}});
  f.Events()->setCurrentRow(0);
  // The PUT gets the 412, the GET finds the event gone, and the 201 answers a store-again PUT.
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
    // Stored again at the same path, with If-None-Match "*" so it is created only if nothing is
    // there.
    QCOMPARE(last.RequestLine, "PUT /cal/e1.ics HTTP/1.1");
    QCOMPARE(last.Header("If-None-Match"), "*");
  } else {
    // After Forget the last request is still the GET.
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
  // Completing through the editor's check box must store STATUS:COMPLETED and keep the line
  // selected.
  TModalAnswer completed("EditTaskForm", [](QWidget& dialog) {
    Find<QAbstractButton>(dialog, "ComplCB")->click();
    ClickIn(dialog, "OKBtn");
  });
  // A double click on the line's centre opens the editor.
  QTest::mouseDClick(f.Tasks()->viewport(), Qt::LeftButton, {},
                     f.Tasks()->visualItemRect(f.Tasks()->item(0)).center());
  QVERIFY(completed.Answered());
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QVERIFY(Calendar->GetTask(0)->FCompleted);
  QVERIFY(f.Server.Requests().back().Body.find("STATUS:COMPLETED\r\n") != std::string::npos);
  QVERIFY(f.Tasks()->item(0)->isSelected());
}

void MainWindowTest::TheReportShowsAnErrorBox() {
  // A report on its own, without the main window, so only its error box is checked.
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
  // Run calls the lambda and turns the thrown protocol exception into the box answered above.
  report.Run([] {
    throw CalDAV::EIdHTTPProtocolException("HTTP/1.1 409 Conflict", 409, "already\x1b exists");
  });
  QVERIFY(answer.Answered());
  QCOMPARE(title, QStringLiteral("ui-main-window-tests"));
  // A plain sentence first; the status line and the server's text (its
  // control characters escaped) below it.
  QCOMPARE(text, QStringLiteral("The server refused the request."));
  // The body's control character shows as \x1B below the status line, not as a raw byte.
  QCOMPARE(details, QStringLiteral("HTTP/1.1 409 Conflict\nalready\\x1B exists"));
  QCOMPARE(icon, int(QMessageBox::Critical));
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
