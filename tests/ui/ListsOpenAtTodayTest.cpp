// The lists of a collection just opened start at today: the first event that
// starts or still runs today, the first task due today or later, selected at
// the top of the view; with nothing from today on, the latest lines show.
#include <QtTest>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "PropfindReplies.h"
#include "UiTestKit.h"

namespace {

// Local time, as the lists show it.
std::string Stamp(const QDateTime& at) {
  return at.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toStdString();
}

TResource Event(int n, int year, int month, int day, int hour, int hours = 1) {
  const std::string uid = "e" + std::to_string(n);
  const QDateTime start(QDate(year, month, day), QTime(hour, 0));
  return {"/cal/" + uid + ".ics", EventText(uid, "Event " + std::to_string(n), Stamp(start),
                                            Stamp(start.addSecs(hours * 3600)))};
}

TResource Task(int n, const std::string& due) {
  const std::string uid = "t" + std::to_string(n);
  return {"/cal/" + uid + ".ics", TaskText(uid, "Task " + std::to_string(n),
                                           due.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{"DUE:" + due})};
}

struct TFixture {
  TFixture() {
    Program.MainForm.SetClock([] { return At(2026, 3, 10, 14, 0); });
    Find<QLineEdit>(Program.MainForm, "ServerEd")
        ->setText(QString::fromStdString(Server.URL("/cal/")));
    Program.MainForm.resize(800, 500);
    Program.MainForm.show();
  }

  void Connect(const std::vector<TResource>& events, const std::vector<TResource>& tasks) {
    if (Find<QPushButton>(Program.MainForm, "ConnectBtn")->text() == QStringLiteral("Connect"))
      Server.Add(CalDAVTest::CalendarFoundReply("/cal/", "Work"));
    Server.Add(MultistatusReply(events));
    Server.Add(MultistatusReply(tasks));
    Find<QPushButton>(Program.MainForm, "ConnectBtn")->click();
  }

  QListWidget* List(const char* name) { return Find<QListWidget>(Program.MainForm, name); }

  TProgram Program;
  CalDAVTest::TScriptedServer Server;
};

QString Selected(const QListWidget* list) {
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

// The selected line stands at the top of the view.
bool SelectedAtTop(const QListWidget* list) {
  const auto selected = list->selectedItems();
  return !selected.isEmpty() && list->visualItemRect(selected.first()).top() == 0;
}

}  // namespace

class ListsOpenAtTodayTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void OpenAtTodayThenKeepTheSelection();
  void NothingFromTodayOnShowsTheLatest();
};

void ListsOpenAtTodayTest::OpenAtTodayThenKeepTheSelection() {
  TFixture f;
  std::vector<TResource> events;
  // Years of past events, an event that ran until this morning, one that
  // started yesterday and runs on, and the future.
  for (int n = 0; n < 40; ++n) events.push_back(Event(n, 2023, 1 + n % 12, 1 + n % 28, 9));
  events.push_back(Event(100, 2026, 3, 9, 8, 2));
  events.push_back(Event(101, 2026, 3, 9, 22, 12));
  events.push_back(Event(102, 2026, 3, 10, 8));
  for (int n = 200; n < 240; ++n) events.push_back(Event(n, 2027, 1 + n % 12, 1 + n % 28, 9));
  const std::vector<TResource> tasks{Task(1, "20260301T170000"), Task(2, "20260310T000000"),
                                     Task(3, "20270101T090000"), Task(4, "")};
  f.Connect(events, tasks);
  QVERIFY2(f.Program.Report.Failures.isEmpty(), qPrintable(f.Program.Report.Failures.join('\n')));
  QVERIFY(Selected(f.List("EventsLB")).endsWith(QStringLiteral("Event 101")));
  QVERIFY(SelectedAtTop(f.List("EventsLB")));
  QVERIFY(f.List("EventsLB")->verticalScrollBar()->value() > 0);
  QVERIFY(Selected(f.List("TasksLB")).startsWith(QStringLiteral("Task 2")));
  QVERIFY(Find<QPushButton>(f.Program.MainForm, "EventEditBtn")->isEnabled());

  // A Refresh keeps the line the user picked.
  f.List("EventsLB")->setCurrentRow(0);
  f.Connect(events, tasks);
  QCOMPARE(f.List("EventsLB")->currentRow(), 0);
}

void ListsOpenAtTodayTest::NothingFromTodayOnShowsTheLatest() {
  TFixture f;
  std::vector<TResource> events;
  for (int n = 0; n < 60; ++n) events.push_back(Event(n, 2024, 1 + n % 12, 1 + n % 28, 9));
  f.Connect(events, {Task(1, "20240101T090000"), Task(2, "")});
  QVERIFY(f.List("EventsLB")->selectedItems().isEmpty());
  QScrollBar* bar = f.List("EventsLB")->verticalScrollBar();
  QVERIFY(bar->maximum() > 0);
  QCOMPARE(bar->value(), bar->maximum());
  QVERIFY(f.List("TasksLB")->selectedItems().isEmpty());
}

QTEST_MAIN(ListsOpenAtTodayTest)
#include "ListsOpenAtTodayTest.moc"
