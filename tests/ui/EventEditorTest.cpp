// The event editor: what it shows for new and loaded events at given times of
// day, the all-day box, reminders acting on the event at once, and OK handing
// every field to the setters, unchanged text exactly as the event held it.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include "Pickers.h"
#include "PropfindReplies.h"
#include "UiTestKit.h"

// Checks stay out of the answers to dialogs: a failed check there would leave
// the dialog open.

namespace {

// Matches the date of the fixture's clock, 14:40 on this day; data rows build their expected dates
// and "tomorrow" from it.
const QDate kToday(2024, 5, 14);

// Editor fixture for TEditEventForm with its clock at 14:40 on kToday; tests that need another
// time of day set Clock before Show, since the hours for a new or cleared event come from it.
class TFixture : public TEditorFixture<TEditEventForm> {
 public:
  TFixture() : TEditorFixture(&TProgram::EditEventForm, At(2024, 5, 14, 14, 40)) {}

  // Reads the reminder list's lines as displayed, for example "Pop-up 5 minutes".
  QStringList Reminders() { return Lines(Control<QListWidget>("RemindersLB")); }

  // A loaded event with these lines besides UID, DTSTAMP and SUMMARY.
  CalDAV::TCDEvent* Loaded(const std::string& start, const std::string& end,
                           std::vector<std::string> extra = {},
                           const std::string& summary = "Review") {
    // Callers pass start and end either as ";VALUE=DATE:yyyymmdd" or as a bare date-time, as the
    // written DTSTART lines in DaysShownAndWritten echo them. Copying FLines into FStoredLines and
    // setting FHref makes the event look as if the server already holds it, which lets GetText be
    // compared with the stored state after a cancel.
    CalDAV::TCDEvent* event = Calendar->AddEvent();
    event->Parse(EventText("ev", summary, start, end, extra));
    event->FStoredLines = event->FLines;
    event->FHref = "/cal/ev.ics";
    return event;
  }

  // Shows the dialog for `event` as FormShow fills it.
  void Show(CalDAV::TCDEvent* event) {
    // Event is set before show() because the fields are filled when the form is shown; tests that
    // show a second event hide the form first so it fills again.
    Form().Event = event;
    Form().show();
  }

  // Runs RemAdd or RemEdit with the reminder editor answering.
  void EditReminder(const char* button, std::function<void(QWidget&)> answer) {
    // The answer is installed before the click because the reminder editor opens modally and the
    // click only returns once it has closed.
    TModalAnswer answered("ReminderForm", std::move(answer));
    Control<QPushButton>(button)->click();
    QVERIFY(answered.Answered());
  }
};

// Indices as the tests use them: method 0 is Pop-up, 1 Email and 2 Sound; period 0 is minutes, 2
// days and 3 weeks, so (1, "2", 2) lists as "Email 2 days". Selecting all first makes the typed
// count replace the old one rather than extend it.
void SetReminder(QWidget& dialog, int method, const QString& count, int period) {
  Find<QComboBox>(dialog, "MethodCB")->setCurrentIndex(method);
  Find<QComboBox>(dialog, "PeriodCB")->setCurrentIndex(period);
  auto* number = Find<QSpinBox>(dialog, "NumberEd");
  number->selectAll();
  QTest::keyClicks(number, count);
}

}  // namespace

class EventEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void NewEventShowsItsOwnValues();
  void EventWithoutStartTakesTheNearestHour_data();
  void EventWithoutStartTakesTheNearestHour();
  void TimedEventAfterAnAllDayEvent();
  void AllDayTickedAndCleared();
  void DaysShownAndWritten_data();
  void DaysShownAndWritten();
  void OpensWithTheFocusOnWhat();
  void RemindersAddedEditedAndDeleted();
  void ReminderCountIsBroughtIntoRange_data();
  void ReminderCountIsBroughtIntoRange();
  void CancelledReminderEditorChangesNothing();
  void ForeignReminderIsShownExactlyAndLeftAlone();
  void EmailReminderNeedsAnAddress();
  void CancelTakesTheRemindersBackToo();
  void DoubleClickOnRemindersWithoutSelection();
  void UnchangedTextReachesTheServerAsItWas();
  void EditedDescriptionGetsCRLF();
  void DatesThePickersCannotShowSurviveAnOK();
  void UntouchedEditorHandsBackTheEventsOwnFields_data();
  void UntouchedEditorHandsBackTheEventsOwnFields();
  void RecurrenceIsShownForASeriesOnly();
  void EndFollowsTheStart();
  void EndBeforeStartIsRefused();
  void MovedSeriesTakesItsDaysAlong();
  void SeriesThatCannotMoveIsRefused();
};

