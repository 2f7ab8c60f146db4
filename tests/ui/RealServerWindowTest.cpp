// The whole round a user makes, against Radicale and Xandikos: connect, add an
// event with a reminder, edit it while another client changes it too, add and
// complete a task, delete both, with a Refresh after each step showing what
// the server now holds.
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <map>

#include "ServerProcess.h"
#include "UiTestKit.h"

class RealServerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  // Destroys both servers once every row has run.
  void cleanupTestCase() { FServers.clear(); }
  void UserRound_data();
  void UserRound();

 private:
  // Keyed by the row names of UserRound_data, so both rows share the servers started once in
  // initTestCase.
  std::map<QString, std::unique_ptr<TCalDAVServer>> FServers;
};

void RealServerWindowTest::initTestCase() {
  UseFixedZoneAndLocale();
  FServers["Radicale"] = std::make_unique<TRadicale>();
  FServers["Xandikos"] = std::make_unique<TXandikos>();
}

void RealServerWindowTest::UserRound_data() {
  QTest::addColumn<QString>("server");
  QTest::newRow("Radicale") << "Radicale";
  QTest::newRow("Xandikos") << "Xandikos";
}

void RealServerWindowTest::UserRound() {
  QFETCH(QString, server);
  // at() throws when a row names a server that initTestCase did not start.
  TCalDAVServer& calDAV = *FServers.at(server);
  TProgram program;
  QWidget& main = program.MainForm;
  const auto button = [&](const char* name) { return Find<QPushButton>(main, name); };
  auto* events = Find<QListWidget>(main, "EventsLB");
  auto* tasks = Find<QListWidget>(main, "TasksLB");
  // Connect or Refresh; the failures reported so far.
  const auto refresh = [&] {
    // The same button both connects and refreshes.
    button("ConnectBtn")->click();
    // An empty result means no failure has been recorded, which is what each comparison with
    // QString() demands.
    return program.Report.Failures.join('\n');
  };

  // The lists are expected empty right after the first connect.
  Find<QLineEdit>(main, "ServerEd")->setText(QString::fromStdString(calDAV.NewCalendar()));
  Find<QLineEdit>(main, "UserNameEd")->setText(QString::fromStdString(calDAV.UserName()));
  Find<QLineEdit>(main, "PasswordEd")->setText(QString::fromStdString(calDAV.Password()));
  QCOMPARE(refresh(), QString());
  QCOMPARE(events->count(), 0);
  QCOMPARE(tasks->count(), 0);

  // The emoji lies outside the BMP, so a surrogate pair has to survive the round trip to the
  // server and back.
  const QString party = QString::fromUtf8("Zoë's party \U0001F389");
  // The reminder's answer is made inside the event dialog's, so it is in place when RemAddBtn
  // opens ReminderForm.
  TModalAnswer addEvent("EditEventForm", [&](QWidget& dialog) {
    Find<QLineEdit>(dialog, "WhatEd")->setText(party);
    TModalAnswer reminder("ReminderForm", [](QWidget& remDialog) {
      Find<QComboBox>(remDialog, "MethodCB")->setCurrentIndex(1);
      // Neither server names a mailto: address for the user: it is typed.
      Find<QLineEdit>(remDialog, "AddressEd")->setText(QStringLiteral("anna@example.com"));
      Find<QSpinBox>(remDialog, "NumberEd")->setValue(2);
      Find<QComboBox>(remDialog, "PeriodCB")->setCurrentIndex(2);
      ClickIn(remDialog, "OKBtn");
    });
    ClickIn(dialog, "RemAddBtn");
    ClickIn(dialog, "OKBtn");
  });
  button("EventAddBtn")->click();
  QVERIFY(addEvent.Answered());
  QCOMPARE(refresh(), QString());
  QCOMPARE(events->count(), 1);
  QVERIFY(events->item(0)->text().endsWith(QStringLiteral("  ") + party));
  // These checks are read back after the refresh: combo index 1 comes back as Method 1, spin value
  // 2 as Count 2, and combo index 2 as Period 2.
  QCOMPARE(Calendar->GetEvent(0)->ReminderCount(), 1);
  QCOMPARE(Calendar->GetEvent(0)->GetReminder(0).Method, 1);
  QCOMPARE(Calendar->GetEvent(0)->GetReminder(0).Count, 2);
  QCOMPARE(Calendar->GetEvent(0)->GetReminder(0).Period, 2);

  // Another client changes the description meanwhile; the edit of the location
  // here merges with it.
  {
    // A separate calendar object writes to the server directly, not through the window. Its save
    // lands before the window's edit.
    CalDAV::TCDCalendar other;
    other.SetURL(Calendar->URL());
    other.SetUserName(calDAV.UserName());
    other.SetPassword(calDAV.Password());
    other.LoadEvents();
    other.GetEvent(0)->SetDescription(u"Bring cake");
    other.GetEvent(0)->Save();
  }
  // Selects the row that EventEditBtn edits.
  events->setCurrentRow(0);
  TModalAnswer editEvent("EditEventForm", [&](QWidget& dialog) {
    Find<QLineEdit>(dialog, "LocationEd")->setText(QStringLiteral("Garden"));
    ClickIn(dialog, "OKBtn");
  });
  button("EventEditBtn")->click();
  QVERIFY(editEvent.Answered());

  TModalAnswer addTask("EditTaskForm", [](QWidget& dialog) {
    Find<QLineEdit>(dialog, "WhatEd")->setText(QStringLiteral("Buy cake"));
    ClickIn(dialog, "OKBtn");
  });
  button("TaskAddBtn")->click();
  QVERIFY(addTask.Answered());
  tasks->setCurrentRow(0);
  TModalAnswer completeTask("EditTaskForm", [](QWidget& dialog) {
    Find<QCheckBox>(dialog, "ComplCB")->click();
    ClickIn(dialog, "OKBtn");
  });
  button("TaskEditBtn")->click();
  QVERIFY(completeTask.Answered());
  QCOMPARE(refresh(), QString());
  // The location from the window and the description from the other client are both present, and
  // the summary is unchanged.
  QVERIFY(Calendar->GetEvent(0)->FLocation == u"Garden");
  QVERIFY(Calendar->GetEvent(0)->FDescription == u"Bring cake");
  QVERIFY(Calendar->GetEvent(0)->FSummary == party.toStdU16String());
  QCOMPARE(Calendar->GetEvent(0)->ReminderCount(), 1);
  QCOMPARE(Lines(tasks), QStringList({"Buy cake"}));
  QVERIFY(Calendar->GetTask(0)->FCompleted);

  // The same deletion steps are run for the event and for the task.
  for (const auto& [list, deleteButton] :
       {std::pair(events, "EventDeleteBtn"), std::pair(tasks, "TaskDeleteBtn")}) {
    list->setCurrentRow(0);
    // Enter keeps the item: deleting takes the Delete button itself.
    TModalAnswer confirmed("DeleteQuestion", [](QWidget& box) {
      // Treats the dialog as a QMessageBox and presses the button labelled Delete.
      for (QAbstractButton* b : static_cast<QMessageBox&>(box).buttons())
        if (b->text() == QStringLiteral("Delete")) b->click();
    });
    button(deleteButton)->click();
    QVERIFY(confirmed.Answered());
  }
  // Both lists are empty only if both deletions reached the server.
  QCOMPARE(refresh(), QString());
  QCOMPARE(events->count(), 0);
  QCOMPARE(tasks->count(), 0);
}

QTEST_MAIN(RealServerWindowTest)
#include "RealServerWindowTest.moc"
