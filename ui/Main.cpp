#include "Main.h"

#include "AccountPassword.h"
#include "Agenda.h"
#include "Background.h"
#include "ConflictDialog.h"
#include "DeleteQuestion.h"
#include "DesktopReminders.h"
#include "DiscoverForm.h"
#include "EditEvent.h"
#include "EditTask.h"
#include "FailureReport.h"
#include "FormLayout.h"
#include "ItemSnapshot.h"
#include "ItemSource.h"
#include "KeptForLater.h"
#include "ListLines.h"
#include "LocalCopies.h"
#include "ModalDialog.h"
#include "RefreshJob.h"
#include "Settings.h"
#include "TrustQuestion.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

CalDAV::TCDCalendar* Calendar = nullptr;

namespace {

const TItemSource kEvents{
    QStringLiteral("event"), [] { return Calendar->EventCount(); },
    [](int32_t index) -> CalDAV::TCDItem* { return Calendar->GetEvent(index); },
    [](int32_t index) { Calendar->DeleteEvent(index); },
    [](const TLineFormat& format) { return EventLines(*Calendar, format); }};

const TItemSource kTasks{QStringLiteral("task"), [] { return Calendar->TaskCount(); },
                         [](int32_t index) -> CalDAV::TCDItem* { return Calendar->GetTask(index); },
                         [](int32_t index) { Calendar->DeleteTask(index); },
                         [](const TLineFormat& format) { return TaskLines(*Calendar, format); }};

// The size the window opens with when the screen has room for it: enough for
// a dozen lines in each list and summaries of a good length, and the agenda.
constexpr QSize kOpeningSize(960, 560);
const QString kCaption = QStringLiteral("CalDAV calendar demo");

std::string ToUTF8(const QString& text) {
  return text.toUtf8().toStdString();
}

QPushButton* NewDisabledButton(QWidget* parent, const std::string& name, const QString& text) {
  auto* button = NewControl<QPushButton>(parent, name.c_str(), text);
  button->setEnabled(false);
  return button;
}

TItemListBox::TItemTest SameItem(const CalDAV::TCDItem* item) {
  return [item](const CalDAV::TCDItem& candidate) { return &candidate == item; };
}

// Picks the first line on or after `today` (local midnight) in a list sorted
// by date: an event that starts or still runs then, a task due then.
TItemListBox::TItemTest EventFrom(CalDAV::TDateTime today) {
  return [today](const CalDAV::TCDItem& item) {
    const auto& event = static_cast<const CalDAV::TCDEvent&>(item);
    return event.FStart >= today || event.EndTime() > today;
  };
}

TItemListBox::TItemTest TaskFrom(CalDAV::TDateTime today) {
  return [today](const CalDAV::TCDItem& item) {
    return static_cast<const CalDAV::TCDTask&>(item).Due() >= today;
  };
}

QString DataSize(int64_t bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

int Clamped(int64_t value) {
  return static_cast<int>(std::min<int64_t>(value, INT_MAX));
}

}  // namespace

TMainForm::TMainForm(TFailureReport& report) : FReport(report) {
  SetUpForm(this, QStringLiteral("MainForm"), kCaption);
  // The controls are created in tab order.
  ServerEd = NewControl<QLineEdit>(this, "ServerEd");
  UserNameEd = NewControl<QLineEdit>(this, "UserNameEd");
  PasswordEd = NewControl<QLineEdit>(this, "PasswordEd");
  PasswordEd->setEchoMode(QLineEdit::Password);
  RememberPasswordCB =
      NewControl<QCheckBox>(this, "RememberPasswordCB", QStringLiteral("Remember password"));
  ConnectBtn = NewControl<QPushButton>(this, "ConnectBtn", QStringLiteral("Connect"));
  ConnectBtn->setDefault(true);
  FEvents = NewListGroup(kEvents, "GroupBox2", QStringLiteral("Events"), "EventsLB", "Event");
  FTasks = NewListGroup(kTasks, "GroupBox1", QStringLiteral("Tasks"), "TasksLB", "Task");
  Agenda = new TAgendaView(this);
  ProgressLbl = NewControl<QLabel>(this, "ProgressLbl", QString());
  ProgressBar = NewControl<QProgressBar>(this, "ProgressBar");
  ProgressBar->setTextVisible(false);
  StatusLbl = NewControl<QLabel>(this, "StatusLbl", QString());
  // A long sentence there is cut short rather than widening the window.
  StatusLbl->setMinimumWidth(1);
  FRefreshTimer = new QTimer(this);
  FApplyTimer = new QTimer(this);
  LayOut();
  Agenda->Fill(nullptr);
  AddRefreshCommands();
  UpdateControls();
  ConnectHandlers();
  AddPendingCommands(FEvents, "ForgetEventChangeAct");
  AddPendingCommands(FTasks, "ForgetTaskChangeAct");
  ShowRememberedAccount(ServerEd, UserNameEd, RememberPasswordCB);
  FAccountPassword = new TAccountPassword(ServerEd, UserNameEd, PasswordEd, RememberPasswordCB);
  FAccountPassword->LookUp();
  auto* forget = new QAction(QStringLiteral("Forget stored passwords"), RememberPasswordCB);
  forget->setObjectName(QStringLiteral("ForgetPasswordsAct"));
  connect(forget, &QAction::triggered, FAccountPassword, &TAccountPassword::ForgetAll);
  RememberPasswordCB->addAction(forget);
  RememberPasswordCB->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The next key typed belongs in the password when the account is known.
  if (!ServerEd->text().isEmpty() && !UserNameEd->text().isEmpty()) PasswordEd->setFocus();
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
  fields->addWidget(ServerEd, 0, 1, 1, 3);
  fields->addWidget(RememberPasswordCB, 0, 4);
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
  // The agenda beside the lists.
  auto* agendaBox = NewControl<QGroupBox>(this, "AgendaBox");
  agendaBox->setTitle(QStringLiteral("Agenda"));
  (new QVBoxLayout(agendaBox))->addWidget(Agenda);
  auto* panes = new QSplitter(Qt::Horizontal, this);
  panes->setObjectName(QStringLiteral("PanesSplitter"));
  panes->addWidget(lists);
  panes->addWidget(agendaBox);
  panes->setChildrenCollapsible(false);
  // The lists' lines are the wider: they get the larger share.
  panes->setStretchFactor(0, 3);
  panes->setStretchFactor(1, 2);

  // The progress of a request below the lists, where showing it moves no line.
  auto* progress = new QHBoxLayout;
  progress->addWidget(StatusLbl);
  progress->addWidget(ProgressLbl);
  progress->addWidget(ProgressBar, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(panes, 1);
  layout->addLayout(progress);

  QRect frame(QPoint(), kOpeningSize.expandedTo(minimumSizeHint()));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    frame.setSize(frame.size().boundedTo(available.size() * 9 / 10));
    frame.moveCenter(available.center());
  }
  setGeometry(frame);
}

TMainForm::TListGroup TMainForm::NewListGroup(const TItemSource& source, const char* boxName,
                                              const QString& title, const char* listName,
                                              const char* prefix) {
  const std::string name(prefix);
  TListGroup group;
  group.Source = &source;
  group.Box = NewControl<QGroupBox>(this, boxName);
  group.Box->setTitle(title);
  group.FilterEd = NewControl<QLineEdit>(group.Box, (name + "FilterEd").c_str());
  group.FilterEd->setPlaceholderText(QStringLiteral("Filter %1s").arg(source.Kind));
  group.FilterEd->setToolTip(
      QStringLiteral("Shows only the %1s whose summary, location or description holds every word "
                     "typed here.")
          .arg(source.Kind));
  group.FilterEd->setClearButtonEnabled(true);
  group.List = NewControl<TItemListBox>(group.Box, listName);
  // A handful of lines at the least, however small the window is made.
  group.List->setMinimumHeight(group.List->fontMetrics().lineSpacing() * 4 +
                               2 * group.List->frameWidth());
  group.AddBtn = NewDisabledButton(group.Box, name + "AddBtn", QStringLiteral("Add..."));
  group.EditBtn = NewDisabledButton(group.Box, name + "EditBtn", QStringLiteral("Edit..."));
  group.DeleteBtn = NewDisabledButton(group.Box, name + "DeleteBtn", QStringLiteral("Delete"));

  auto* layout = new QGridLayout(group.Box);
  layout->addWidget(group.FilterEd, 0, 0);
  layout->addWidget(group.List, 1, 0);
  layout->addLayout(NewColumn({group.AddBtn, group.EditBtn, group.DeleteBtn}), 1, 1);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(0, 1);
  return group;
}

void TMainForm::ConnectHandlers() {
  connect(ConnectBtn, &QPushButton::clicked, this,
          FReport.Guarded(this, &TMainForm::ConnectBtnClick));
  // Enter in any of the three fields runs Connect, as the default button
  // would; while a request runs, the button cancels it, and Enter does nothing.
  for (QLineEdit* field : {ServerEd, UserNameEd, PasswordEd})
    connect(field, &QLineEdit::returnPressed, this, [this] {
      if (!FRequest) ConnectBtn->click();
    });
  for (QLineEdit* field : {ServerEd, UserNameEd})
    connect(field, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  ConnectGroup(FEvents, &TMainForm::EventFilterEdChange, &TMainForm::EventsLBClick,
               &TMainForm::EventAddBtnClick, &TMainForm::EventEditBtnClick,
               &TMainForm::EventDeleteBtnClick);
  ConnectGroup(FTasks, &TMainForm::TaskFilterEdChange, &TMainForm::TasksLBClick,
               &TMainForm::TaskAddBtnClick, &TMainForm::TaskEditBtnClick,
               &TMainForm::TaskDeleteBtnClick);
  connect(Agenda, &TAgendaView::OpenLine, this, FReport.Guarded(this, &TMainForm::AgendaOpenLine));
  connect(Agenda, &TAgendaView::DeleteLine, this,
          FReport.Guarded(this, &TMainForm::AgendaDeleteLine));
  connect(FTasks.List, &TItemListBox::Ticked, this, [this](CalDAV::TCDItem* item, bool ticked) {
    FReport.Run([this, item, ticked] { TasksLBClickCheck(item, ticked); });
  });
}

void TMainForm::ConnectGroup(const TListGroup& group, void (TMainForm::*filterChange)(),
                             void (TMainForm::*selectionChange)(), void (TMainForm::*add)(),
                             void (TMainForm::*edit)(), void (TMainForm::*remove)()) {
  connect(group.FilterEd, &QLineEdit::textChanged, this, FReport.Guarded(this, filterChange));
  connect(group.List, &TItemListBox::itemSelectionChanged, this,
          FReport.Guarded(this, selectionChange));
  // A double-click and Enter open the line, Delete deletes it, as the buttons do.
  connect(group.List, &TItemListBox::DblClick, this, FReport.Guarded(this, edit));
  connect(group.List, &TItemListBox::OpenKey, this, FReport.Guarded(this, edit));
  connect(group.List, &TItemListBox::DeleteKey, this, FReport.Guarded(this, remove));
  connect(group.AddBtn, &QPushButton::clicked, this, FReport.Guarded(this, add));
  connect(group.EditBtn, &QPushButton::clicked, this, FReport.Guarded(this, edit));
  connect(group.DeleteBtn, &QPushButton::clicked, this, FReport.Guarded(this, remove));
}

void TMainForm::UseEditors(TEditEventForm& eventForm, TEditTaskForm& taskForm) {
  FEventForm = &eventForm;
  FTaskForm = &taskForm;
}

void TMainForm::FormCreate() {
  Calendar = new CalDAV::TCDCalendar();
  // The background refresh of a remembered calendar needs its trusted key too.
  ApplyTrustedCertificates(*Calendar);
  FReminders = std::make_unique<TDesktopReminders>(
      [](CalDAV::TDateTime from, CalDAV::TDateTime to) {
        return CalDAV::DueAlarms(*Calendar, from, to);
      },
      [this](const TReminder& reminder) { OpenReminded(reminder); });
}

void TMainForm::FormDestroy() {
  // The refresh's worker uses the calendar until it has ended.
  delete FRefresh;
  FRefresh = nullptr;
  FPendingRefresh.reset();
  FReminders.reset();
  delete Calendar;
  Calendar = nullptr;
}

void TMainForm::ConnectBtnClick() {
  if (FRequest) {  // the button reads Cancel
    FRequest->Cancel();
    return;
  }
  // The user's request takes the place of the refresh under way.
  if (FRefresh) FRefresh->Cancel();
  bool loaded = false;
  for (int question = 0;; ++question) {
    try {
      Request([&](TBackgroundWork& work) { loaded = Load(work); });
      break;
    } catch (const CalDAV::ECalDAVUntrustedCertificate& failure) {
      // The question shows the failure; a certificate trusted once more and
      // failing again is reported as it is.
      if (question > 0) throw;
      if (!AskToTrust(this, failure)) return;
    } catch (const CalDAV::EIdHTTPProtocolException& refusal) {
      // The password is what to type again, over the old one.
      if (refusal.ErrorCode() == 401) {
        PasswordEd->setFocus();
        PasswordEd->selectAll();
      }
      throw;
    }
  }
  if (!loaded) return;
  ForgetOtherAccountsCopy(FCopies, FCalendarURL, UserNameEd->text());
  RememberAccount(FCalendarURL, UserNameEd->text(), RememberPasswordCB);
  FAccountPassword->Remember(FCalendarURL);
  FReport.ReportLoadProblems(Calendar->LoadProblems());
}

bool TMainForm::Load(TBackgroundWork& work, bool everything) {
  const std::string user = ToUTF8(UserNameEd->text());
  const auto shownBefore = FShownCollection;
  ApplyTrustedCertificates(*Calendar);
  Calendar->SetURL(ToUTF8(ServerEd->text()));
  Calendar->SetUserName(user);
  Calendar->SetPassword(ToUTF8(PasswordEd->text()));
  // A load that did not happen leaves the lists as they were, unless they
  // stand for another collection than the one the calendar points at now.
  const auto forgetOther = [&] {
    if (FShownCollection != std::make_pair(Calendar->URL(), user)) ForgetCollection();
  };
  try {
    QString whyNone;
    if (ServerEd->text() != FCalendarURL && !OpenCalendar(work, whyNone)) {
      forgetOther();
      StatusLbl->setText(whyNone);
      return false;
    }
    // The lists of another collection go before its copy's refresh.
    forgetOther();
    PointCopyAtAccount();
    SyncLists(work, everything);
  } catch (...) {
    forgetOther();
    throw;
  }
  FShownCollection = std::make_pair(Calendar->URL(), user);
  setWindowTitle(FCalendarTitle.isEmpty() ? kCaption : FCalendarTitle);
  if (shownBefore != FShownCollection) {
    // Lists that open on a collection start at today, not at its oldest item.
    const CalDAV::TDateTime today = std::floor(FClock());
    OpenAtToday(FEvents, EventFrom(today));
    OpenAtToday(FTasks, TaskFrom(today));
  }
  return true;
}

void TMainForm::OpenAtToday(const TListGroup& group, const TItemListBox::TItemTest& fromToday) {
  Fill(group, fromToday);
  // Today's line at the top, the past above it; with nothing from today on,
  // the latest lines.
  if (const CalDAV::TCDItem* first = group.List->SelectedItem())
    group.List->ShowItem(first, QAbstractItemView::PositionAtTop);
  else
    group.List->scrollToBottom();
}

void TMainForm::Request(const std::function<void(TBackgroundWork& work)>& handler) {
  TBackgroundWork work(*Calendar, [this] { ShowProgress(); });
  const TKeptFocus focus(this);
  FRequest = &work;
  UpdateControls();
  const auto idle = qScopeGuard([&] {
    FRequest = nullptr;
    UpdateControls();
    focus.Restore();
  });
  // A refresh in the background ends first: the handler may change the
  // calendar's settings before its first request.
  work.Claim();
  handler(work);
}

void TMainForm::UpdateControls() {
  const bool idle = !FRequest;
  // Refresh only while the fields name the collection shown.
  const bool shown =
      FShownCollection &&
      *FShownCollection == std::make_pair(ToUTF8(ServerEd->text()), ToUTF8(UserNameEd->text()));
  ConnectBtn->setText(!idle   ? QStringLiteral("Cancel")
                      : shown ? QStringLiteral("Refresh")
                              : QStringLiteral("Connect"));
  Agenda->setEnabled(idle);
  FForgetAction->setEnabled(idle && FShownCollection);
  for (const TListGroup* group : {&FEvents, &FTasks}) {
    group->List->setEnabled(idle);
    group->AddBtn->setEnabled(idle && FShownCollection);
    UpdateButtons(*group);
  }
  if (idle) {
    ProgressLbl->hide();
    ProgressBar->hide();
  }
}

void TMainForm::ShowProgress() {
  // Each figure is read once: the worker changes them meanwhile.
  const CalDAV::TCDTransfer& transfer = FRequest->Transfer();
  const int64_t read = transfer.ItemsRead(), items = transfer.ItemsTotal();
  const int64_t received = transfer.Received(), expected = transfer.Expected();
  const QLocale locale;
  if (items > 0) {
    ProgressLbl->setText(
        QStringLiteral("Read %1 of %2 items").arg(locale.toString(read), locale.toString(items)));
    ProgressBar->setRange(0, Clamped(items));
    ProgressBar->setValue(Clamped(read));
  } else if (expected > 0) {
    // The items are read while the reply arrives.
    QString text = QStringLiteral("Received %1 of %2").arg(DataSize(received), DataSize(expected));
    if (read > 0) text += QStringLiteral(", %1 items read").arg(locale.toString(read));
    ProgressLbl->setText(text);
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(Clamped(std::min(received, expected) * 1000 / expected));
  } else {
    // A reply of unknown size: the bar only shows that something goes on.
    ProgressLbl->setText(received > 0 ? QStringLiteral("Received %1").arg(DataSize(received))
                                      : QStringLiteral("Waiting for the server\u2026"));
    ProgressBar->setRange(0, 0);
  }
  ProgressLbl->show();
  ProgressBar->show();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && (FRequest || FRefresh)) {
    if (FRequest) FRequest->Cancel();
    if (FRefresh) FRefresh->Cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TMainForm::OpenCalendar(TBackgroundWork& work, QString& whyNone) {
  const auto found = FindCalendar(*Calendar, FReport, work, whyNone);
  if (!found) return false;
  Calendar->SetURL(found->URL);
  FCalendarURL = QString::fromStdString(found->URL);
  ServerEd->setText(FCalendarURL);
  const QString name = QString::fromStdU16String(found->DisplayName);
  // The title names the calendar once its lists show it.
  FCalendarTitle = name.isEmpty() ? kCaption : name + QStringLiteral(" \u2013 ") + kCaption;
  return true;
}

void TMainForm::ForgetCollection() {
  FPendingRefresh.reset();
  Calendar->Clear();
  FShownCollection.reset();
  setWindowTitle(kCaption);
  // Nor is there a last update to tell of.
  StatusLbl->clear();
  StatusLbl->setToolTip(QString());
  Fill(FEvents, {}, {});
  Fill(FTasks, {}, {});
  // No calendar shown: the agenda claims no "Nothing planned" for it.
  Agenda->Fill(nullptr);
  UpdateControls();
}

void TMainForm::Fill(const TListGroup& group, const TItemListBox::TItemTest& select) {
  // A new default locale writes dates anew.
  if (FLineFormat.Locale() != QLocale()) FLineFormat = TLineFormat();
  Fill(group, group.Source->Lines(FLineFormat), select);
}

void TMainForm::Fill(const TListGroup& group, const std::vector<TItemLine>& lines,
                     const TItemListBox::TItemTest& select) {
  {
    const TOverrideCursor wait(Qt::WaitCursor);
    if (Calendar->PendingCount() > 0) {
      std::vector<TItemLine> marked;
      marked.reserve(lines.size());
      bool waiting = false;
      for (const TItemLine& line : lines) {
        marked.push_back(MarkedLine(*Calendar, line));
        waiting = waiting || (line.Item && Calendar->PendingState(*line.Item) == "pending");
      }
      group.List->SetLines(marked, select);
      // A change was kept because the server could not be reached.
      if (waiting && !StatusLbl->text().startsWith(QStringLiteral("Offline"))) ShowOffline();
    } else {
      group.List->SetLines(lines, select);
    }
    // The agenda shows both lists: it follows every change of either.
    Agenda->Fill(Calendar);
  }
  UpdateButtons(group);
  // The items may have changed: the reminders are looked at again.
  if (FReminders) FReminders->Check();
}

void TMainForm::OpenReminded(const TReminder& reminder) {
  showNormal();
  raise();
  activateWindow();
  const TListGroup& group = reminder.Task ? FTasks : FEvents;
  const CalDAV::TCDItem* item = nullptr;
  for (int32_t i = 0; !item && i < group.Source->Count(); ++i)
    if (QString::fromStdString(group.Source->Get(i)->FUID) == reminder.UID)
      item = group.Source->Get(i);
  if (!item) return;  // gone since the reminder came
  Fill(group, SameItem(item));
  group.List->ShowItem(item);
  // A line the filter hides is not selected, and an open dialog or request comes first.
  if (group.List->SelectedItem() != item || FRequest || QApplication::activeModalWidget()) return;
  FReport.Run([this, &group] {
    if (&group == &FTasks)
      TaskEditBtnClick();
    else
      EventEditBtnClick();
  });
}

void TMainForm::FillEvents() {
  Fill(FEvents, SameItem(FEvents.List->SelectedItem()));
}

void TMainForm::FillTasks() {
  Fill(FTasks, SameItem(FTasks.List->SelectedItem()));
}

int32_t TMainForm::IndexOf(const TListGroup& group, const CalDAV::TCDItem* item) {
  for (int32_t i = 0; item && i < group.Source->Count(); ++i)
    if (group.Source->Get(i) == item) return i;
  return -1;
}

int32_t TMainForm::SelectedIndex(const TListGroup& group) {
  return IndexOf(group, group.List->SelectedItem());
}

void TMainForm::UpdateButtons(const TListGroup& group) {
  const bool selected = !FRequest && group.List->ItemIndex() >= 0;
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

void TMainForm::Filter(const TListGroup& group) {
  const QString filter = group.FilterEd->text();
  group.List->SetFilter(
      [filter](const CalDAV::TCDItem& item) { return MatchesFilter(item, filter); });
  UpdateButtons(group);
}

void TMainForm::EventFilterEdChange() {
  Filter(FEvents);
}
void TMainForm::TaskFilterEdChange() {
  Filter(FTasks);
}

void TMainForm::ShowAdded(const TListGroup& group, const CalDAV::TCDItem* item) {
  Fill(group, SameItem(group.List->SelectedItem()));
  group.List->ShowItem(item);
}

void TMainForm::DeleteSelected(const TListGroup& group) {
  const int32_t index = SelectedIndex(group);
  // With no line selected (a double-click below the lines) this fails and is reported.
  const CalDAV::TCDItem* item = group.Source->Get(index);
  if (!AskToDelete(this, group.Source->Kind, item->FSummary)) return;
  const CalDAV::TCDItem* next = group.List->NeighbourOfSelected();
  Request([&](TBackgroundWork& work) {
    const auto remove = [&] {
      try {
        RunOnCopy(work, *group.Source->Get(index),
                  [](CalDAV::TCDItem& copy) { Calendar->DeleteResource(copy); });
      } catch (const CalDAV::EIdConnectionError& failure) {
        // Kept for the next refresh, the item has left its list already.
        if (KeepForLater(*group.Source->Get(index), true, failure)) return;
        throw;
      }
      // The item names no resource now: it only leaves its list.
      group.Source->Delete(index);
    };
    // Changed on the server meanwhile and kept by the user: the line shows the
    // server's version.
    if (!DeleteUnlessKept(this, *item, remove)) next = item;
  });
  Fill(group, SameItem(next));
  group.List->setFocus();
}

void TMainForm::ShowEdited(const TListGroup& group, int32_t index) {
  // Whatever the editor's result, the list shows what the server holds: an
  // item deleted there and not stored again leaves it (no request goes out).
  const CalDAV::TCDItem* item = group.Source->Get(index);
  const CalDAV::TCDItem* selected = item;
  if (item->FHref.empty()) {
    selected = group.List->NeighbourOfSelected();
    group.Source->Delete(index);
  }
  // The line moves to where its new start sorts; the selection goes with it.
  Fill(group, SameItem(selected));
}

void TMainForm::EventAddBtnClick() {
  CalDAV::TCDEvent* event = Calendar->AddEvent();
  if (FEventForm->Edit(event))
    ShowAdded(FEvents, event);
  else  // never stored, so no request goes out
    Calendar->DeleteEvent(Calendar->EventCount() - 1);
}

void TMainForm::EventEditBtnClick() {
  const int32_t index = SelectedIndex(FEvents);
  FEventForm->Edit(Calendar->GetEvent(index));
  ShowEdited(FEvents, index);
}

void TMainForm::EventDeleteBtnClick() {
  DeleteSelected(FEvents);
}

void TMainForm::TaskAddBtnClick() {
  CalDAV::TCDTask* task = Calendar->AddTask();
  if (FTaskForm->Edit(task))
    ShowAdded(FTasks, task);
  else  // never stored, so no request goes out
    Calendar->DeleteTask(Calendar->TaskCount() - 1);
}

void TMainForm::TaskEditBtnClick() {
  const int32_t index = SelectedIndex(FTasks);
  FTaskForm->Edit(Calendar->GetTask(index));
  ShowEdited(FTasks, index);
}

void TMainForm::TaskDeleteBtnClick() {
  DeleteSelected(FTasks);
}

void TMainForm::TasksLBClickCheck(CalDAV::TCDItem* item, bool ticked) {
  CalDAV::TCDTask* task = Calendar->GetTask(IndexOf(FTasks, item));
  // Stored at once, as the editor's OK would; a store that fails leaves the
  // task and its box exactly as they were, unless the server's copy changed:
  // then the line shows the server's version, or goes with a deleted task.
  const TItemSnapshot before(*task);
  try {
    task->SetCompleted(ticked);
    Request([task](TBackgroundWork& work) {
      try {
        RunOnCopy(work, *task, [](CalDAV::TCDItem& copy) { copy.Save(); });
      } catch (const CalDAV::EIdConnectionError& failure) {
        if (!KeepForLater(*task, false, failure)) throw;
      } catch (const CalDAV::ECalDAVGone&) {
        // No one asked to store it again: a resource the server re-created
        // from this change goes.
        RunOnCopy(work, *task, [](CalDAV::TCDItem& copy) { copy.FCalendar->DeleteResource(copy); });
        throw;
      }
    });
  } catch (const CalDAV::ECalDAVConflict&) {
    task->Revert();
    FillTasks();
    throw;
  } catch (const CalDAV::ECalDAVGone&) {
    ShowEdited(FTasks, IndexOf(FTasks, task));
    throw;
  } catch (...) {
    before.Restore(*task);
    FTasks.List->SetLine(TaskItemLine(*task));
    throw;
  }
  FTasks.List->SetLine(MarkedLine(*Calendar, TaskItemLine(*task)));
  if (Calendar->PendingState(*task) == "pending") ShowOffline();
  // The agenda shows the task's box too.
  Agenda->Fill(Calendar);
}
