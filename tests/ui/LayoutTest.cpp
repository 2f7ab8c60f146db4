// The four windows as laid out: every control with its object name, kind,
// caption, enabled state and place in the tab order, the roles of the buttons,
// and, at the desktop's font and a larger one, at the smallest size and a large
// one, nothing clipped or overlapping and the lists growing with the window.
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

#include <optional>

#include "Keyring.h"
#include "ModalDialog.h"
#include "UiTestKit.h"

namespace {

// One expected control: it is looked up by object name, must inherit Kind, must show Caption as
// CaptionOf reads it, and must match Enabled, which defaults to true so only controls that start
// disabled set it.
struct TControl {
  const char* Name;
  const char* Kind;  // class name of the Qt control it is or derives from
  const char* Caption;
  bool Enabled = true;
};

using TControls = std::vector<TControl>;

// Besides CheckControls, this table feeds CheckLaidOut, so every control in it must also be
// visible and unclipped at both window sizes; RememberPasswordCB and StatusLbl are not listed and
// are checked in MainWindow alone.
const TControls kMainControls{
    {"Label4", "QLabel", "Server:"},
    {"ServerEd", "QLineEdit", ""},
    {"Label1", "QLabel", "User:"},
    {"UserNameEd", "QLineEdit", ""},
    {"Label2", "QLabel", "Password:"},
    {"PasswordEd", "QLineEdit", ""},
    {"ConnectBtn", "QPushButton", "Connect"},
    {"GroupBox2", "QGroupBox", "Events"},
    {"EventFilterEd", "QLineEdit", ""},
    {"EventsLB", "QListWidget", ""},
    {"EventAddBtn", "QPushButton", "Add...", false},
    {"EventEditBtn", "QPushButton", "Edit...", false},
    {"EventDeleteBtn", "QPushButton", "Delete", false},
    {"GroupBox1", "QGroupBox", "Tasks"},
    {"TaskFilterEd", "QLineEdit", ""},
    {"TasksLB", "QListWidget", ""},
    {"TaskAddBtn", "QPushButton", "Add...", false},
    {"TaskEditBtn", "QPushButton", "Edit...", false},
    {"TaskDeleteBtn", "QPushButton", "Delete", false},
};

// Only RemAddBtn of the reminder buttons starts enabled; edit and delete start disabled.
const TControls kEventEditorControls{
    {"Label1", "QLabel", "What:"},
    {"Label2", "QLabel", "When:"},
    {"Label3", "QLabel", "to"},
    {"Label4", "QLabel", "Where:"},
    {"Label5", "QLabel", "Description:"},
    {"WhatEd", "QLineEdit", ""},
    {"StartDateDTP", "QDateEdit", ""},
    {"StartTimeDTP", "QTimeEdit", ""},
    {"EndDateDTP", "QDateEdit", ""},
    {"EndTimeDTP", "QTimeEdit", ""},
    {"AllDayCB", "QCheckBox", "AllDay"},
    {"LocationEd", "QLineEdit", ""},
    {"DescriptMem", "QPlainTextEdit", ""},
    {"GroupBox1", "QGroupBox", "Reminders"},
    {"RemindersLB", "QListWidget", ""},
    {"RemAddBtn", "QPushButton", "Add..."},
    {"RemEditBtn", "QPushButton", "Edit...", false},
    {"RemDeleteBtn", "QPushButton", "Delete", false},
    {"OKBtn", "QPushButton", "OK"},
    {"CancelBtn", "QPushButton", "Cancel"},
};

const TControls kTaskEditorControls{
    {"Label1", "QLabel", "What:"},         {"Label4", "QLabel", "Where:"},
    {"Label5", "QLabel", "Description:"},  {"WhatEd", "QLineEdit", ""},
    {"StartDateDTP", "QDateEdit", ""},     {"StartTimeDTP", "QTimeEdit", ""},
    {"DueDateDTP", "QDateEdit", ""},       {"DueTimeDTP", "QTimeEdit", ""},
    {"LocationEd", "QLineEdit", ""},       {"DescriptMem", "QPlainTextEdit", ""},
    {"OKBtn", "QPushButton", "OK"},        {"CancelBtn", "QPushButton", "Cancel"},
    {"StartCB", "QCheckBox", "Start:"},    {"DueCB", "QCheckBox", "Due:"},
    {"ComplCB", "QCheckBox", "Completed"},
};

// AddressEd is listed, and CheckShown requires each listed control to be visible, so the layout
// check first picks the e-mail method that shows it.
const TControls kReminderEditorControls{
    {"MethodCB", "QComboBox", ""},          {"PeriodCB", "QComboBox", ""},
    {"RelationCB", "QComboBox", ""},        {"AddressEd", "QLineEdit", ""},
    {"AddressLbl", "QLabel", "To:"},        {"OKBtn", "QPushButton", "OK"},
    {"CancelBtn", "QPushButton", "Cancel"}, {"NumberEd", "QSpinBox", ""},
};

// QLabel text, then any QAbstractButton (push buttons and check boxes), then a group box title;
// every other control yields an empty string, which is why edit fields carry "" as their caption.
QString CaptionOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  return {};
}

