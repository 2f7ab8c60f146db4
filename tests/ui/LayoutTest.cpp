// The four windows as drawn: every control with its object name, kind, caption,
// place, enabled state and place in the tab order, and the roles of the buttons.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include "Keyring.h"
#include "ModalDialog.h"
#include "UiTestKit.h"

namespace {

struct TControl {
  const char* Name;
  const char* Kind;  // class name of the Qt control it is or derives from
  const char* Caption;
  QRect Place;
  bool Enabled = true;
};

using TControls = std::vector<TControl>;

QString CaptionOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  return {};
}

// The controls of `expected` in the order the focus chain of the window visits
// them, starting at the first; controls that take no focus by Tab are left out.
QStringList TabOrder(QWidget& window, const QStringList& expected) {
  QStringList order;
  QWidget* const first = Find<QWidget>(window, expected.first().toLatin1().constData());
  QWidget* control = first;
  for (int step = 0; control && step < 1000; ++step) {
    const QString name = control->objectName();
    if (expected.contains(name) && !order.contains(name) && (control->focusPolicy() & Qt::TabFocus))
      order << name;
    control = control->nextInFocusChain();
    if (control == first) break;
  }
  return order;
}

void CheckControls(QWidget& window, const TControls& controls) {
  for (const TControl& expected : controls) {
    QWidget* control = Find<QWidget>(window, expected.Name);
    QVERIFY2(control, expected.Name);
    QVERIFY2(control->inherits(expected.Kind), expected.Name);
    QCOMPARE(CaptionOf(control), QString::fromUtf8(expected.Caption));
    if (qobject_cast<QLabel*>(control)) {
      // A label may grow to the left to show its text in the desktop's font.
      QCOMPARE(control->geometry().right(), expected.Place.right());
      QCOMPARE(control->y(), expected.Place.y());
      QCOMPARE(control->height(), expected.Place.height());
      QVERIFY2(control->width() >= expected.Place.width(), expected.Name);
      QVERIFY2(control->width() >= control->sizeHint().width(), expected.Name);
    } else if (qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control)) {
      // Controls side by side may split their row differently (see CheckRow).
      QCOMPARE(control->y(), expected.Place.y());
      QCOMPARE(control->height(), expected.Place.height());
    } else {
      QCOMPARE(control->geometry(), expected.Place);
    }
    QVERIFY2(control->isEnabled() == expected.Enabled, expected.Name);
  }
}

// Controls side by side cover the joint place drawn for them, in their order,
// and each shows its whole text.
void CheckRow(QWidget& window, const std::vector<const char*>& names, const QRect& joint) {
  QRect covered;
  int right = joint.left() - 1;
  for (const char* name : names) {
    auto* control = Find<QWidget>(window, name);
    QVERIFY2(control->x() > right, name);
    QVERIFY2(control->width() >= control->sizeHint().width(), name);
    right = control->geometry().right();
    covered = covered.united(control->geometry());
  }
  QCOMPARE(covered, joint);
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void MainWindow();
  void EventEditor();
  void TaskEditor();
  void ReminderEditor();
  void DialogButtonsGiveTheirResults_data();
  void DialogButtonsGiveTheirResults();
  void ListBoxesKeepToTheirGroupBoxes();
};

