// Text and numbers between the items and the controls: wide text kept exactly,
// line breaks kept where the user did not edit, the count field, date formats.
#include <QtTest>

#include <QDateEdit>
#include <QTimeEdit>

#include "Formats.h"
#include "ListLines.h"
#include "NumberEdit.h"
#include "Pickers.h"
#include "UiTestKit.h"
#include "WideControls.h"
#include "WideText.h"

class TextTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }

  void LineBreaksComeBackWhereTheUserDidNotEdit_data();
  void LineBreaksComeBackWhereTheUserDidNotEdit();
  void MemoHandsBackUnchangedTextExactly_data();
  void MemoHandsBackUnchangedTextExactly();
  void MemoEditKeepsOtherBreaks();
  void EditBoxHandsBackUnchangedTextExactly();
  void EditBoxHandsBackEditedText();
  void CountIsReadFromText_data();
  void CountIsReadFromText();
  void TimeFormatLeavesOutTheZone_data();
  void TimeFormatLeavesOutTheZone();
  void MediumDatesAndShortTimes_data();
  void MediumDatesAndShortTimes();
  void EventLines_data();
  void EventLines();
  void TaskLines_data();
  void TaskLines();
  void ReminderLinesSayOneOrMany_data();
  void ReminderLinesSayOneOrMany();
  void ReminderLinesShowTheTriggerExactly_data();
  void ReminderLinesShowTheTriggerExactly();
  void FilterLooksAtSummaryLocationAndDescription_data();
  void FilterLooksAtSummaryLocationAndDescription();
  void PickerPartsMakeOneValue();
};

void TextTest::LineBreaksComeBackWhereTheUserDidNotEdit_data() {
  // Each row gives the original text, the control's text after the edit, and the text expected
  // back. Unedited lines keep their original CR, LF or CR LF, and each new break comes back as CR
  // LF.
  QTest::addColumn<QString>("original");
  QTest::addColumn<QString>("edited");  // '\n' for each break of the control
  QTest::addColumn<QString>("expected");
  // Nothing edited: all three kinds of break come back exactly.
  QTest::newRow("unchanged mixed breaks") << "a\r\nb\nc\rd"
                                          << "a\nb\nc\nd"
                                          << "a\r\nb\nc\rd";
  QTest::newRow("text added at the end") << "a\nb"
                                         << "a\nb\nc"
                                         << "a\nb\r\nc";
  // The new first break between x and a becomes CR LF; the old lone CR between a and b stays.
  QTest::newRow("text added at the start") << "a\rb"
                                           << "x\na\nb"
                                           << "x\r\na\rb";
  // Only a line's text changed, so both breaks around it keep their LF.
  QTest::newRow("middle line edited") << "a\nb\nc"
                                      << "a\nB\nc"
                                      << "a\nB\nc";
  // The typed break between a and b becomes CR LF, while the old break before cd keeps its LF.
  QTest::newRow("break typed in the middle") << "ab\ncd"
                                             << "a\nb\ncd"
                                             << "a\r\nb\ncd";
  // Removing the CR LF joins a and b; the one break left is the original LF.
  QTest::newRow("break removed") << "a\r\nb\nc"
                                 << "ab\nc"
                                 << "ab\nc";
  // With no original line left, the only break counts as new and becomes CR LF.
  QTest::newRow("all replaced") << "a\nb"
                                << "x\ny"
                                << "x\r\ny";
  QTest::newRow("emptied") << "a\nb"
                           << ""
                           << "";
  QTest::newRow("from empty") << ""
                              << "x\ny"
                              << "x\r\ny";
}

void TextTest::LineBreaksComeBackWhereTheUserDidNotEdit() {
  QFETCH(QString, original);
  QFETCH(QString, edited);
  QFETCH(QString, expected);
  // The control shows each break as a paragraph separator.
  const QChar separator = QChar::ParagraphSeparator;
  const TShownLines lines = ShowLineBreaks(ToWide(original), separator);
  // The rows write the control's breaks as '\n', which is swapped here for the separator the
  // control really uses.
  const QString control = QString(edited).replace(QLatin1Char('\n'), separator);
  QCOMPARE(
      ToQString(RestoreLineBreaks(lines, lines.Text, control, separator, QChar::LineSeparator)),
      expected);
}