// The controls of `expected` in the order the focus chain of the window visits
// them, starting at the first; controls that take no focus by Tab are left out.
QStringList TabOrder(QWidget& window, const QStringList& expected) {
  // Names are collected in the order met, so comparing the result with `expected` catches both a
  // control left out and one visited out of place.
  QStringList order;
  // `expected` must hold at least one name, since the walk starts at its first control.
  QWidget* const first = Find<QWidget>(window, expected.first().toLatin1().constData());
  QWidget* control = first;
  // The 1000-step cap ends the walk if the chain never comes back to `first`.
  for (int step = 0; control && step < 1000; ++step) {
    const QString name = control->objectName();
    // Hidden controls stay in the focus chain and are kept here, because only the focus policy is
    // tested; a control without Qt::TabFocus is dropped, so listing one makes the comparison fail.
    if (expected.contains(name) && !order.contains(name) && (control->focusPolicy() & Qt::TabFocus))
      order << name;
    control = control->nextInFocusChain();
    if (control == first) break;
  }
  return order;
}

// A failing QVERIFY2 or QCOMPARE returns from this helper only; the calling slot goes on, already
// marked failed.
void CheckControls(QWidget& window, const TControls& controls) {
  for (const TControl& expected : controls) {
    QWidget* control = Find<QWidget>(window, expected.Name);
    // The null check comes before any use, so a missing control fails with its name instead of
    // crashing on the next line.
    QVERIFY2(control, expected.Name);
    QVERIFY2(control->inherits(expected.Kind), expected.Name);
    QCOMPARE(CaptionOf(control), QString::fromUtf8(expected.Caption));
    QVERIFY2(control->isEnabled() == expected.Enabled, expected.Name);
  }
}

// A control shows all of itself: it lies inside its parent, is at least as
// large as it needs to be, and a caption is not cut.
void CheckShown(QWidget& window, const TControl& expected) {
  QWidget* control = Find<QWidget>(window, expected.Name);
  // The failure message carries the name and geometry, for example "OKBtn at 10,200 size 75x23".
  const QByteArray where = QByteArray(expected.Name) + " at " + QByteArray::number(control->x()) +
                           "," + QByteArray::number(control->y()) + " size " +
                           QByteArray::number(control->width()) + "x" +
                           QByteArray::number(control->height());
  QVERIFY2(control->isVisible(), where);
  // Both rectangles are in the parent's coordinates, so this holds only when the control lies
  // wholly inside its parent.
  QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), where);
  // Per dimension, the larger of the control's minimum size hint and any minimum size set on it.
  const QSize least = control->minimumSizeHint().expandedTo(control->minimumSize());
  QVERIFY2(control->width() >= least.width() && control->height() >= least.height(), where);
  // Captioned controls other than group boxes must reach their full size-hint width, so the
  // caption is not cut; group boxes are held only to the minimum checked above.
  if (!CaptionOf(control).isEmpty() && !qobject_cast<QGroupBox*>(control))
    QVERIFY2(control->width() >= control->sizeHint().width(), where);
}

// No two controls inside the same parent cover each other.
void CheckApart(QWidget& window, const TControls& controls) {
  // Each unordered pair is checked once: the 19 main-window controls give 19·18/2 = 171 pairs.
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = Find<QWidget>(window, controls[i].Name);
      QWidget* b = Find<QWidget>(window, controls[j].Name);
      // Controls with different parents have geometries in different coordinate systems, so only
      // siblings are compared.
      if (a->parentWidget() != b->parentWidget()) continue;
      QVERIFY2(!a->geometry().intersects(b->geometry()),
               QByteArray(controls[i].Name) + " overlaps " + controls[j].Name);
    }
}

void CheckLaidOut(QWidget& window, const TControls& controls) {
  for (const TControl& control : controls) CheckShown(window, control);
  CheckApart(window, controls);
}

