// The agenda beside the lists: a week of occurrences and tasks due, a heading
// per day, the weeks around it a key away, and the three-way question when an
// occurrence of a series is changed or deleted from it.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "Agenda.h"
#include "PropfindReplies.h"
#include "UiTestKit.h"

namespace {

// Monday 5 January 2026, 08:00: the agenda's today.
const CalDAV::TDateTime kNow = CalDAV::EncodeDate(2026, 1, 5) + 8.0 / 24;

class TAgendaFixture {
 public:
  TAgendaFixture() {
    Find<QLineEdit>(Program.MainForm, "ServerEd")
        ->setText(QString::fromStdString(Server.URL("/cal/")));
    // The clock is fixed before ShowToday, so the agenda's week starts on Monday 5 January 2026
    // whatever the real date is.
    Agenda()->SetClock([] { return kNow; });
    Agenda()->ShowToday();
    Server.Add(CalendarFoundReply("/cal/", "Work"));
    // Standup recurs daily with COUNT=10, so it runs from 5 to 14 January. That gives seven
    // occurrences in the first week (5–11) and three in the next (12–14), the counts the week
    // tests check.
    Server.Add(MultistatusReply(
        {{"/cal/s1.ics", EventText("s1", "Standup", "20260105T090000", "20260105T093000",
                                   {"RRULE:FREQ=DAILY;COUNT=10"})},
         {"/cal/d1.ics", EventText("d1", "Dentist", "20260107T140000", "20260107T150000")}}));
    // The replies are queued in the order Connect asks for them: the calendar, its events, then
    // its tasks.
    Server.Add(
        MultistatusReply({{"/cal/t1.ics", TaskText("t1", "Report", {"DUE:20260108T170000"})}}));
    Find<QPushButton>(Program.MainForm, "ConnectBtn")->click();
  }

  TAgendaView* Agenda() { return Program.MainForm.findChild<TAgendaView*>("AgendaView"); }
  QListView* List() { return Agenda()->List(); }

  // Reads the display text of every row, day headings and item lines alike, in list order.
  QStringList Texts() {
    QStringList texts;
    for (int row = 0; row < List()->model()->rowCount(); ++row)
      texts << List()->model()->index(row, 0).data().toString();
    return texts;
  }

  // The lines of one day, its heading left out.
  QStringList Day(int day) {
    const QStringList texts = Texts();
    const QString heading = TLineFormat().Date(CalDAV::EncodeDate(2026, 1, day));
    QStringList lines;
    // When the heading is missing, indexOf gives -1, so i starts at 0 and the i > 0 test ends the
    // loop at once with an empty list. Item lines are indented, so the first unindented row is the
    // next day's heading.
    for (qsizetype i = texts.indexOf(heading) + 1; i > 0 && i < texts.size(); ++i) {
      if (!texts[i].startsWith(u' ')) break;
      lines << texts[i].trimmed();
    }
    return lines;
  }

  void Select(int day, const QString& text) {
    const QStringList texts = Texts();
    const QString heading = TLineFormat().Date(CalDAV::EncodeDate(2026, 1, day));
    // Uses the same scan as Day, but matches the trimmed text of one line within that day.
    for (qsizetype i = texts.indexOf(heading) + 1; i > 0 && i < texts.size(); ++i)
      if (texts[i].trimmed() == text) {
        List()->setCurrentIndex(List()->model()->index(static_cast<int>(i), 0));
        return;
      }
    QFAIL("no such line");
  }

  // Clicks `button` in the occurrence question when it opens. It is made before the key or signal
  // that opens the question.
  std::unique_ptr<TModalAnswer> AnswerWhich(const char* button) {
    return std::make_unique<TModalAnswer>("OccurrenceQuestion",
                                          [button](QWidget& box) { ClickIn(box, button); });
  }

  // The body of the latest request, which is the store the test has just caused.
  QString LastBody() const { return QString::fromStdString(Server.Requests().back().Body); }

  TProgram Program;
  TScriptedServer Server;
};

// The ↻ mark appears on the series' occurrences and not on the single Dentist event.
const QString kStandup = QStringLiteral("09:00 \u2013 09:30  \u21bb Standup");

}  // namespace

class AgendaTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }

  // Today first, a heading per day, occurrences and tasks due by time.
  void WeekFromToday() {
    TAgendaFixture f;
    const QStringList texts = f.Texts();
    // The first row is today's heading, 5 January.
    QCOMPARE(texts.first(), TLineFormat().Date(kNow));
    QCOMPARE(f.Day(5), QStringList{kStandup});
    QCOMPARE(f.Day(7), (QStringList{kStandup, QStringLiteral("14:00 \u2013 15:00  Dentist")}));
    QCOMPARE(f.Day(8), (QStringList{kStandup, QStringLiteral("17:00  \u2610 Report")}));
    // In Texts, item lines carry four leading spaces. Seven occurrences fall from 5 to 11 January.
    QCOMPARE(texts.count(QStringLiteral("    ") + kStandup), 7);
  }

  // A task ticked in its list is ticked in the agenda too, once stored.
  void TickedTaskIsTickedInTheAgenda() {
    TAgendaFixture f;
    auto* tasks = Find<QListWidget>(f.Program.MainForm, "TasksLB");
    tasks->setCurrentRow(0);
    f.Server.Add(StoredReply());
    // Space ticks the selected task. The StoredReply queued above answers that store.
    QTest::keyClick(tasks, Qt::Key_Space);
    QVERIFY2(f.Program.Report.Failures.isEmpty(), qPrintable(f.Program.Report.Failures.join('\n')));
    QCOMPARE(f.Day(8).last(), QStringLiteral("17:00  \u2611 Report"));
  }

  void PageDownAndUpChangeTheWeek() {
    TAgendaFixture f;
    f.List()->setFocus();
    QTest::keyClick(f.List(), Qt::Key_PageDown);
    // PageDown moves a week on, so the first heading is 12 January.
    QCOMPARE(f.Texts().first(), TLineFormat().Date(kNow + 7));
    // The series' last three occurrences, then nothing.
    QCOMPARE(f.Texts().count(QStringLiteral("    ") + kStandup), 3);
    QTest::keyClick(f.List(), Qt::Key_PageUp);
    QTest::keyClick(f.List(), Qt::Key_PageUp);
    // Two PageUps from 12 January land on 29 December 2025.
    QCOMPARE(f.Texts().first(), TLineFormat().Date(kNow - 7));
    QTest::keyClick(f.List(), Qt::Key_Home);
    QCOMPARE(f.Texts().first(), TLineFormat().Date(kNow));
  }

  // The Events list shows a series once, at its next occurrence.
  void EventsListShowsTheSeriesOnce() {
    TAgendaFixture f;
    const QStringList events = Lines(Find<QListWidget>(f.Program.MainForm, "EventsLB"));
    // Two entries: Standup once and Dentist once. The task goes to its own list.
    QCOMPARE(events.size(), 2);
  }

  void DeleteOnlyThisOccurrence() {
    TAgendaFixture f;
    f.Select(6, kStandup);
    const auto answer = f.AnswerWhich("OnlyThisBtn");
    f.Server.Add(StoredReply());
    QTest::keyClick(f.List(), Qt::Key_Delete);
    QVERIFY(answer->Answered());
    QVERIFY(f.Program.Report.Failures.isEmpty());
    // The EXDATE at 6 January 09:00 drops only that occurrence.
    QVERIFY(f.LastBody().contains(QStringLiteral("EXDATE:20260106T090000")));
    QCOMPARE(f.Day(6), QStringList{QStringLiteral("Nothing planned")});
    QCOMPARE(f.Day(7).first(), kStandup);
  }

  // Enter in the delete question keeps the series, as in every delete question.
  void EnterInTheDeleteQuestionKeepsTheSeries() {
    TAgendaFixture f;
    f.Select(6, kStandup);
    const auto answer = std::make_unique<TModalAnswer>(
        "OccurrenceQuestion", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Return); });
    const auto requests = f.Server.Requests().size();
    QTest::keyClick(f.List(), Qt::Key_Delete);
    QVERIFY(answer->Answered());
    // No request was sent, because Enter kept the series.
    QCOMPARE(f.Server.Requests().size(), requests);
    QCOMPARE(f.Day(6), QStringList{kStandup});
  }

  void DeleteThisAndFollowing() {
    TAgendaFixture f;
    f.Select(8, kStandup);
    const auto answer = f.AnswerWhich("ThisAndFollowingBtn");
    f.Server.Add(StoredReply());
    QTest::keyClick(f.List(), Qt::Key_Delete);
    QVERIFY(answer->Answered());
    // An UNTIL one second before the 8 January 09:00 occurrence ends the series on 7 January.
    QVERIFY(f.LastBody().contains(QStringLiteral("RRULE:FREQ=DAILY;UNTIL=20260108T085959")));
    QCOMPARE(f.Day(7).first(), kStandup);
    QCOMPARE(f.Day(8), QStringList{QStringLiteral("17:00  \u2610 Report")});
    // The series still has occurrences before 8 January, so the Events list keeps both entries.
    QCOMPARE(Lines(Find<QListWidget>(f.Program.MainForm, "EventsLB")).size(), 2);
  }

  // Only this occurrence: the editor opens on it, and OK stores the series
  // with an override of that occurrence.
  void ChangeOnlyThisOccurrence() {
    TAgendaFixture f;
    f.Select(7, kStandup);
    const auto answer = f.AnswerWhich("OnlyThisBtn");
    const auto editor = std::make_unique<TModalAnswer>("EditEventForm", [](QWidget& dialog) {
      Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Planning"));
      ClickIn(dialog, "OKBtn");
    });
    f.Server.Add(StoredReply());
    // Emits the signal the agenda sends when a line is opened, without needing a key.
    emit f.Agenda()->OpenLine();
    QVERIFY(answer->Answered());
    QVERIFY(editor->Answered());
    QVERIFY(f.Program.Report.Failures.isEmpty());
    // The RECURRENCE-ID names the 7 January occurrence that the override replaces.
    QVERIFY(f.LastBody().contains(QStringLiteral("RECURRENCE-ID:20260107T090000")));
    QVERIFY(f.LastBody().contains(QStringLiteral("SUMMARY:Planning")));
    QCOMPARE(f.Day(7).first(), QStringLiteral("09:00 \u2013 09:30  \u21bb Planning"));
    // The other days keep the series' own summary.
    QCOMPARE(f.Day(8).first(), kStandup);
  }
};

QTEST_MAIN(AgendaTest)
#include "AgendaTest.moc"