void TextTest::MemoHandsBackUnchangedTextExactly_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("CR LF breaks") << "one\r\ntwo\r\n";
  // A lone LF and a lone CR must not be turned into CR LF.
  QTest::newRow("lone LF and CR") << "one\ntwo\rthree";
  QTest::newRow("no-break space and tab") << QString::fromUtf8("a\u00a0b\tc");
  QTest::newRow("emoji") << QString::fromUtf8("party \U0001F389 time");
  // U+2028 inside the text must stay a character and not turn into a break.
  QTest::newRow("line separator character") << QString::fromUtf8("a\u2028b");
}

void TextTest::MemoHandsBackUnchangedTextExactly() {
  QFETCH(QString, text);
  QWidget parent;
  TWideMemo memo(&parent);
  memo.SetWide(ToWide(text));
  QCOMPARE(ToQString(memo.Wide()), text);
}

void TextTest::MemoEditKeepsOtherBreaks() {
  QWidget parent;
  TWideMemo memo(&parent);
  memo.SetWide(u"first\nsecond\r\nthird");
  memo.moveCursor(QTextCursor::End);
  QTest::keyClick(&memo, Qt::Key_Return);
  QTest::keyClicks(&memo, QStringLiteral("fourth"));
  // The one typed Return comes back as CR LF, while the earlier LF and CR LF keep their forms.
  QCOMPARE(ToQString(memo.Wide()), QStringLiteral("first\nsecond\r\nthird\r\nfourth"));
}

void TextTest::EditBoxHandsBackUnchangedTextExactly() {
  QWidget parent;
  TWideEdit edit(&parent);
  // A lone surrogate and a line break, which a line edit would not keep as typed.
  const std::u16string text = u"x\U0001F600\xD800y\r\nz" + std::u16string(40000, u'a');
  // The 40000 extra characters also take the text past QLineEdit's default maximum length of
  // 32767, and all of it must still come back.
  edit.SetWide(text);
  QVERIFY(edit.Wide() == text);
}

void TextTest::EditBoxHandsBackEditedText() {
  QWidget parent;
  TWideEdit edit(&parent);
  edit.SetWide(u"caf\u00e9");
  edit.end(false);
  edit.insert(QString::fromUtf8(" \U0001F375"));  // as an input method would
  QVERIFY(edit.Wide() == u"caf\u00e9 \U0001F375");
}

void TextTest::CountIsReadFromText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("count");
  QTest::newRow("plain") << "15" << 15;
  // Counts are clamped to 0..999: 1200 and a 20-digit number both give 999 without overflowing.
  QTest::newRow("above the maximum") << "1200" << 999;
  QTest::newRow("far above") << "99999999999999999999" << 999;
  // -3 lies below the minimum and gives 0.
  QTest::newRow("negative") << "-3" << 0;
  QTest::newRow("plus sign") << "+7" << 7;
  // Empty text, a lone sign and 1a are not whole numbers and also give 0.
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("lone sign") << "-" << 0;
  // Leading zeros are read as decimal, so 007 gives 7.
  QTest::newRow("leading zeros") << "007" << 7;
  QTest::newRow("not a number") << "1a" << 0;
}

void TextTest::CountIsReadFromText() {
  QFETCH(QString, text);
  QFETCH(int, count);
  QCOMPARE(ReadWholeNumber(text, 0, 999), count);
}

void TextTest::TimeFormatLeavesOutTheZone_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("expected");
  QTest::newRow("British") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "HH:mm:ss";
  // The American format keeps its 12-hour h and its AP marker; only the zone is removed.
  QTest::newRow("American") << QLocale(QLocale::English, QLocale::UnitedStates) << "h:mm:ss AP";
  QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "HH:mm:ss";
}

void TextTest::TimeFormatLeavesOutTheZone() {
  QFETCH(QLocale, locale);
  QFETCH(QString, expected);
  // Each locale's long format contains the zone letter t, so a result without it shows that
  // LongTimeFormat removed the zone.
  QVERIFY(locale.timeFormat(QLocale::LongFormat).contains(QLatin1Char('t')));
  QCOMPARE(LongTimeFormat(locale), expected);
}