// A new event shows its own FStart and EndTime, with the start on a whole hour, a timed box and no
// reminders, so Edit and Delete start disabled.
void EventEditorTest::NewEventShowsItsOwnValues() {
  TFixture f;
  CalDAV::TCDEvent* event = Calendar->AddEvent();
  f.Show(event);
  QCOMPARE(f.Date("StartDateDTP"), DateOf(event->FStart));
  QCOMPARE(f.Time("StartTimeDTP"), TimeOf(event->FStart));
  QCOMPARE(f.Date("EndDateDTP"), DateOf(event->EndTime()));
  QCOMPARE(f.Time("EndTimeDTP"), TimeOf(event->EndTime()));
  QCOMPARE(f.Time("StartTimeDTP").minute(), 0);
  QVERIFY(!f.Ticked("AllDayCB"));
  QVERIFY(f.Enabled("StartTimeDTP"));
  QVERIFY(f.Enabled("EndTimeDTP"));
  QVERIFY(f.Reminders().isEmpty());
  QVERIFY(!f.Enabled("RemEditBtn"));
  QVERIFY(!f.Enabled("RemDeleteBtn"));
  QVERIFY(f.Program.Report.Failures.isEmpty());
}

// The start is the nearest whole hour to the clock and the end an hour later: 14:20 rounds down to
// 14:00-15:00, 14:40 up to 15:00-16:00, and 23:40 up to midnight tomorrow.
void EventEditorTest::EventWithoutStartTakesTheNearestHour_data() {
  QTest::addColumn<int>("hour");
  QTest::addColumn<int>("minute");
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<QDateTime>("end");
  const QDate tomorrow = kToday.addDays(1);
  QTest::newRow("14:20") << 14 << 20 << QDateTime(kToday, QTime(14, 0))
                         << QDateTime(kToday, QTime(15, 0));
  QTest::newRow("14:40") << 14 << 40 << QDateTime(kToday, QTime(15, 0))
                         << QDateTime(kToday, QTime(16, 0));
  QTest::newRow("23:40") << 23 << 40 << QDateTime(tomorrow, QTime(0, 0))
                         << QDateTime(tomorrow, QTime(1, 0));
  // The hour runs past midnight: the end is tomorrow, never before the start.
  QTest::newRow("23:10") << 23 << 10 << QDateTime(kToday, QTime(23, 0))
                         << QDateTime(tomorrow, QTime(0, 0));
}

void EventEditorTest::EventWithoutStartTakesTheNearestHour() {
  QFETCH(int, hour);
  QFETCH(int, minute);
  QFETCH(QDateTime, start);
  QFETCH(QDateTime, end);
  TFixture f;
  f.Clock = At(2024, 5, 14, hour, minute);
  CalDAV::TCDEvent* event = f.Loaded("20240101T090000", "20240101T100000");
  // A zero FStart stands for an event without a start, which makes the editor pick one from the
  // clock.
  event->FStart = 0;
  f.Show(event);
  QCOMPARE(f.Date("StartDateDTP"), start.date());
  QCOMPARE(f.Time("StartTimeDTP"), start.time());
  QCOMPARE(f.Date("EndDateDTP"), end.date());
  QCOMPARE(f.Time("EndTimeDTP"), end.time());
  QVERIFY(!f.Ticked("AllDayCB"));

  // StoredReply answers the request that OK sends; the event must then hold exactly the rounded
  // start and end.
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QCOMPARE(event->FStart, ToDateTime(start.date(), start.time()));
  QCOMPARE(event->EndTime(), ToDateTime(end.date(), end.time()));
}

// The same form is reused for a timed event right after an all-day one; the all-day state must not
// carry over into the box, the time pickers or the end date.
void EventEditorTest::TimedEventAfterAnAllDayEvent() {
  TFixture f;
  f.Show(f.Loaded(";VALUE=DATE:20240320", ";VALUE=DATE:20240321"));
  f.Form().hide();
  QVERIFY(f.Ticked("AllDayCB"));
  f.Show(f.Loaded("20240322T093000", "20240322T101500"));
  QVERIFY(!f.Ticked("AllDayCB"));
  QVERIFY(f.Enabled("StartTimeDTP"));
  QCOMPARE(f.Time("StartTimeDTP"), QTime(9, 30));
  QCOMPARE(f.Time("EndTimeDTP"), QTime(10, 15));
  QCOMPARE(f.Date("EndDateDTP"), QDate(2024, 3, 22));
}

// Ticking zeroes both times and disables the pickers. Clearing picks fresh hours from the clock:
// 14:40 rounds to 15:00, the end one hour later at 16:00, not the event's old 10:00 and 11:00.
void EventEditorTest::AllDayTickedAndCleared() {
  TFixture f;
  f.Show(f.Loaded("20240320T100000", "20240321T110000"));
  auto* allDay = f.Control<QCheckBox>("AllDayCB");
  allDay->click();
  QCOMPARE(f.Time("StartTimeDTP"), QTime(0, 0));
  QCOMPARE(f.Time("EndTimeDTP"), QTime(0, 0));
  QVERIFY(!f.Enabled("StartTimeDTP"));
  QVERIFY(!f.Enabled("EndTimeDTP"));

  allDay->click();  // the clock says 14:40
  QVERIFY(f.Enabled("StartTimeDTP"));
  QVERIFY(f.Enabled("EndTimeDTP"));
  QCOMPARE(f.Time("StartTimeDTP"), QTime(15, 0));
  QCOMPARE(f.Time("EndTimeDTP"), QTime(16, 0));
}

