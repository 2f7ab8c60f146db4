#include "Main.h"

#include "ConflictDialog.h"
#include "DeleteQuestion.h"
#include "EditEvent.h"
#include "EditTask.h"
#include "FailureReport.h"
#include "FormLayout.h"
#include "ListBox.h"
#include "ListLines.h"
#include "ModalDialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

CalDAV::TCDCalendar* Calendar = nullptr;

namespace {

// The window's client area; the outer size of the frame is 498 x 457.
constexpr QSize kClientSize(482, 419);

std::string ToUTF8(const QString& text) {
  return text.toUtf8().toStdString();
}

QPushButton* NewDisabledButton(QWidget* parent, const std::string& name, const QRect& place,
                               const QString& text) {
  auto* button = NewControl<QPushButton>(parent, name.c_str(), place, text);
  button->setEnabled(false);
  return button;
}

// Restores the default cursor also when filling a list fails.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TMainForm::TMainForm(TFailureReport& report) : FReport(report) {
  SetUpForm(this, QStringLiteral("MainForm"), QStringLiteral("CalDAV calendar demo"));
  resize(kClientSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), kClientSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  auto* serverLabel = NewLabel(this, "Label4", {15, 11, 36, 13}, QStringLiteral("Server:"));
  serverLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The controls below are created in tab order.
  ServerEd = NewControl<QLineEdit>(this, "ServerEd", {57, 7, 409, 21});
  NewLabel(this, "Label1", {25, 40, 26, 13}, QStringLiteral("User:"));
  UserNameEd = NewControl<QLineEdit>(this, "UserNameEd", {57, 36, 129, 21});
  NewLabel(this, "Label2", {198, 40, 50, 13}, QStringLiteral("Password:"));
  PasswordEd = NewControl<QLineEdit>(this, "PasswordEd", {254, 36, 129, 21});
  PasswordEd->setEchoMode(QLineEdit::Password);
  ConnectBtn =
      NewControl<QPushButton>(this, "ConnectBtn", {390, 36, 75, 21}, QStringLiteral("Connect"));
  ConnectBtn->setDefault(true);
  FEvents = NewListGroup("GroupBox2", QStringLiteral("Events"), 62, "EventsLB", "Event");
  FTasks = NewListGroup("GroupBox1", QStringLiteral("Tasks"), 241, "TasksLB", "Task");