void TextTest::MediumDatesAndShortTimes_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("date");
  QTest::addColumn<QString>("time");
  QTest::newRow("British") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "Tue, 5 Mar 2024"
                           << "09:05";
  QTest::newRow("American") << QLocale(QLocale::English, QLocale::UnitedStates)
                            << "Tue, Mar 5, 2024"
                            << "9:05 AM";
  QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                          << QString::fromUtf8("Di., 5. März 2024") << "09:05";
  // The C locale gives the same day-first form as the British one.
  QTest::newRow("C") << QLocale::c() << "Tue, 5 Mar 2024"
                     << "09:05";
}

void TextTest::MediumDatesAndShortTimes() {
  QFETCH(QLocale, locale);
  QFETCH(QString, date);
  QFETCH(QString, time);
  QCOMPARE(locale.toString(QDate(2024, 3, 5), MediumDateFormat(locale)), date);
  // QTime(9, 5, 30) shows as 09:05 or 9:05 AM: the short format drops the seconds.
  QCOMPARE(locale.toString(QTime(9, 5, 30), ShortTimeFormat(locale)), time);
}

void TextTest::EventLines_data() {
  QTest::addColumn<QString>("start");  // DTSTART and DTEND as EventText takes them
  QTest::addColumn<QString>("end");
  QTest::addColumn<QString>("extra");
  QTest::addColumn<QString>("line");
  // A line is the start, an en dash and an end, then two spaces and the summary; an end on the
  // same day shows only its time.
  QTest::newRow("timed on one day") << "20240305T100000"
                                    << "20240305T113000"
                                    << ""
                                    << "Tue, 5 Mar 2024 10:00 \u2013 11:30  Plan";
  QTest::newRow("timed from midnight") << "20240305T000000"
                                       << "20240305T010000"
                                       << ""
                                       << "Tue, 5 Mar 2024 00:00 \u2013 01:00  Plan";
  // An end at midnight of the next day is written with its own date, 6 Mar 00:00, rather than as
  // 24:00 on the 5th.
  QTest::newRow("timed over midnight")
      << "20240305T220000"
      << "20240306T000000"
      << ""
      << "Tue, 5 Mar 2024 22:00 \u2013 Wed, 6 Mar 2024 00:00  Plan";
  // An equal start and end drop the range and show only the start.
  QTest::newRow("no length") << "20240305T100000"
                             << "20240305T100000"
                             << ""
                             << "Tue, 5 Mar 2024 10:00  Plan";
  // For DATE values DTEND is exclusive: 15 to 16 Dec is one day and shows only the start, while 15
  // to 18 Dec shows 15 to 17.
  QTest::newRow("one whole day") << ";VALUE=DATE:20261215"
                                 << ";VALUE=DATE:20261216"
                                 << ""
                                 << "Tue, 15 Dec 2026 (all day)  Plan";
  QTest::newRow("three whole days") << ";VALUE=DATE:20261215"
                                    << ";VALUE=DATE:20261218"
                                    << ""
                                    << "Tue, 15 Dec 2026 \u2013 Thu, 17 Dec 2026 (all day)  Plan";
  // An end equal to the start still counts as one whole day.
  QTest::newRow("whole day ending on its start") << ";VALUE=DATE:20261215"
                                                 << ";VALUE=DATE:20261215"
                                                 << ""
                                                 << "Tue, 15 Dec 2026 (all day)  Plan";
  // Series that have ended show their first occurrence, whatever day the test runs.
  QTest::newRow("weekly series") << "20240305T100000"
                                 << "20240305T113000"
                                 << "RRULE:FREQ=WEEKLY;COUNT=3"
                                 << "Tue, 5 Mar 2024 10:00 \u2013 11:30  \u21bb Plan";
  // RDATE also marks a series with the ↻ sign; the line shows the first date, 15 Dec 2024.
  QTest::newRow("series of dates") << ";VALUE=DATE:20241215"
                                   << ";VALUE=DATE:20241216"
                                   << "RDATE;VALUE=DATE:20241224"
                                   << "Sun, 15 Dec 2024 (all day)  \u21bb Plan";
}