// What the pickers show for an event and what OK writes, after the user left
// them alone, typed an end date or switched all-day on or off. An all-day
// event's DTEND is the day after its last day (RFC 5545 3.6.1); the pickers
// show the last day.
void EventEditorTest::DaysShownAndWritten_data() {
  // The action column is compared literally: "tick" and "clear" both click the all-day box, and
  // any other non-empty text is an end date set on the picker.
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("end");
  QTest::addColumn<QString>("action");  // "", "tick", "clear", or an end date typed "yyyy-MM-dd"
  QTest::addColumn<QTime>("clock");     // the time of day now, for the hours a clear picks
  QTest::addColumn<QDate>("shownStart");
  QTest::addColumn<QDate>("shownEnd");        // after the action
  QTest::addColumn<QString>("writtenStart");  // times in UTC, the zone the tests run in
  QTest::addColumn<QString>("writtenEnd");
  const QTime afternoon(14, 40);
  // Worked rows: a whole day 15-16 shows as 15 to 15; picking end 17 writes DTEND 18; ticking
  // 10:00 on the 15th to 11:00 on the 16th writes DTEND 17, but a timed end at midnight on the
  // 16th counts as ending on the 15th. Clearing at 23:10 gives 23:00 to 00:00 the next day, so the
  // shown end moves to the 16th. Cleared times are written with Z, while a timed event left alone
  // keeps its lines as loaded.
  const QDate dec15(2026, 12, 15), dec17(2026, 12, 17);
  QTest::newRow("one whole day left alone")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261216"
      << "" << afternoon << dec15 << dec15 << "DTSTART;VALUE=DATE:20261215"
      << "DTEND;VALUE=DATE:20261216";
  QTest::newRow("three whole days left alone")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261218"
      << "" << afternoon << dec15 << dec17 << "DTSTART;VALUE=DATE:20261215"
      << "DTEND;VALUE=DATE:20261218";
  QTest::newRow("one whole day made three")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261216"
      << "2026-12-17" << afternoon << dec15 << dec17 << "DTSTART;VALUE=DATE:20261215"
      << "DTEND;VALUE=DATE:20261218";
  QTest::newRow("three whole days made one")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261218"
      << "2026-12-15" << afternoon << dec15 << dec15 << "DTSTART;VALUE=DATE:20261215"
      << "DTEND;VALUE=DATE:20261216";
  QTest::newRow("timed over two days made whole")
      << "20261215T100000"
      << "20261216T110000"
      << "tick" << afternoon << dec15 << QDate(2026, 12, 16) << "DTSTART;VALUE=DATE:20261215"
      << "DTEND;VALUE=DATE:20261217";
  QTest::newRow("timed until midnight made whole")
      << "20261215T100000"
      << "20261216T000000"
      << "tick" << afternoon << dec15 << dec15 << "DTSTART;VALUE=DATE:20261215"
      << "DTEND;VALUE=DATE:20261216";
  QTest::newRow("one whole day timed")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261216"
      << "clear" << afternoon << dec15 << dec15 << "DTSTART:20261215T150000Z"
      << "DTEND:20261215T160000Z";
  QTest::newRow("one whole day timed at five")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261216"
      << "clear" << QTime(4, 50) << dec15 << dec15 << "DTSTART:20261215T050000Z"
      << "DTEND:20261215T060000Z";
  QTest::newRow("one whole day timed late")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261216"
      << "clear" << QTime(23, 10) << dec15 << QDate(2026, 12, 16) << "DTSTART:20261215T230000Z"
      << "DTEND:20261216T000000Z";
  QTest::newRow("three whole days timed")
      << ";VALUE=DATE:20261215"
      << ";VALUE=DATE:20261218"
      << "clear" << afternoon << dec15 << dec17 << "DTSTART:20261215T150000Z"
      << "DTEND:20261217T160000Z";
  QTest::newRow("timed left alone")
      << "20261215T093000"
      << "20261215T101500"
      << "" << afternoon << dec15 << dec15 << "DTSTART:20261215T093000"
      << "DTEND:20261215T101500";
}