// The sizes of the named controls at the window's smallest size and at one
// much larger; every one of them is laid out properly at both.
std::pair<std::vector<QSize>, std::vector<QSize>> SizesSmallAndLarge(
    QWidget& window, const TControls& controls, const std::vector<const char*>& growing) {
  // Reads the current size of each name in `growing`, in that order, so index i means the same
  // control in both returned vectors.
  const auto sizes = [&] {
    std::vector<QSize> result;
    for (const char* name : growing) result.push_back(Find<QWidget>(window, name)->size());
    return result;
  };
  // The window is shown before resizing, and events are processed after each resize, so the layout
  // has placed every control when it is checked.
  window.show();
  window.resize(window.minimumSize());
  QCoreApplication::processEvents();
  CheckLaidOut(window, controls);
  const auto small = sizes();
  // 500 pixels wider and 400 taller than the smallest size.
  window.resize(window.minimumSize() + QSize(500, 400));
  QCoreApplication::processEvents();
  CheckLaidOut(window, controls);
  // First the sizes at the smallest size, then those at the large one.
  return {small, sizes()};
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, before any other slot.
  void initTestCase() { UseFixedZoneAndLocale(); }
  // init and cleanup run around each test function, and around each data row of the data-driven
  // ones.
  void init();
  void cleanup();
  void MainWindow();
  void EventEditor();
  void TaskEditor();
  void ReminderEditor();
  void WindowsLayOutAtEveryFontAndSize_data();
  void WindowsLayOutAtEveryFontAndSize();
  void DialogButtonsGiveTheirResults_data();
  void DialogButtonsGiveTheirResults();

 private:
  // Saved in init and restored in cleanup, so the scaled font of one font-size row does not carry
  // into the next row or slot.
  std::optional<QFont> FDesktopFont;
};

void LayoutTest::init() {
  FDesktopFont = QApplication::font();
}

void LayoutTest::cleanup() {
  QApplication::setFont(*FDesktopFont);
}

void LayoutTest::MainWindow() {
  // Each slot builds its own TProgram, so windows never carry state from an earlier slot.
  TProgram program;
  QWidget& window = program.MainForm;
  QCOMPARE(window.objectName(), QStringLiteral("MainForm"));
  QCOMPARE(window.windowTitle(), QStringLiteral("CalDAV calendar demo"));
  CheckControls(window, kMainControls);
  QCOMPARE(Find<QLineEdit>(window, "PasswordEd")->echoMode(), QLineEdit::Password);
  QVERIFY(Find<QPushButton>(window, "ConnectBtn")->isDefault());
  // Its enabled state follows Keyring::Available(), so the check holds on hosts with or without a
  // keyring.
  auto* remember = Find<QCheckBox>(window, "RememberPasswordCB");
  QCOMPARE(remember->text(), QStringLiteral("Remember password"));
  QCOMPARE(remember->isEnabled(), Keyring::Available());
  const QStringList order{"ServerEd",     "UserNameEd",     "PasswordEd",   "RememberPasswordCB",
                          "ConnectBtn",   "EventFilterEd",  "EventsLB",     "EventAddBtn",
                          "EventEditBtn", "EventDeleteBtn", "TaskFilterEd", "TasksLB",
                          "TaskAddBtn",   "TaskEditBtn",    "TaskDeleteBtn"};
  QCOMPARE(TabOrder(window, order), order);
  // A long status line (a failure's first sentence) never widens the window.
  window.show();
  // Waiting for exposure makes `width` the width the window really has on screen.
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const int width = window.width();
  // A 400-character line, far wider than the window.
  Find<QLabel>(window, "StatusLbl")->setText(QString(400, u'x'));
  // Posted events, among them any layout request the new text causes, are delivered before the
  // width is read again.
  QCoreApplication::sendPostedEvents();
  QCOMPARE(window.width(), width);
  // The window's own minimum must not demand more than the width it has.
  QVERIFY(window.minimumSizeHint().width() <= width);
}