  ConnectHandlers();
  FReport.Run([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  FReport.Run([this] { FormDestroy(); });
}

TMainForm::TListGroup TMainForm::NewListGroup(const char* boxName, const QString& title, int top,
                                              const char* listName, const char* prefix) {
  TListGroup group;
  group.Box = NewControl<QGroupBox>(this, boxName, {8, top, 465, 171});
  group.Box->setTitle(title);
  group.List = NewControl<TListBox>(group.Box, listName, {8, 16, 367, 147});
  const std::string name(prefix);
  group.AddBtn =
      NewDisabledButton(group.Box, name + "AddBtn", {382, 16, 75, 21}, QStringLiteral("Add..."));
  group.EditBtn =
      NewDisabledButton(group.Box, name + "EditBtn", {382, 48, 75, 21}, QStringLiteral("Edit..."));
  group.DeleteBtn =
      NewDisabledButton(group.Box, name + "DeleteBtn", {382, 80, 75, 21}, QStringLiteral("Delete"));
  return group;
}

void TMainForm::ConnectHandlers() {
  const auto connectClick = [this](QPushButton* button, void (TMainForm::*handler)()) {
    connect(button, &QPushButton::clicked, this, FReport.Guarded(this, handler));
  };
  connectClick(ConnectBtn, &TMainForm::ConnectBtnClick);
  // Enter in any of the three fields runs Connect, as the default button would.
  for (QLineEdit* field : {ServerEd, UserNameEd, PasswordEd})
    connect(field, &QLineEdit::returnPressed, ConnectBtn, &QPushButton::click);

  connect(FEvents.List, &TListBox::itemSelectionChanged, this,
          FReport.Guarded(this, &TMainForm::EventsLBClick));
  connect(FEvents.List, &TListBox::DblClick, this,
          FReport.Guarded(this, &TMainForm::EventEditBtnClick));
  connectClick(FEvents.AddBtn, &TMainForm::EventAddBtnClick);
  connectClick(FEvents.EditBtn, &TMainForm::EventEditBtnClick);
  connectClick(FEvents.DeleteBtn, &TMainForm::EventDeleteBtnClick);

  connect(FTasks.List, &TListBox::itemSelectionChanged, this,
          FReport.Guarded(this, &TMainForm::TasksLBClick));
  connect(FTasks.List, &TListBox::DblClick, this,
          FReport.Guarded(this, &TMainForm::TaskEditBtnClick));
  connectClick(FTasks.AddBtn, &TMainForm::TaskAddBtnClick);
  connectClick(FTasks.EditBtn, &TMainForm::TaskEditBtnClick);
  connectClick(FTasks.DeleteBtn, &TMainForm::TaskDeleteBtnClick);
}

void TMainForm::UseEditors(TEditEventForm& eventForm, TEditTaskForm& taskForm) {
  FEventForm = &eventForm;
  FTaskForm = &taskForm;
}

void TMainForm::FormCreate() {
  Calendar = new CalDAV::TCDCalendar();
}

void TMainForm::FormDestroy() {
  delete Calendar;
  Calendar = nullptr;
}

void TMainForm::ConnectBtnClick() {
  Calendar->SetURL(ToUTF8(ServerEd->text()));
  Calendar->SetUserName(ToUTF8(UserNameEd->text()));
  Calendar->SetPassword(ToUTF8(PasswordEd->text()));
  LoadBoth();
  FEvents.AddBtn->setEnabled(true);
  FTasks.AddBtn->setEnabled(true);
  FillEvents();
  FillTasks();
  ConnectBtn->setText(QStringLiteral("Refresh"));
  FReport.ReportLoadProblems(Calendar->LoadProblems());
}

void TMainForm::LoadBoth() {
  try {
    Calendar->LoadEvents();
    Calendar->LoadTasks();
  } catch (...) {
    FillEvents();
    FillTasks();
    throw;
  }
}

void TMainForm::FillEvents() {
  FEvents.List->clear();
  {
    TWaitCursor wait;
    for (int32_t i = 0; i < Calendar->EventCount(); ++i)
      FEvents.List->addItem(EventLine(*Calendar->GetEvent(i)));
  }
  UpdateEventButtons();
}

void TMainForm::FillTasks() {
  FTasks.List->clear();
  {
    TWaitCursor wait;
    for (int32_t i = 0; i < Calendar->TaskCount(); ++i)
      FTasks.List->addItem(TaskLine(*Calendar->GetTask(i)));
  }
  UpdateTaskButtons();
}

void TMainForm::UpdateButtons(const TListGroup& group) {
  const bool selected = group.List->ItemIndex() >= 0;
  group.EditBtn->setEnabled(selected);
  group.DeleteBtn->setEnabled(selected);
}

void TMainForm::UpdateEventButtons() {
  UpdateButtons(FEvents);
}
void TMainForm::UpdateTaskButtons() {
  UpdateButtons(FTasks);
}
void TMainForm::EventsLBClick() {
  UpdateEventButtons();
}
void TMainForm::TasksLBClick() {
  UpdateTaskButtons();
}

void TMainForm::AppendLine(const TListGroup& group, const QString& line) {
  // The selection stays where it was.
  group.List->addItem(line);
  UpdateButtons(group);
}

void TMainForm::ReplaceLine(const TListGroup& group, int index, const QString& line) {
  // The line keeps its place and its selection.
  group.List->item(index)->setText(line);
}

void TMainForm::RemoveLine(const TListGroup& group, int index) {
  group.List->DeleteLine(index);
  UpdateButtons(group);
}

void TMainForm::EventAddBtnClick() {
  CalDAV::TCDEvent* event = Calendar->AddEvent();
  if (FEventForm->Edit(event))
    AppendLine(FEvents, EventLine(*event));
  else  // never stored, so no request goes out
    Calendar->DeleteEvent(Calendar->EventCount() - 1);
}

void TMainForm::EventEditBtnClick() {
  const int index = FEvents.List->ItemIndex();
  CalDAV::TCDEvent* event = Calendar->GetEvent(index);
  FEventForm->Edit(event);
  // Whatever the editor's result, the line shows what the server holds; an
  // event deleted there and not stored again leaves the list.
  if (!event->FHref.empty()) {
    ReplaceLine(FEvents, index, EventLine(*event));
  } else {
    Calendar->DeleteEvent(index);
    RemoveLine(FEvents, index);
  }
}

void TMainForm::EventDeleteBtnClick() {
  const int index = FEvents.List->ItemIndex();
  CalDAV::TCDEvent* event = Calendar->GetEvent(index);
  if (!AskToDelete(this, QStringLiteral("event"), event->FSummary)) return;
  if (DeleteUnlessKept(this, *event, [index] { Calendar->DeleteEvent(index); }))
    RemoveLine(FEvents, index);
  else
    ReplaceLine(FEvents, index, EventLine(*event));
}

void TMainForm::TaskAddBtnClick() {
  CalDAV::TCDTask* task = Calendar->AddTask();
  if (FTaskForm->Edit(task))
    AppendLine(FTasks, TaskLine(*task));
  else  // never stored, so no request goes out
    Calendar->DeleteTask(Calendar->TaskCount() - 1);
}

void TMainForm::TaskEditBtnClick() {
  const int index = FTasks.List->ItemIndex();
  CalDAV::TCDTask* task = Calendar->GetTask(index);
  FTaskForm->Edit(task);
  if (!task->FHref.empty()) {
    ReplaceLine(FTasks, index, TaskLine(*task));
  } else {
    Calendar->DeleteTask(index);
    RemoveLine(FTasks, index);
  }
}

void TMainForm::TaskDeleteBtnClick() {
  const int index = FTasks.List->ItemIndex();
  CalDAV::TCDTask* task = Calendar->GetTask(index);
  if (!AskToDelete(this, QStringLiteral("task"), task->FSummary)) return;
  if (DeleteUnlessKept(this, *task, [index] { Calendar->DeleteTask(index); }))
    RemoveLine(FTasks, index);
  else
    ReplaceLine(FTasks, index, TaskLine(*task));
}