void EventEditorTest::DaysShownAndWritten() {
  QFETCH(QString, start);
  QFETCH(QString, end);
  QFETCH(QString, action);
  QFETCH(QTime, clock);
  QFETCH(QDate, shownStart);
  QFETCH(QDate, shownEnd);
  QFETCH(QString, writtenStart);
  QFETCH(QString, writtenEnd);
  TFixture f;
  // The clock sets the hours a clear picks, so the rows at 04:50 and 23:10 expect 05:00 and 23:00.
  f.Clock = ToDateTime(kToday, clock);
  CalDAV::TCDEvent* event = f.Loaded(start.toStdString(), end.toStdString());
  f.Show(event);
  if (action == QLatin1String("tick") || action == QLatin1String("clear"))
    f.Control<QCheckBox>("AllDayCB")->click();
  else if (!action.isEmpty())
    f.Control<QDateEdit>("EndDateDTP")->setDate(QDate::fromString(action, Qt::ISODate));
  QCOMPARE(f.Date("StartDateDTP"), shownStart);
  QCOMPARE(f.Date("EndDateDTP"), shownEnd);

  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY2(f.Program.Report.Failures.isEmpty(), qPrintable(f.Program.Report.Failures.join('\n')));
  // Request 0 is the upload OK sends; each expected line is searched with CRLF on both sides so it
  // must match a whole line, not a prefix of a longer one.
  const std::string body = f.Server.Requests().at(0).Body;
  QVERIFY2(body.find("\r\n" + writtenStart.toStdString() + "\r\n") != std::string::npos,
           body.c_str());
  QVERIFY2(body.find("\r\n" + writtenEnd.toStdString() + "\r\n") != std::string::npos,
           body.c_str());

  // Opened again, the event shows the same days.
  f.Form().hide();
  f.Show(event);
  QCOMPARE(f.Date("StartDateDTP"), shownStart);
  QCOMPARE(f.Date("EndDateDTP"), shownEnd);
}

// The summary edit, WhatEd, has the focus when the editor opens.
void EventEditorTest::OpensWithTheFocusOnWhat() {
  TFixture f;
  f.Show(f.Loaded("20240320T100000", "20240320T110000"));
  QCOMPARE(f.Form().focusWidget(), f.Control<QWidget>("WhatEd"));
}

// A new reminder starts at method 0, period 0, count 5, which lists as "Pop-up 5 minutes".
void EventEditorTest::RemindersAddedEditedAndDeleted() {
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T110000");
  f.Show(event);
  QList<int> shown;
  f.EditReminder("RemAddBtn", [&](QWidget& dialog) {
    shown << Find<QComboBox>(dialog, "MethodCB")->currentIndex()
          << Find<QComboBox>(dialog, "PeriodCB")->currentIndex()
          << Find<QSpinBox>(dialog, "NumberEd")->value();
    ClickIn(dialog, "OKBtn");
  });
  QCOMPARE(shown, QList<int>({0, 0, 5}));
  // Choosing e-mail asks the server for the user's address.
  f.Server.Add(PropfindReply({Response("/cal/", UserPrincipal("/principals/anna/"))}));
  f.Server.Add(PropfindReply(
      {Response("/principals/anna/",
                "<C:calendar-user-address-set><D:href>mailto:anna@example.com</D:href>"
                "</C:calendar-user-address-set>")}));
  QString address;
  f.EditReminder("RemAddBtn", [&](QWidget& dialog) {
    SetReminder(dialog, 1, QStringLiteral("2"), 2);
    address = Find<QLineEdit>(dialog, "AddressEd")->text();
    ClickIn(dialog, "OKBtn");
  });
  QCOMPARE(address, QStringLiteral("anna@example.com"));
  QCOMPARE(f.Reminders(), QStringList({"Pop-up 5 minutes", "Email 2 days"}));
  QCOMPARE(event->ReminderCount(), 2);
  QCOMPARE(event->GetReminder(1).Address, "anna@example.com");
  // 2 is the pair of address lookups; adding reminders sends nothing else, because they change the
  // event in memory only.
  QCOMPARE(f.Server.Requests().size(), size_t{2});
  // After a reminder is added or edited no row stays selected, so Edit is disabled until one is
  // picked again.
  QVERIFY(!f.Enabled("RemEditBtn"));

  auto* list = f.Control<QListWidget>("RemindersLB");
  list->setCurrentRow(0);
  QVERIFY(f.Enabled("RemEditBtn"));
  shown.clear();
  f.EditReminder("RemEditBtn", [&](QWidget& dialog) {
    shown << Find<QSpinBox>(dialog, "NumberEd")->value();
    SetReminder(dialog, 0, QStringLiteral("3"), 3);
    ClickIn(dialog, "OKBtn");
  });
  // The editor opened on the selected reminder's own count, 5; the new values make it "Pop-up 3
  // weeks".
  QCOMPARE(shown, QList<int>({5}));
  QCOMPARE(f.Reminders(), QStringList({"Pop-up 3 weeks", "Email 2 days"}));
  QCOMPARE(event->GetReminder(0).Period, 3);
  QVERIFY(!f.Enabled("RemEditBtn"));

  list->setCurrentRow(1);
  f.Control<QPushButton>("RemDeleteBtn")->click();
  QCOMPARE(f.Reminders(), QStringList({"Pop-up 3 weeks"}));
  QCOMPARE(event->ReminderCount(), 1);
  QVERIFY(!f.Enabled("RemDeleteBtn"));
  QVERIFY(f.Program.Report.Failures.isEmpty());
  // Still 2 after the edit and the delete: neither went to the server.
  QCOMPARE(f.Server.Requests().size(), size_t{2});
}