void LayoutTest::EventEditor() {
  TProgram program;
  QWidget& window = program.EditEventForm;
  QCOMPARE(window.objectName(), QStringLiteral("EditEventForm"));
  QCOMPARE(window.windowTitle(), QStringLiteral("Edit event"));
  CheckControls(window, kEventEditorControls);
  QVERIFY(Find<QPushButton>(window, "OKBtn")->isDefault());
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
  CheckControls(window, kTaskEditorControls);
  // The check boxes come last in this order, after CancelBtn.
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
  CheckControls(window, kReminderEditorControls);
  // The row reads like the reminder's line: method, count, period unit, relation.
  window.show();
  auto* method = Find<QComboBox>(window, "MethodCB");
  auto* period = Find<QComboBox>(window, "PeriodCB");
  auto* relation = Find<QComboBox>(window, "RelationCB");
  auto* number = Find<QSpinBox>(window, "NumberEd");
  // Strictly left to right: method, then number, then period, then relation.
  QVERIFY(method->x() < number->x() && number->x() < period->x() && period->x() < relation->x());
  QVERIFY(!method->isEditable() && !period->isEditable() && !relation->isEditable());
  QCOMPARE(method->currentIndex(), 0);
  QCOMPARE(period->currentIndex(), 0);
  QCOMPARE(relation->currentIndex(), 0);
  QCOMPARE(method->count(), 3);
  QCOMPARE(method->itemText(1), QStringLiteral("Email"));
  QCOMPARE(method->itemText(2), QStringLiteral("Sound"));
  QCOMPARE(relation->itemText(3), QStringLiteral("after the end"));
  // The address is there for e-mail only.
  QVERIFY(!Find<QWidget>(window, "AddressEd")->isVisible());
  QCOMPARE(period->count(), 4);
  QCOMPARE(period->itemText(3), QStringLiteral("weeks"));
  QCOMPARE(number->value(), 5);
  QCOMPARE(number->minimum(), 0);
  QCOMPARE(number->maximum(), 999);
  const QStringList order{"MethodCB", "PeriodCB",  "RelationCB", "AddressEd",
                          "OKBtn",    "CancelBtn", "NumberEd"};
  // AddressEd is expected in the order although hidden, since TabOrder ignores visibility.
  QCOMPARE(TabOrder(window, order), order);
}

void LayoutTest::WindowsLayOutAtEveryFontAndSize_data() {
  // A font half as large again stands for a desktop at 144 dots per inch.
  QTest::addColumn<double>("fontScale");
  QTest::newRow("desktop font") << 1.0;
  QTest::newRow("font at 144 dpi") << 1.5;
  QTest::newRow("font at 200 dpi") << 2.0;
}

void LayoutTest::WindowsLayOutAtEveryFontAndSize() {
  QFETCH(double, fontScale);
  QFont font = QApplication::font();
  font.setPointSizeF(font.pointSizeF() * fontScale);
  // Set before TProgram is built, so every window is created with the scaled font; the next line
  // checks the main form took it.
  QApplication::setFont(font);
  TProgram program;
  QCOMPARE(program.MainForm.font().pointSizeF(), font.pointSizeF());

  // The main window fits a small screen at the desktop's font, and both lists
  // grow in both directions with it.
  QWidget& main = program.MainForm;
  const auto [mainSmall, mainLarge] =
      SizesSmallAndLarge(main, kMainControls, {"EventsLB", "TasksLB"});
  // boundedTo takes the smaller value per dimension, so equality needs width ≤ 800 and height ≤
  // 600: a minimum of 820x500 bounds to 800x500 and fails.
  if (fontScale == 1.0)
    QVERIFY(main.minimumSize().boundedTo(QSize(800, 600)) == main.minimumSize());
  // Each list must grow strictly in both width and height.
  for (size_t i = 0; i < mainSmall.size(); ++i) {
    QVERIFY(mainLarge[i].width() > mainSmall[i].width());
    QVERIFY(mainLarge[i].height() > mainSmall[i].height());
  }
  // The editors' tall fields take the height they gain.
  program.EditEventForm.Event = Calendar->AddEvent();
  program.EditTaskForm.Task = Calendar->AddTask();
  const auto [eventSmall, eventLarge] = SizesSmallAndLarge(
      program.EditEventForm, kEventEditorControls, {"DescriptMem", "RemindersLB"});
  // For DescriptMem and RemindersLB only the height has to grow.
  for (size_t i = 0; i < eventSmall.size(); ++i)
    QVERIFY(eventLarge[i].height() > eventSmall[i].height());
  const auto [taskSmall, taskLarge] =
      SizesSmallAndLarge(program.EditTaskForm, kTaskEditorControls, {"DescriptMem", "WhatEd"});
  // Index 0 is DescriptMem, whose height must grow; index 1 is WhatEd, whose width must grow,
  // following the order of `growing`.
  QVERIFY(taskLarge[0].height() > taskSmall[0].height());
  QVERIFY(taskLarge[1].width() > taskSmall[1].width());
  // The reminder editor keeps the one size its rows need, the address shown.
  program.ReminderForm.MethodCB->setCurrentIndex(CalDAV::ReminderEmail);
  program.ReminderForm.show();
  QCoreApplication::processEvents();
  CheckLaidOut(program.ReminderForm, kReminderEditorControls);
}

// `how` is either a button's object name or one of Enter, Esc and close; `result` is the value
// exec must return.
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
  // Set up before exec, which blocks until the dialog closes; the lambda acts on the dialog named
  // "ReminderForm" once it is up.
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
  // Proves the lambda ran, so the result came from the chosen action.
  QVERIFY(answer.Answered());
}

// Creates the application object and runs every private slot in declaration order.
QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
