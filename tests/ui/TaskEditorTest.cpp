// The task editor: the Start and Due boxes with their pickers, and OK passing
// 0 for a box that is not ticked.
#include <QtTest>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTimeEdit>

#include "Pickers.h"
#include "UiTestKit.h"

namespace {

// The date part of the fixture clock, At(2024, 5, 14, 14, 23, 10), which a new task's pickers must
// show.
const QDate kToday(2024, 5, 14);

class TFixture : public TEditorFixture<TEditTaskForm> {
 public:
  // The clock stands at 14:23:10 on 14 May 2024. One reply is queued because each test here stores
  // at most once: the refused OK in DueBeforeStartIsRefused sends nothing.
  TFixture() : TEditorFixture(&TProgram::EditTaskForm, At(2024, 5, 14, 14, 23, 10)) {
    Server.Add(StoredReply());
  }

  // Copies the parsed lines into FStoredLines and sets an href, so the task carries stored lines
  // and a server path as well as its text.
  CalDAV::TCDTask* Loaded(const std::vector<std::string>& lines) {
    CalDAV::TCDTask* task = Calendar->AddTask();
    task->Parse(TaskText("t", "Report", lines));
    task->FStoredLines = task->FLines;
    task->FHref = "/cal/t.ics";
    return task;
  }
  void Show(CalDAV::TCDTask* task) {
    Form().Task = task;
    Form().show();
  }
  // The body of the first request the server received. at() throws std::out_of_range if nothing
  // was sent, so call it only after an OK that stored.
  std::string Stored() { return Server.Requests().at(0).Body; }
};

}  // namespace

class TaskEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void NewTaskShowsNowInDisabledPickers();
  void TickingStartStoresTheTimeShown();
  void TaskWithDueTimeOnly();
  void ClearingDueRemovesIt();
  void DueBeforeStartIsRefused();
  void CancelChangesNothing();
  void UntouchedEditorHandsBackTheTasksOwnFields_data();
  void UntouchedEditorHandsBackTheTasksOwnFields();
};

void TaskEditorTest::NewTaskShowsNowInDisabledPickers() {
  TFixture f;
  CalDAV::TCDTask* task = Calendar->AddTask();
  f.Show(task);
  QVERIFY(!f.Ticked("StartCB"));
  QVERIFY(!f.Ticked("DueCB"));
  QVERIFY(!f.Ticked("ComplCB"));
  // QVERIFY2 takes the control name as its message, so a failure names the picker.
  for (const char* picker : {"StartDateDTP", "StartTimeDTP", "DueDateDTP", "DueTimeDTP"})
    QVERIFY2(!f.Enabled(picker), picker);
  QCOMPARE(f.Date("StartDateDTP"), kToday);
  QCOMPARE(f.Time("StartTimeDTP"), QTime(14, 23, 10));
  QCOMPARE(f.Date("DueDateDTP"), kToday);
  QCOMPARE(f.Time("DueTimeDTP"), QTime(14, 23, 10));
  // OK with nothing ticked stores neither start nor due: both read back as 0, and the stored text
  // has no such line.
  f.Form().OKBtnClick();
  QVERIFY(f.Program.Report.Failures.isEmpty());
  QCOMPARE(task->FStart, 0.0);
  QCOMPARE(task->Due(), 0.0);
  // Searching with the leading CR LF matches only at the start of a line, so DTSTART or DUE inside
  // another property's value does not count.
  QVERIFY(f.Stored().find("\r\nDTSTART") == std::string::npos);
  QVERIFY(f.Stored().find("\r\nDUE") == std::string::npos);
}

void TaskEditorTest::TickingStartStoresTheTimeShown() {
  TFixture f;
  CalDAV::TCDTask* task = Calendar->AddTask();
  f.Show(task);
  f.Control<QCheckBox>("StartCB")->click();
  QVERIFY(f.Enabled("StartDateDTP"));
  QVERIFY(f.Enabled("StartTimeDTP"));
  // Ticking Start enables only the start pickers; the due pickers stay disabled.
  QVERIFY(!f.Enabled("DueTimeDTP"));
  QCOMPARE(f.Time("StartTimeDTP"), QTime(14, 23, 10));
  f.Form().OKBtnClick();
  // The stored start is the time shown, 14:23:10 from the fixture clock, to the second.
  QCOMPARE(task->FStart, At(2024, 5, 14, 14, 23, 10));
  QCOMPARE(task->Due(), 0.0);
}

void TaskEditorTest::TaskWithDueTimeOnly() {
  TFixture f;
  f.Show(f.Loaded({"DUE:20240601T170000"}));
  QVERIFY(f.Ticked("DueCB"));
  QVERIFY(f.Enabled("DueDateDTP"));
  QCOMPARE(f.Date("DueDateDTP"), QDate(2024, 6, 1));
  QCOMPARE(f.Time("DueTimeDTP"), QTime(17, 0));
  QVERIFY(!f.Ticked("StartCB"));
  QVERIFY(!f.Enabled("StartDateDTP"));
  QVERIFY(!f.Enabled("StartTimeDTP"));
}