// Another client's sound at a time of its own: listed as it is, kept byte for
// byte by an OK that changes nothing of it, and changed only where the user does.
void EventEditorTest::ForeignReminderIsShownExactlyAndLeftAlone() {
  // The absolute trigger at 09:45 on an event starting at 10:00 is shown by the editor as the
  // nearest thing it can say: Sound, 15, minutes, before the start, which is {2, 15, 0, 0}.
  TFixture f;
  const std::vector<std::string> alarm{"BEGIN:VALARM", "ACTION:AUDIO",
                                       "TRIGGER;VALUE=DATE-TIME:20240320T094500Z",
                                       "ATTACH:http://example.com/bell", "END:VALARM"};
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T110000", alarm);
  f.Show(event);
  QCOMPARE(f.Reminders(), QStringList({"Sound at Wed, 20 Mar 2024 09:45"}));
  const std::string before = event->GetText();
  f.Control<QListWidget>("RemindersLB")->setCurrentRow(0);
  QString note;
  QList<int> shown;
  f.EditReminder("RemEditBtn", [&](QWidget& dialog) {
    auto* label = Find<QLabel>(dialog, "NoteLbl");
    note = label->isVisible() ? label->text() : QString();
    shown << Find<QComboBox>(dialog, "MethodCB")->currentIndex()
          << Find<QSpinBox>(dialog, "NumberEd")->value()
          << Find<QComboBox>(dialog, "PeriodCB")->currentIndex()
          << Find<QComboBox>(dialog, "RelationCB")->currentIndex();
    ClickIn(dialog, "OKBtn");
  });
  QVERIFY2(note.contains(QStringLiteral("Sound at Wed, 20 Mar 2024 09:45")), qPrintable(note));
  QCOMPARE(shown, QList<int>({2, 15, 0, 0}));
  // OK with nothing changed must leave the event's text byte for byte as before, the absolute
  // trigger included.
  QCOMPARE(event->GetText(), before);

  f.Control<QLineEdit>("WhatEd")->setText(QStringLiteral("Review, second round"));
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY(f.Program.Report.Failures.isEmpty());
  QVERIFY(f.Server.Requests().at(0).Body.find(Text(alarm)) != std::string::npos);

  // A new count makes it the nearest reminder the editor can say, still a sound.
  f.Show(event);
  f.Control<QListWidget>("RemindersLB")->setCurrentRow(0);
  f.EditReminder("RemEditBtn", [](QWidget& dialog) {
    Find<QSpinBox>(dialog, "NumberEd")->setValue(30);
    ClickIn(dialog, "OKBtn");
  });
  QCOMPARE(f.Reminders(), QStringList({"Sound 30 minutes"}));
  // Once the count is changed the trigger is rewritten relative to the start, while ACTION and
  // ATTACH stay as the other client wrote them.
  const std::string text = event->GetText();
  QVERIFY(
      text.find(
          "ACTION:AUDIO\r\nTRIGGER;RELATED=START:-PT30M\r\nATTACH:http://example.com/bell\r\n") !=
      std::string::npos);
}

// With no address from the server, the reminder editor asks for one and
// stays open until it has one it can use.
void EventEditorTest::EmailReminderNeedsAnAddress() {
  // The 404 answers the address lookup, so the address field starts empty.
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T110000");
  f.Show(event);
  f.Server.Add(TScriptedServer::Reply("404 Not Found"));
  bool stayedOpen = false;
  // The first OK, with no address, must leave the dialog open; the second one, with an address
  // typed, closes it.
  f.EditReminder("RemAddBtn", [&](QWidget& dialog) {
    SetReminder(dialog, 1, QStringLiteral("1"), 2);
    ClickIn(dialog, "OKBtn");
    stayedOpen = dialog.isVisible();
    Find<QLineEdit>(dialog, "AddressEd")->setText(QStringLiteral("anna@example.com"));
    ClickIn(dialog, "OKBtn");
  });
  QVERIFY(stayedOpen);
  // Exactly one failure, raised by the first OK; the reminder is still added once the address is
  // given.
  QCOMPARE(f.Program.Report.Failures.size(), 1);
  QVERIFY(f.Program.Report.Failures[0].startsWith(QStringLiteral("An e-mail reminder needs")));
  QCOMPARE(f.Reminders(), QStringList({"Email 1 day"}));
  QCOMPARE(event->GetReminder(0).Address, "anna@example.com");
}

// The count is clamped to 0..999: 1200 with Enter becomes 999, an emptied field becomes 0, and 12
// is kept.
void EventEditorTest::ReminderCountIsBroughtIntoRange_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("enter");
  QTest::addColumn<int>("count");
  QTest::newRow("1200 and Enter") << "1200" << true << 999;
  QTest::newRow("emptied and OK") << "" << false << 0;
  QTest::newRow("12 and OK") << "12" << false << 12;
}