void TextTest::EventLines() {
  QFETCH(QString, start);
  QFETCH(QString, end);
  QFETCH(QString, extra);
  QFETCH(QString, line);
  CalDAV::TCDCalendar calendar;
  CalDAV::TCDEvent event(&calendar);
  std::vector<std::string> lines;
  // An empty extra adds no line, so such rows parse with only DTSTART and DTEND.
  if (!extra.isEmpty()) lines.push_back(extra.toStdString());
  event.Parse(EventText("e", "Plan", start.toStdString(), end.toStdString(), lines));
  QCOMPARE(EventLine(event), line);
}

void TextTest::TaskLines_data() {
  QTest::addColumn<QString>("due");
  QTest::addColumn<QString>("line");
  QTest::newRow("no due time") << ""
                               << "Report %1";
  // The %1 in the summary must come out literally in every row.
  QTest::newRow("due at five") << "DUE:20240601T170000"
                               << "Report %1  (due Sat, 1 Jun 2024 17:00)";
  // A due value of type DATE shows no time.
  QTest::newRow("due on a day") << "DUE;VALUE=DATE:20240601"
                                << "Report %1  (due Sat, 1 Jun 2024)";
}

void TextTest::TaskLines() {
  QFETCH(QString, due);
  QFETCH(QString, line);
  CalDAV::TCDCalendar calendar;
  CalDAV::TCDTask task(&calendar);
  std::vector<std::string> lines;
  if (!due.isEmpty()) lines.push_back(due.toStdString());
  task.Parse(TaskText("t", "Report %1", lines));
  QCOMPARE(TaskLine(task), line);
}

void TextTest::ReminderLinesSayOneOrMany_data() {
  QTest::addColumn<int>("method");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("period");
  QTest::addColumn<QString>("line");
  QTest::newRow("one minute") << 0 << 1 << 0 << "Pop-up 1 minute";
  // The plural is used for every count but one, so 0 reads minutes.
  QTest::newRow("no minutes") << 0 << 0 << 0 << "Pop-up 0 minutes";
  QTest::newRow("one hour") << 0 << 1 << 1 << "Pop-up 1 hour";
  QTest::newRow("two hours") << 0 << 2 << 1 << "Pop-up 2 hours";
  QTest::newRow("one day") << 1 << 1 << 2 << "Email 1 day";
  QTest::newRow("two days") << 1 << 2 << 2 << "Email 2 days";
  QTest::newRow("one week") << 0 << 1 << 3 << "Pop-up 1 week";
  QTest::newRow("eleven weeks") << 0 << 11 << 3 << "Pop-up 11 weeks";
}

void TextTest::ReminderLinesSayOneOrMany() {
  QFETCH(int, method);
  QFETCH(int, count);
  QFETCH(int, period);
  QFETCH(QString, line);
  CalDAV::TCDReminder reminder;
  // Method and Period are uint8_t, hence the casts from the int columns.
  reminder.Method = static_cast<uint8_t>(method);
  reminder.Count = count;
  reminder.Period = static_cast<uint8_t>(period);
  QCOMPARE(ReminderLine(reminder), line);
}

void TextTest::ReminderLinesShowTheTriggerExactly_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("trigger");
  QTest::addColumn<QString>("line");
  QTest::newRow("absolute") << "AUDIO"
                            << "TRIGGER;VALUE=DATE-TIME:20240305T094500Z"
                            << "Sound at Tue, 5 Mar 2024 09:45";
  // Several units in one duration are all spelled out, largest first.
  QTest::newRow("mixed units") << "DISPLAY"
                               << "TRIGGER:-P1DT2H"
                               << "Pop-up 1 day 2 hours";
  // Minutes are split into larger units: 90 minutes reads 1 hour 30 minutes.
  QTest::newRow("minutes past an hour") << "EMAIL"
                                        << "TRIGGER:-PT90M"
                                        << "Email 1 hour 30 minutes";
  // Seconds are kept, so -PT1M30S does not round to a whole minute.
  QTest::newRow("seconds") << "DISPLAY"
                           << "TRIGGER:-PT1M30S"
                           << "Pop-up 1 minute 30 seconds";
  // With RELATED=END a negative offset reads before the end and a positive one after; a negative
  // start-related offset gets no words, while +P2W reads after the start.
  QTest::newRow("before the end") << "DISPLAY"
                                  << "TRIGGER;RELATED=END:-PT15M"
                                  << "Pop-up 15 minutes before the end";
  QTest::newRow("after the end") << "DISPLAY"
                                 << "TRIGGER;RELATED=END:PT1H"
                                 << "Pop-up 1 hour after the end";
  QTest::newRow("after the start") << "DISPLAY"
                                   << "TRIGGER:+P2W"
                                   << "Pop-up 2 weeks after the start";
  // An action that the other rows do not name is shown by its own name.
  QTest::newRow("other action") << "PROCEDURE"
                                << "TRIGGER:-PT5M"
                                << "PROCEDURE 5 minutes";
  // X-TRIGGER is not TRIGGER, and -QT5M does not read as a duration; both give without a time.
  QTest::newRow("no trigger") << "DISPLAY"
                              << "X-TRIGGER:-PT5M"
                              << "Pop-up without a time";
  QTest::newRow("unreadable trigger") << "DISPLAY"
                                      << "TRIGGER:-QT5M"
                                      << "Pop-up without a time";
}