void LayoutTest::MainWindow() {
  TProgram program;
  QWidget& window = program.MainForm;
  QCOMPARE(window.objectName(), QStringLiteral("MainForm"));
  QCOMPARE(window.windowTitle(), QStringLiteral("CalDAV calendar demo"));
  CheckControls(window, {
                            {"Label4", "QLabel", "Server:", {15, 11, 36, 13}},
                            {"Label1", "QLabel", "User:", {25, 40, 26, 13}},
                            {"UserNameEd", "QLineEdit", "", {57, 36, 129, 21}},
                            {"Label2", "QLabel", "Password:", {198, 40, 50, 13}},
                            {"PasswordEd", "QLineEdit", "", {254, 36, 129, 21}},
                            {"ConnectBtn", "QPushButton", "Connect", {390, 36, 75, 21}},
                            {"GroupBox2", "QGroupBox", "Events", {8, 62, 465, 171}},
                            {"EventsLB", "QListWidget", "", {8, 16, 367, 147}},
                            {"EventAddBtn", "QPushButton", "Add...", {382, 16, 75, 21}, false},
                            {"EventEditBtn", "QPushButton", "Edit...", {382, 48, 75, 21}, false},
                            {"EventDeleteBtn", "QPushButton", "Delete", {382, 80, 75, 21}, false},
                            {"GroupBox1", "QGroupBox", "Tasks", {8, 241, 465, 171}},
                            {"TasksLB", "QListWidget", "", {8, 16, 367, 147}},
                            {"TaskAddBtn", "QPushButton", "Add...", {382, 16, 75, 21}, false},
                            {"TaskEditBtn", "QPushButton", "Edit...", {382, 48, 75, 21}, false},
                            {"TaskDeleteBtn", "QPushButton", "Delete", {382, 80, 75, 21}, false},
                        });
  // The check box takes what its text needs from the Server field.
  CheckRow(window, {"ServerEd", "RememberPasswordCB"}, {57, 7, 409, 21});
  QVERIFY(Find<QLineEdit>(window, "ServerEd")->width() >= 250);
  auto* remember = Find<QCheckBox>(window, "RememberPasswordCB");
  QCOMPARE(remember->text(), QStringLiteral("Remember password"));
  QCOMPARE(remember->isEnabled(), Keyring::Available());
  QCOMPARE(Find<QLineEdit>(window, "PasswordEd")->echoMode(), QLineEdit::Password);
  QVERIFY(Find<QPushButton>(window, "ConnectBtn")->isDefault());
  QCOMPARE(Find<QLabel>(window, "Label4")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  const QStringList order{"ServerEd",       "UserNameEd", "PasswordEd",  "RememberPasswordCB",
                          "ConnectBtn",     "EventsLB",   "EventAddBtn", "EventEditBtn",
                          "EventDeleteBtn", "TasksLB",    "TaskAddBtn",  "TaskEditBtn",
                          "TaskDeleteBtn"};
  QCOMPARE(TabOrder(window, order), order);
}

void LayoutTest::EventEditor() {
  TProgram program;
  QWidget& window = program.EditEventForm;
  QCOMPARE(window.objectName(), QStringLiteral("EditEventForm"));
  QCOMPARE(window.windowTitle(), QStringLiteral("Edit event"));
  QCOMPARE(window.size(), QSize(450, 373));
  CheckControls(window, {
                            {"Label1", "QLabel", "What:", {16, 20, 30, 13}},
                            {"Label2", "QLabel", "When:", {16, 52, 32, 13}},
                            {"Label3", "QLabel", "to", {256, 52, 10, 13}},
                            {"Label4", "QLabel", "Where:", {16, 108, 36, 13}},
                            {"Label5", "QLabel", "Description:", {16, 140, 57, 13}},
                            {"WhatEd", "QLineEdit", "", {80, 16, 353, 21}},
                            {"StartDateDTP", "QDateEdit", "", {80, 48, 81, 21}},
                            {"StartTimeDTP", "QTimeEdit", "", {162, 48, 81, 21}},
                            {"EndDateDTP", "QDateEdit", "", {272, 48, 81, 21}},
                            {"EndTimeDTP", "QTimeEdit", "", {354, 48, 81, 21}},
                            {"AllDayCB", "QCheckBox", "AllDay", {84, 72, 97, 17}},
                            {"RecurrenceLbl", "QLabel", "", {190, 74, 245, 13}},
                            {"LocationEd", "QLineEdit", "", {80, 104, 353, 21}},
                            {"DescriptMem", "QPlainTextEdit", "", {80, 136, 353, 73}},
                            {"GroupBox1", "QGroupBox", "Reminders", {16, 215, 417, 113}},
                            {"RemindersLB", "QListWidget", "", {8, 16, 313, 89}},
                            {"RemAddBtn", "QPushButton", "Add...", {328, 16, 75, 21}},
                            {"RemEditBtn", "QPushButton", "Edit...", {328, 48, 75, 21}, false},
                            {"RemDeleteBtn", "QPushButton", "Delete", {328, 80, 75, 21}, false},
                            {"OKBtn", "QPushButton", "OK", {96, 343, 75, 21}},
                            {"CancelBtn", "QPushButton", "Cancel", {280, 343, 75, 21}},
                        });
  QVERIFY(Find<QPushButton>(window, "OKBtn")->isDefault());
  CheckRow(window, {"StartDateDTP", "StartTimeDTP"}, {80, 48, 163, 21});
  CheckRow(window, {"EndDateDTP", "EndTimeDTP"}, {272, 48, 163, 21});
  const QStringList order{"WhatEd",     "StartDateDTP", "StartTimeDTP", "EndDateDTP",  "EndTimeDTP",
                          "AllDayCB",   "LocationEd",   "DescriptMem",  "RemindersLB", "RemAddBtn",
                          "RemEditBtn", "RemDeleteBtn", "OKBtn",        "CancelBtn"};
  QCOMPARE(TabOrder(window, order), order);
}

void LayoutTest::TaskEditor() {
  TProgram program;
  QWidget& window = program.EditTaskForm;
  QCOMPARE(window.objectName(), QStringLiteral("EditTaskForm"));
  QCOMPARE(window.windowTitle(), QStringLiteral("Edit Task"));
  QCOMPARE(window.size(), QSize(450, 264));
  CheckControls(window, {
                            {"Label1", "QLabel", "What:", {16, 20, 30, 13}},
                            {"Label4", "QLabel", "Where:", {16, 124, 36, 13}},
                            {"Label5", "QLabel", "Description:", {16, 156, 57, 13}},
                            {"WhatEd", "QLineEdit", "", {80, 16, 353, 21}},
                            {"StartDateDTP", "QDateEdit", "", {96, 41, 81, 21}},
                            {"StartTimeDTP", "QTimeEdit", "", {178, 41, 81, 21}},
                            {"DueDateDTP", "QDateEdit", "", {96, 65, 81, 21}},
                            {"DueTimeDTP", "QTimeEdit", "", {178, 65, 81, 21}},
                            {"LocationEd", "QLineEdit", "", {80, 120, 353, 21}},
                            {"DescriptMem", "QPlainTextEdit", "", {80, 152, 353, 73}},
                            {"OKBtn", "QPushButton", "OK", {96, 234, 75, 21}},
                            {"CancelBtn", "QPushButton", "Cancel", {280, 234, 75, 21}},
                            {"StartCB", "QCheckBox", "Start:", {16, 44, 53, 17}},
                            {"DueCB", "QCheckBox", "Due:", {16, 68, 53, 17}},
                            {"ComplCB", "QCheckBox", "Completed", {16, 92, 75, 17}},
                        });
  CheckRow(window, {"StartDateDTP", "StartTimeDTP"}, {96, 41, 163, 21});
  CheckRow(window, {"DueDateDTP", "DueTimeDTP"}, {96, 65, 163, 21});
  const QStringList order{"WhatEd",     "StartDateDTP", "StartTimeDTP", "DueDateDTP",
                          "DueTimeDTP", "LocationEd",   "DescriptMem",  "OKBtn",
                          "CancelBtn",  "StartCB",      "DueCB",        "ComplCB"};
  QCOMPARE(TabOrder(window, order), order);
}

void LayoutTest::ReminderEditor() {
  TProgram program;
  QWidget& window = program.ReminderForm;
  QCOMPARE(window.objectName(), QStringLiteral("ReminderForm"));
  QCOMPARE(window.windowTitle(), QStringLiteral("Edit reminder"));
  QCOMPARE(window.size(), QSize(234, 82));
  CheckControls(window, {
                            {"MethodCB", "QComboBox", "", {16, 16, 65, 21}},
                            {"PeriodCB", "QComboBox", "", {152, 16, 65, 21}},
                            {"OKBtn", "QPushButton", "OK", {24, 54, 75, 21}},
                            {"CancelBtn", "QPushButton", "Cancel", {136, 54, 75, 21}},
                            {"NumberEd", "QSpinBox", "", {88, 16, 59, 22}},
                        });
  CheckRow(window, {"MethodCB", "NumberEd", "PeriodCB"}, {16, 16, 201, 22});
  auto* method = Find<QComboBox>(window, "MethodCB");
  auto* period = Find<QComboBox>(window, "PeriodCB");
  auto* number = Find<QSpinBox>(window, "NumberEd");
  QVERIFY(!method->isEditable() && !period->isEditable());
  QCOMPARE(method->currentIndex(), 0);
  QCOMPARE(period->currentIndex(), 0);
  QCOMPARE(method->count(), 2);
  QCOMPARE(method->itemText(1), QStringLiteral("Email"));
  QCOMPARE(period->count(), 4);
  QCOMPARE(period->itemText(3), QStringLiteral("weeks"));
  QCOMPARE(number->value(), 5);
  QCOMPARE(number->minimum(), 0);
  QCOMPARE(number->maximum(), 999);
  const QStringList order{"MethodCB", "PeriodCB", "OKBtn", "CancelBtn", "NumberEd"};
  QCOMPARE(TabOrder(window, order), order);
}

void LayoutTest::DialogButtonsGiveTheirResults_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("result");
  QTest::newRow("OK button") << "OKBtn" << mrOk;
  QTest::newRow("Cancel button") << "CancelBtn" << mrCancel;
  QTest::newRow("Enter") << "Enter" << mrOk;
  QTest::newRow("Esc") << "Esc" << mrCancel;
  QTest::newRow("close box") << "close" << mrCancel;
}

void LayoutTest::DialogButtonsGiveTheirResults() {
  QFETCH(QString, how);
  QFETCH(int, result);
  TProgram program;
  TModalAnswer answer("ReminderForm", [how](QWidget& dialog) {
    if (how == QLatin1String("Enter"))
      QTest::keyClick(Find<QComboBox>(dialog, "PeriodCB"), Qt::Key_Return);
    else if (how == QLatin1String("Esc"))
      QTest::keyClick(Find<QComboBox>(dialog, "PeriodCB"), Qt::Key_Escape);
    else if (how == QLatin1String("close"))
      dialog.close();
    else
      ClickIn(dialog, how.toLatin1().constData());
  });
  QCOMPARE(program.ReminderForm.exec(), result);
  QVERIFY(answer.Answered());
}

void LayoutTest::ListBoxesKeepToTheirGroupBoxes() {
  TProgram program;
  program.MainForm.show();
  program.MainForm.resize(700, 600);
  QCOMPARE(Find<QGroupBox>(program.MainForm, "GroupBox2")->geometry(), QRect(8, 62, 465, 171));
  QCOMPARE(Find<QListWidget>(program.MainForm, "EventsLB")->geometry(), QRect(8, 16, 367, 147));
}

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