void EventEditorTest::ReminderCountIsBroughtIntoRange() {
  QFETCH(QString, typed);
  QFETCH(bool, enter);
  QFETCH(int, count);
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T110000");
  f.Show(event);
  f.EditReminder("RemAddBtn", [&](QWidget& dialog) {
    auto* number = Find<QSpinBox>(dialog, "NumberEd");
    number->setFocus();
    number->selectAll();
    QTest::keyClick(number, Qt::Key_Delete);
    QTest::keyClicks(number, typed);
    if (enter)
      QTest::keyClick(number, Qt::Key_Return);
    else
      ClickIn(dialog, "OKBtn");
  });
  // Each row adds one reminder, whether it was closed with Enter or with OK.
  QCOMPARE(event->ReminderCount(), 1);
  QCOMPARE(event->GetReminder(0).Count, count);
}

// Escape closes the reminder editor as a cancel, so the values set before it add nothing to the
// event or the list.
void EventEditorTest::CancelledReminderEditorChangesNothing() {
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T110000");
  f.Show(event);
  f.EditReminder("RemAddBtn", [](QWidget& dialog) {
    SetReminder(dialog, 1, QStringLiteral("9"), 1);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  QCOMPARE(event->ReminderCount(), 0);
  QVERIFY(f.Reminders().isEmpty());
}

// Reminders act on the event at once, and Cancel gives them up with the rest
// of the edit: the event is again as the server holds it.
void EventEditorTest::CancelTakesTheRemindersBackToo() {
  // Edit runs the editor modally, so the whole session happens inside the answer: a reminder is
  // added and then Cancel is pressed.
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T110000");
  const std::string stored = event->GetText();
  bool added = false;
  TModalAnswer answer("EditEventForm", [&](QWidget& dialog) {
    // The reminder answer is installed inside the editor's answer, before RemAddBtn is clicked,
    // because the reminder dialog opens within the editor's modal loop.
    TModalAnswer reminder("ReminderForm", [](QWidget& remDialog) { ClickIn(remDialog, "OKBtn"); });
    ClickIn(dialog, "RemAddBtn");
    added = reminder.Answered();
    ClickIn(dialog, "CancelBtn");
  });
  // Edit returns false for a cancel; the event's text must then equal the stored text, even though
  // the reminder had already changed it.
  QVERIFY(!f.Form().Edit(event));
  QVERIFY(answer.Answered());
  QVERIFY(added);
  QCOMPARE(event->GetText(), stored);
  f.Show(event);
  QVERIFY(f.Reminders().isEmpty());
  QVERIFY(f.Server.Requests().empty());
}

// The double-click lands near the bottom of the list viewport, below its only row, so no reminder
// is selected when it arrives.
void EventEditorTest::DoubleClickOnRemindersWithoutSelection() {
  TFixture f;
  CalDAV::TCDEvent* event =
      f.Loaded("20240320T100000", "20240320T110000",
               {"BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:x", "TRIGGER:-PT5M", "END:VALARM"});
  f.Show(event);
  auto* list = f.Control<QListWidget>("RemindersLB");
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                     QPoint(20, list->viewport()->height() - 5));
  // The missing selection is reported as a failure with index -1, while the editor stays open and
  // the list unchanged.
  QCOMPARE(f.Program.Report.Failures, QStringList({"List index out of bounds (-1)"}));
  QVERIFY(f.Form().isVisible());
  QCOMPARE(f.Reminders(), QStringList({"Pop-up 5 minutes"}));
}

// Non-ASCII text and escaped commas and line breaks are shown unescaped; an OK that changes none
// of them must leave FDescription untouched and send the SUMMARY, DESCRIPTION and LOCATION lines
// exactly as loaded.
void EventEditorTest::UnchangedTextReachesTheServerAsItWas() {
  TFixture f;
  const std::string summary = "Party \xF0\x9F\x8E\x89 at Zo\xC3\xAB's";
  const std::string description = "DESCRIPTION:Bring:\\nsnacks\\, drinks";
  const std::string location = "LOCATION:Caf\xC3\xA9 \xCE\xA9";
  CalDAV::TCDEvent* event =
      f.Loaded("20240320T190000", "20240320T230000", {location, description}, summary);
  f.Show(event);
  QCOMPARE(f.Control<QLineEdit>("WhatEd")->text(), QString::fromUtf8("Party \U0001F389 at Zoë's"));
  QCOMPARE(f.Control<QPlainTextEdit>("DescriptMem")->toPlainText(),
           QStringLiteral("Bring:\nsnacks, drinks"));
  const std::u16string before = event->FDescription;
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY(f.Program.Report.Failures.isEmpty());
  QVERIFY(event->FDescription == before);
  const std::string body = f.Server.Requests().at(0).Body;
  for (const std::string& line : {"SUMMARY:" + summary, description, location})
    QVERIFY2(body.find(line + "\r\n") != std::string::npos, line.c_str());
}

// A line break typed in the memo is stored as CRLF in FDescription and written to the server as
// the escape \n.
void EventEditorTest::EditedDescriptionGetsCRLF() {
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T190000", "20240320T230000", {"DESCRIPTION:one"});
  f.Show(event);
  auto* memo = f.Control<QPlainTextEdit>("DescriptMem");
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, QStringLiteral("two"));
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY(event->FDescription == u"one\r\ntwo");
  QVERIFY(f.Server.Requests().at(0).Body.find("DESCRIPTION:one\\ntwo\r\n") != std::string::npos);
}