void TextTest::ReminderLinesShowTheTriggerExactly() {
  QFETCH(QString, action);
  QFETCH(QString, trigger);
  QFETCH(QString, line);
  CalDAV::TCDEvent event(nullptr);
  event.Parse(EventText(
      "r", "Plan", "20240305T100000", "20240305T110000",
      {"BEGIN:VALARM", "ACTION:" + action.toStdString(), trigger.toStdString(), "END:VALARM"}));
  // GetReminder(0) is the one VALARM given in the event text.
  QCOMPARE(ReminderLine(event.GetReminder(0)), line);
}

void TextTest::FilterLooksAtSummaryLocationAndDescription_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<bool>("matches");
  // All rows test one event. Case is ignored, and a filter of blanks matches everything.
  QTest::newRow("empty") << "" << true;
  QTest::newRow("blanks") << "  " << true;
  QTest::newRow("summary, other case") << "DENTIST" << true;
  QTest::newRow("location") << QString::fromUtf8("köln") << true;
  QTest::newRow("description") << "x-ray" << true;
  // Every word must be found somewhere, but words may sit in different fields; one word found
  // nowhere makes the whole filter fail.
  QTest::newRow("words in different fields") << "dentist  x-ray" << true;
  QTest::newRow("one word missing") << "dentist lunch" << false;
  QTest::newRow("nowhere") << "lunch" << false;
}

void TextTest::FilterLooksAtSummaryLocationAndDescription() {
  QFETCH(QString, filter);
  QFETCH(bool, matches);
  CalDAV::TCDCalendar calendar;
  CalDAV::TCDEvent event(&calendar);
  event.Parse(EventText("e", "Dentist", "20240305T100000", "20240305T110000",
                        {"LOCATION:K\xC3\xB6ln", "DESCRIPTION:Bring the X-ray"}));
  QCOMPARE(MatchesFilter(event, filter), matches);
}

void TextTest::PickerPartsMakeOneValue() {
  // 2024 is a leap year, so 29 Feb exists; 23:59:58 checks that seconds survive at the very end of
  // a day.
  const CalDAV::TDateTime value = At(2024, 2, 29, 23, 59, 58);
  QCOMPARE(DateOf(value), QDate(2024, 2, 29));
  QCOMPARE(TimeOf(value), QTime(23, 59, 58));
  // Joining the split date and time gives back exactly the same value, with no rounding.
  QCOMPARE(ToDateTime(DateOf(value), TimeOf(value)), value);
  QWidget parent;
  QDateEdit* date = NewDatePicker(&parent, "Date");
  QTimeEdit* time = NewTimePicker(&parent, "Time");
  QVERIFY(date->calendarPopup());
  // 1 January 1901 is the earliest date the picker offers.
  QCOMPARE(date->minimumDate(), QDate(1901, 1, 1));
  // The time picker shows seconds, so a value such as 8:30:15 can be picked and seen whole.
  QVERIFY(time->displayFormat().contains(QStringLiteral("ss")));
  // Only the date of one and the time of the other count.
  date->setDate(QDate(2024, 7, 1));
  time->setTime(QTime(8, 30, 15));
  QCOMPARE(PickedDateTime(date, time), At(2024, 7, 1, 8, 30, 15));
}

QTEST_MAIN(TextTest)
#include "TextTest.moc"
