#include "Main.h"

#include "EditEvent.h"
#include "EditTask.h"
#include "FailureReport.h"
#include "FormLayout.h"
#include "ListBox.h"
#include "ListLines.h"
#include "ModalDialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>

CalDAV::TCDCalendar* Calendar = nullptr;

namespace {

// The size the window opens with when the screen has room for it: enough for
// a dozen lines in each list and summaries of a good length.
constexpr QSize kOpeningSize(640, 560);

std::string ToUTF8(const QString& text) {
  return text.toUtf8().toStdString();
}

QPushButton* NewDisabledButton(QWidget* parent, const std::string& name, const QString& text) {
  auto* button = NewControl<QPushButton>(parent, name.c_str(), text);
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
  // The controls are created in tab order.
  ServerEd = NewControl<QLineEdit>(this, "ServerEd");
  UserNameEd = NewControl<QLineEdit>(this, "UserNameEd");
  PasswordEd = NewControl<QLineEdit>(this, "PasswordEd");
  PasswordEd->setEchoMode(QLineEdit::Password);
  ConnectBtn = NewControl<QPushButton>(this, "ConnectBtn", QStringLiteral("Connect"));
  ConnectBtn->setDefault(true);
  FEvents = NewListGroup("GroupBox2", QStringLiteral("Events"), "EventsLB", "Event");
  FTasks = NewListGroup("GroupBox1", QStringLiteral("Tasks"), "TasksLB", "Task");
  LayOut();
  ConnectHandlers();
  FReport.Run([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  FReport.Run([this] { FormDestroy(); });
}

void TMainForm::LayOut() {
  // The server on a row of its own, since URLs are long; user, password and
  // Connect below it.
  auto* fields = new QGridLayout;
  const auto addLabel = [&](const char* name, const QString& text, QWidget* field, int row,
                            int column) {
    fields->addWidget(NewLabel(this, name, text, field), row, column, Qt::AlignRight);
  };
  addLabel("Label4", QStringLiteral("Server:"), ServerEd, 0, 0);
  fields->addWidget(ServerEd, 0, 1, 1, 4);
  addLabel("Label1", QStringLiteral("User:"), UserNameEd, 1, 0);
  fields->addWidget(UserNameEd, 1, 1);
  addLabel("Label2", QStringLiteral("Password:"), PasswordEd, 1, 2);
  fields->addWidget(PasswordEd, 1, 3);
  fields->addWidget(ConnectBtn, 1, 4);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);

  // The lists take every pixel the window gains; the user can move the line
  // between them.
  auto* lists = new QSplitter(Qt::Vertical, this);
  lists->setObjectName(QStringLiteral("ListsSplitter"));
  lists->addWidget(FEvents.Box);
  lists->addWidget(FTasks.Box);
  lists->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(lists, 1);

  QRect frame(QPoint(), kOpeningSize.expandedTo(minimumSizeHint()));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    frame.setSize(frame.size().boundedTo(available.size() * 9 / 10));
    frame.moveCenter(available.center());
  }
  setGeometry(frame);
}

TMainForm::TListGroup TMainForm::NewListGroup(const char* boxName, const QString& title,
                                              const char* listName, const char* prefix) {
  TListGroup group;
  group.Box = NewControl<QGroupBox>(this, boxName);
  group.Box->setTitle(title);
  group.List = NewControl<TListBox>(group.Box, listName);
  // A handful of lines at the least, however small the window is made.
  group.List->setMinimumHeight(group.List->fontMetrics().lineSpacing() * 4 +
                               2 * group.List->frameWidth());
  const std::string name(prefix);
  group.AddBtn = NewDisabledButton(group.Box, name + "AddBtn", QStringLiteral("Add..."));
  group.EditBtn = NewDisabledButton(group.Box, name + "EditBtn", QStringLiteral("Edit..."));
  group.DeleteBtn = NewDisabledButton(group.Box, name + "DeleteBtn", QStringLiteral("Delete"));
  auto* layout = new QHBoxLayout(group.Box);
  layout->addWidget(group.List, 1);
  layout->addLayout(NewColumn({group.AddBtn, group.EditBtn, group.DeleteBtn}));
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
  if (FEventForm->Edit(event)) ReplaceLine(FEvents, index, EventLine(*event));
}

void TMainForm::EventDeleteBtnClick() {
  const int index = FEvents.List->ItemIndex();
  Calendar->DeleteEvent(index);
  FEvents.List->DeleteLine(index);
  UpdateEventButtons();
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
  if (FTaskForm->Edit(task)) ReplaceLine(FTasks, index, TaskLine(*task));
}

void TMainForm::TaskDeleteBtnClick() {
  const int index = FTasks.List->ItemIndex();
  Calendar->DeleteTask(index);
  FTasks.List->DeleteLine(index);
  UpdateTaskButtons();
}