// A birthday series from 1870: the date picker stops at 1901, yet an OK with the
// dates untouched leaves the date lines as they were.
void EventEditorTest::DatesThePickersCannotShowSurviveAnOK() {
  // An OK that leaves the dates alone must send the 1870 dates unchanged, even though the pickers
  // cannot show them.
  TFixture f;
  CalDAV::TCDEvent* event =
      f.Loaded(";VALUE=DATE:18700101", ";VALUE=DATE:18700102", {"RRULE:FREQ=YEARLY"});
  f.Show(event);
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY(f.Program.Report.Failures.isEmpty());
  const std::string body = f.Server.Requests().at(0).Body;
  QVERIFY(body.find("\r\nDTSTART;VALUE=DATE:18700101\r\n") != std::string::npos);
  QVERIFY(body.find("\r\nDTEND;VALUE=DATE:18700102\r\n") != std::string::npos);
}

// What an untouched OK hands to the setters is FieldsOf, the model the round-trip
// tests and the corpus check run the OK sequence with.
void EventEditorTest::UntouchedEditorHandsBackTheEventsOwnFields_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("end");
  QTest::addColumn<QStringList>("extra");
  // FStart and FEnd count days, so a row's milliseconds are added as msec / 86400000 of a day; 250
  // ms adds about 0.0000029.
  QTest::addColumn<int>("msec");  // added to the start and the end the event holds
  QTest::newRow("seconds") << "20240320T190005"
                           << "20240320T230059" << QStringList() << 0;
  QTest::newRow("milliseconds") << "20240320T190000"
                                << "20240320T200000" << QStringList() << 250;
  QTest::newRow("end before start") << "20240320T190000"
                                    << "20240320T180000" << QStringList() << 0;
  QTest::newRow("all-day before 1901") << ";VALUE=DATE:18700101"
                                       << ";VALUE=DATE:18700102" << QStringList() << 0;
  QTest::newRow("awkward texts") << "20240320T190000"
                                 << "20240320T200000"
                                 << QStringList({"LOCATION:\tB\u00A0\u00A0 ",
                                                 "DESCRIPTION:one  \\n\\n two\\n"})
                                 << 0;
}

void EventEditorTest::UntouchedEditorHandsBackTheEventsOwnFields() {
  QFETCH(QString, start);
  QFETCH(QString, end);
  QFETCH(QStringList, extra);
  QFETCH(int, msec);
  TFixture f;
  std::vector<std::string> lines;
  for (const QString& line : extra) lines.push_back(line.toStdString());
  // The summary keeps leading and trailing spaces and a tab, so any trimming by the editor would
  // fail the comparison.
  CalDAV::TCDEvent* event = f.Loaded(start.toStdString(), end.toStdString(), lines, " Review\t ");
  event->FStart += msec / 86400000.0;
  event->FEnd += msec / 86400000.0;
  f.Show(event);
  // Fields() is what OK would hand to the setters; an untouched editor must give exactly FieldsOf
  // the event, even for an end before the start or odd whitespace.
  QVERIFY(f.Form().Fields() == CalDAV::FieldsOf(*event));
}

// The rule is shown, not edited: in words where it has a common form.
void EventEditorTest::RecurrenceIsShownForASeriesOnly() {
  // A weekly Monday rule shows in words, an event with no rule hides the label, and a rule without
  // a common wording shows as its raw text.
  TFixture f;
  auto* label = f.Control<QLabel>("RecurrenceLbl");
  f.Show(f.Loaded("20240115T100000", "20240115T110000", {"RRULE:FREQ=WEEKLY;BYDAY=MO"}));
  QVERIFY(label->isVisible());
  QCOMPARE(label->text(), QStringLiteral("Every week on Monday"));
  f.Form().hide();
  f.Show(f.Loaded("20240115T100000", "20240115T110000"));
  QVERIFY(!label->isVisible());
  f.Form().hide();
  f.Show(
      f.Loaded("20240115T100000", "20240115T110000", {"RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"}));
  QCOMPARE(label->text(), QStringLiteral("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"));
}