void TaskEditorTest::ClearingDueRemovesIt() {
  TFixture f;
  CalDAV::TCDTask* task =
      f.Loaded({"DTSTART:20240530T090000", "DUE:20240601T170000", "STATUS:COMPLETED"});
  f.Show(task);
  QVERIFY(f.Ticked("ComplCB"));
  f.Control<QCheckBox>("DueCB")->click();
  QVERIFY(!f.Enabled("DueDateDTP"));
  QCOMPARE(f.Date("DueDateDTP"), QDate(2024, 6, 1));  // the values stay while disabled
  f.Form().OKBtnClick();
  QCOMPARE(task->Due(), 0.0);
  QCOMPARE(task->FStart, At(2024, 5, 30, 9, 0));
  QVERIFY(f.Stored().find("\r\nDUE") == std::string::npos);
  QVERIFY(f.Stored().find("DTSTART:20240530T090000\r\n") != std::string::npos);
}

// A due time before the start is refused beside the fields, and nothing is
// stored; the sentence goes once the dates are in order again.
void TaskEditorTest::DueBeforeStartIsRefused() {
  TFixture f;
  CalDAV::TCDTask* task = f.Loaded({"DUE:20240601T170000"});
  const std::string before = task->GetText();
  f.Show(task);
  f.Control<QCheckBox>("StartCB")->click();
  // Only the date changes, so the start becomes 2 June at 14:23:10, a day after the due time of 1
  // June at 17:00.
  f.Control<QDateEdit>("StartDateDTP")->setDate(QDate(2024, 6, 2));
  f.Form().OKBtnClick();
  auto* problem = f.Control<QLabel>("ProblemLbl");
  QVERIFY(problem->isVisibleTo(&f.Form()));
  QVERIFY(problem->text().startsWith("The task is due before it starts."));
  // No request at all, and the task text unchanged below, means the refusal comes before anything
  // is stored or sent.
  QVERIFY(f.Server.Requests().empty());
  QCOMPARE(task->GetText(), before);
  QVERIFY(f.Form().isVisible());

  // 30 May lies before the due date; the label must hide on this change alone, before OK is
  // pressed again.
  f.Control<QDateEdit>("StartDateDTP")->setDate(QDate(2024, 5, 30));
  QVERIFY(!problem->isVisibleTo(&f.Form()));
  f.Form().OKBtnClick();
  // The start time is still the clock's 14:23:10 because only the date picker was set.
  QCOMPARE(task->FStart, At(2024, 5, 30, 14, 23, 10));
  QCOMPARE(task->Due(), At(2024, 6, 1, 17, 0));
  QCOMPARE(f.Server.Requests().size(), size_t{1});
}

void TaskEditorTest::CancelChangesNothing() {
  TFixture f;
  CalDAV::TCDTask* task = f.Loaded({"DUE:20240601T170000"});
  const std::string before = task->GetText();
  // The answer runs while Edit blocks in the dialog: it flips two boxes and presses Escape, after
  // which Edit must return false and leave the task and the server untouched.
  TModalAnswer answer("EditTaskForm", [](QWidget& dialog) {
    Find<QCheckBox>(dialog, "DueCB")->click();
    Find<QCheckBox>(dialog, "ComplCB")->click();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  QVERIFY(!f.Form().Edit(task));
  QVERIFY(answer.Answered());
  QCOMPARE(task->GetText(), before);
  QVERIFY(f.Server.Requests().empty());
}

// What an untouched OK hands to the setters is FieldsOf, the model the round-trip
// tests and the corpus check run the OK sequence with.
void TaskEditorTest::UntouchedEditorHandsBackTheTasksOwnFields_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("msec");  // added to the start and the due time the task holds
  QTest::newRow("no dates") << QStringList() << 0;
  QTest::newRow("due with seconds") << QStringList({"DUE:20240601T170059"}) << 0;
  // 250 ms is added to both the start and the due time, so the fields must carry a fraction of a
  // second.
  QTest::newRow("milliseconds") << QStringList({"DTSTART:20240530T090000", "DUE:20240601T170000"})
                                << 250;
  QTest::newRow("dates before 1901")
      << QStringList({"DTSTART;VALUE=DATE:18700101", "DUE;VALUE=DATE:18700105"}) << 0;
  // A task with a duration and no DUE line, with text whose tab, no-break space, doubled blanks
  // and escaped breaks must come back as the task holds them.
  QTest::newRow("start and duration, completed")
      << QStringList({"DTSTART:20240530T090000", "DURATION:P2DT4H", "STATUS:COMPLETED",
                      "LOCATION:\tB\u00A0 ", "DESCRIPTION:one  \\n\\n two\\n"})
      << 0;
}

void TaskEditorTest::UntouchedEditorHandsBackTheTasksOwnFields() {
  QFETCH(QStringList, lines);
  QFETCH(int, msec);
  TFixture f;
  std::vector<std::string> extra;
  for (const QString& line : lines) extra.push_back(line.toStdString());
  CalDAV::TCDTask* task = f.Loaded(extra);
  // TDateTime counts days, so msec / 86400000.0 turns milliseconds into a fraction of a day: 250
  // ms adds about 2.9e-6. Zero is skipped because 0 means no date.
  if (task->FStart != 0) task->FStart += msec / 86400000.0;
  // The due time is shifted through FEnd, and only when Due() is nonzero, so a task without a due
  // time keeps 0.
  if (task->Due() != 0) task->FEnd += msec / 86400000.0;
  f.Show(task);
  // Fields() right after show, with no control touched, must equal FieldsOf exactly, so any
  // rounding in the controls, such as losing the 250 ms, shows as a difference.
  QVERIFY(f.Form().Fields() == CalDAV::FieldsOf(*task));
}

QTEST_MAIN(TaskEditorTest)
#include "TaskEditorTest.moc"
