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
  void DateTimeTextLeavesOutMidnight();
  void ListLines();
  void PickerPartsMakeOneValue();
};

void TextTest::LineBreaksComeBackWhereTheUserDidNotEdit_data() {
  QTest::addColumn<QString>("original");
  QTest::addColumn<QString>("edited");  // '\n' for each break of the control
  QTest::addColumn<QString>("expected");
  QTest::newRow("unchanged mixed breaks") << "a\r\nb\nc\rd"
                                          << "a\nb\nc\nd"
                                          << "a\r\nb\nc\rd";
  QTest::newRow("text added at the end") << "a\nb"
                                         << "a\nb\nc"
                                         << "a\nb\r\nc";
  QTest::newRow("text added at the start") << "a\rb"
                                           << "x\na\nb"
                                           << "x\r\na\rb";
  QTest::newRow("middle line edited") << "a\nb\nc"
                                      << "a\nB\nc"
                                      << "a\nB\nc";
  QTest::newRow("break typed in the middle") << "ab\ncd"
                                             << "a\nb\ncd"
                                             << "a\r\nb\ncd";
  QTest::newRow("break removed") << "a\r\nb\nc"
                                 << "ab\nc"
                                 << "ab\nc";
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
  const QChar separator = QChar::ParagraphSeparator;
  const TShownLines lines = ShowLineBreaks(ToWide(original), separator);
  const QString control = QString(edited).replace(QLatin1Char('\n'), separator);
  QCOMPARE(
      ToQString(RestoreLineBreaks(lines, lines.Text, control, separator, QChar::LineSeparator)),
      expected);
}

void TextTest::MemoHandsBackUnchangedTextExactly_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("CR LF breaks") << "one\r\ntwo\r\n";
  QTest::newRow("lone LF and CR") << "one\ntwo\rthree";
  QTest::newRow("no-break space and tab") << QString::fromUtf8("a\u00a0b\tc");
  QTest::newRow("emoji") << QString::fromUtf8("party \U0001F389 time");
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
  QCOMPARE(ToQString(memo.Wide()), QStringLiteral("first\nsecond\r\nthird\r\nfourth"));
}

void TextTest::EditBoxHandsBackUnchangedTextExactly() {
  QWidget parent;
  TWideEdit edit(&parent);
  // A lone surrogate and a line break, which a line edit would not keep as typed.
  const std::u16string text = u"x\U0001F600\xD800y\r\nz" + std::u16string(40000, u'a');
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
  QTest::newRow("above the maximum") << "1200" << 999;
  QTest::newRow("far above") << "99999999999999999999" << 999;
  QTest::newRow("negative") << "-3" << 0;
  QTest::newRow("plus sign") << "+7" << 7;
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("lone sign") << "-" << 0;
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
  QTest::newRow("American") << QLocale(QLocale::English, QLocale::UnitedStates) << "h:mm:ss AP";
  QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "HH:mm:ss";
}

void TextTest::TimeFormatLeavesOutTheZone() {
  QFETCH(QLocale, locale);
  QFETCH(QString, expected);
  QVERIFY(locale.timeFormat(QLocale::LongFormat).contains(QLatin1Char('t')));
  QCOMPARE(LongTimeFormat(locale), expected);
}

void TextTest::DateTimeTextLeavesOutMidnight() {
  QCOMPARE(DateTimeText(At(2024, 3, 5, 10, 0)), QStringLiteral("05/03/2024 10:00:00"));
  QCOMPARE(DateTimeText(At(2024, 3, 5, 0, 0)), QStringLiteral("05/03/2024"));
  QCOMPARE(DateTimeText(At(2024, 3, 5, 0, 0, 1)), QStringLiteral("05/03/2024 00:00:01"));
}

void TextTest::ListLines() {
  CalDAV::TCDCalendar calendar;
  CalDAV::TCDEvent event(&calendar);
  event.Parse(EventText("e1", "Stand-up %1", "20240305T100000", "20240305T113000"));
  QCOMPARE(EventLine(event),
           QStringLiteral("05/03/2024 10:00:00 - 05/03/2024 11:30:00  Stand-up %1"));
  CalDAV::TCDReminder reminder;
  reminder.Method = 1;
  reminder.Count = 2;
  reminder.Period = 2;
  QCOMPARE(ReminderLine(reminder), QStringLiteral("Email 2 days"));
}

void TextTest::PickerPartsMakeOneValue() {
  const CalDAV::TDateTime value = At(2024, 2, 29, 23, 59, 58);
  QCOMPARE(DateOf(value), QDate(2024, 2, 29));
  QCOMPARE(TimeOf(value), QTime(23, 59, 58));
  QCOMPARE(ToDateTime(DateOf(value), TimeOf(value)), value);
  QWidget parent;
  QDateEdit* date = NewDatePicker(&parent, "Date");
  QTimeEdit* time = NewTimePicker(&parent, "Time");
  QVERIFY(date->calendarPopup());
  QCOMPARE(date->minimumDate(), QDate(1901, 1, 1));
  QVERIFY(time->displayFormat().contains(QStringLiteral("ss")));
  // Only the date of one and the time of the other count.
  date->setDate(QDate(2024, 7, 1));
  time->setTime(QTime(8, 30, 15));
  QCOMPARE(PickedDateTime(date, time), At(2024, 7, 1, 8, 30, 15));
}

QTEST_MAIN(TextTest)
#include "TextTest.moc"