// Moving the start moves the end by as much: the event keeps its length.
void EventEditorTest::EndFollowsTheStart() {
  // The event lasts 1 h 30. Moving the start date from the 20th to the 22nd moves the end date
  // with it; a start at 23:00 then puts the end at 00:30 on the 23rd.
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T113000");
  f.Show(event);
  f.Control<QDateEdit>("StartDateDTP")->setDate(QDate(2024, 3, 22));
  QCOMPARE(f.Date("EndDateDTP"), QDate(2024, 3, 22));
  QCOMPARE(f.Time("EndTimeDTP"), QTime(11, 30));
  // Past midnight the end moves to the next day.
  f.Control<QTimeEdit>("StartTimeDTP")->setTime(QTime(23, 0));
  QCOMPARE(f.Date("EndDateDTP"), QDate(2024, 3, 23));
  QCOMPARE(f.Time("EndTimeDTP"), QTime(0, 30));
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY(f.Program.Report.Failures.isEmpty());
  QCOMPARE(event->FStart, ToDateTime(QDate(2024, 3, 22), QTime(23, 0)));
  QCOMPARE(event->EndTime(), ToDateTime(QDate(2024, 3, 23), QTime(0, 30)));
}

// An end picked before the start is refused beside the dates and nothing is
// stored; the sentence goes once the end is in order again.
void EventEditorTest::EndBeforeStartIsRefused() {
  // An end on the 19th before a start on the 20th keeps the form open, shows ProblemLbl, sends
  // nothing and leaves the event's text as it was.
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240320T100000", "20240320T113000");
  const std::string before = event->GetText();
  f.Show(event);
  f.Control<QDateEdit>("EndDateDTP")->setDate(QDate(2024, 3, 19));
  f.Form().OKBtnClick();
  auto* problem = f.Control<QLabel>("ProblemLbl");
  QVERIFY(problem->isVisible());
  QVERIFY(problem->text().startsWith("The event ends before it starts."));
  QVERIFY(f.Form().isVisible());
  QVERIFY(f.Server.Requests().empty());
  QCOMPARE(event->GetText(), before);

  // Setting a valid end hides the label straight away, before any OK; the next OK stores the 21st
  // at 11:30.
  f.Control<QDateEdit>("EndDateDTP")->setDate(QDate(2024, 3, 21));
  QVERIFY(!problem->isVisible());
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QCOMPARE(event->EndTime(), ToDateTime(QDate(2024, 3, 21), QTime(11, 30)));
}

// A weekly Monday series moved to Tuesday: its rule, its cancelled
// occurrence and its end move along, in the text the server receives.
void EventEditorTest::MovedSeriesTakesItsDaysAlong() {
  // Moving the start of a UTC Monday series to Tuesday shifts everything by one day: BYDAY MO
  // becomes TU, the EXDATE moves from the 25th to the 26th, and DTSTART and DTEND move to the
  // 19th.
  TFixture f;
  CalDAV::TCDEvent* event = f.Loaded("20240318T100000Z", "20240318T110000Z",
                                     {"RRULE:FREQ=WEEKLY;BYDAY=MO", "EXDATE:20240325T100000Z"});
  f.Show(event);
  f.Control<QDateEdit>("StartDateDTP")->setDate(QDate(2024, 3, 19));
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY(f.Program.Report.Failures.isEmpty());
  const std::string body = f.Server.Requests().at(0).Body;
  for (const char* line : {"\r\nRRULE:FREQ=WEEKLY;BYDAY=TU\r\n", "\r\nEXDATE:20240326T100000Z\r\n",
                           "\r\nDTSTART:20240319T100000Z\r\n", "\r\nDTEND:20240319T110000Z\r\n"})
    QVERIFY2(body.find(line) != std::string::npos, line);
}

// A monthly series on the 31st cannot move by a day: the editor says why and
// stores nothing until the start is back on a day the rule can keep.
void EventEditorTest::SeriesThatCannotMoveIsRefused() {
  // A start moved from 31 January to 1 February is refused for a rule that keeps the 31st; the
  // problem label names the one-day shift, nothing is sent and the text is unchanged.
  TFixture f;
  CalDAV::TCDEvent* event =
      f.Loaded("20240131T100000", "20240131T110000", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=31"});
  const std::string before = event->GetText();
  f.Show(event);
  f.Control<QDateEdit>("StartDateDTP")->setDate(QDate(2024, 2, 1));
  f.Form().OKBtnClick();
  auto* problem = f.Control<QLabel>("ProblemLbl");
  QVERIFY(problem->isVisible());
  QVERIFY(problem->text().startsWith("The series cannot move by 1 day: "));
  QVERIFY(f.Server.Requests().empty());
  QCOMPARE(event->GetText(), before);

  // Back on the 31st with only the time changed, the label disappears straight away and OK stores
  // the new 09:00 start.
  f.Control<QDateEdit>("StartDateDTP")->setDate(QDate(2024, 1, 31));
  f.Control<QTimeEdit>("StartTimeDTP")->setTime(QTime(9, 0));
  QVERIFY(!problem->isVisible());
  f.Server.Add(StoredReply());
  f.Form().OKBtnClick();
  QVERIFY(f.Program.Report.Failures.isEmpty());
  QCOMPARE(event->FStart, ToDateTime(QDate(2024, 1, 31), QTime(9, 0)));
}

QTEST_MAIN(EventEditorTest)
#include "EventEditorTest.moc"
