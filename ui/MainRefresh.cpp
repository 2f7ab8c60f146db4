// The main window's refreshes: the lists start from the local copy, a
// refresh brings them to the server's state with the fewest requests, and the
// window refreshes by itself every few minutes and when the user comes back
// to it. A refresh the user did not ask for fails quietly, in the status line.
#include "AccountPassword.h"
#include "Background.h"
#include "DeleteQuestion.h"
#include "FailureReport.h"
#include "ListLines.h"
#include "LocalCopies.h"
#include "Main.h"
#include "RefreshJob.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// A refresh by itself when the user comes back after this long.
constexpr qint64 kActivationRefreshMs = 60 * 1000;
// How often a refresh's result waiting for the window looks whether it can go in.
constexpr int kPendingLookMs = 100;
// The first refresh waits this long at most for the keyring to give the password.
constexpr int kKeyringWaitMs = 10 * 1000;

std::string ToUTF8(const QString& text) {
  return text.toUtf8().toStdString();
}

// Compared by file name: a store keeps the whole URL as the href, while a load
// keeps what the server listed, often only the path.
TItemListBox::TItemTest SameResource(const std::string& href) {
  return [name = CalDAV::HrefFileName(href)](const CalDAV::TCDItem& candidate) {
    return !name.empty() && CalDAV::HrefFileName(candidate.FHref) == name;
  };
}

std::string SelectedHref(const TItemListBox* list) {
  const CalDAV::TCDItem* item = list->SelectedItem();
  return item ? item->FHref : std::string();
}

}  // namespace

void TMainForm::AddRefreshCommands() {
  auto* reload = new QAction(QStringLiteral("Reload everything"), this);
  reload->setObjectName(QStringLiteral("ReloadEverythingAction"));
  reload->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  reload->setShortcutContext(Qt::WindowShortcut);
  addAction(reload);
  connect(reload, &QAction::triggered, this, FReport.Guarded(this, &TMainForm::ReloadEverything));
  FForgetAction = new QAction(QStringLiteral("Forget this calendar..."), this);
  FForgetAction->setObjectName(QStringLiteral("ForgetCalendarAction"));
  addAction(FForgetAction);
  connect(FForgetAction, &QAction::triggered, this,
          FReport.Guarded(this, &TMainForm::ForgetCalendar));
  // A right click on the window, or on a list, offers both.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(FRefreshTimer, &QTimer::timeout, this, [this] { BackgroundRefresh(); });
  FApplyTimer->setInterval(kPendingLookMs);
  connect(FApplyTimer, &QTimer::timeout, this, [this] { ApplyPendingRefresh(); });
}

void TMainForm::UseCopies(const QString& folder) {
  FCopies = folder;
  const int minutes = RefreshIntervalMinutes();
  if (minutes > 0) FRefreshTimer->start(minutes * 60 * 1000);
  if (FCopies.isEmpty() || ServerEd->text().isEmpty()) return;
  const std::string user = ToUTF8(UserNameEd->text());
  Calendar->SetURL(ToUTF8(ServerEd->text()));
  Calendar->SetUserName(user);
  Calendar->SetPassword(ToUTF8(PasswordEd->text()));
  PointCopyAtAccount();
  if (!Calendar->LoadCached()) return;
  // The remembered calendar is the one found last time: no search again.
  FCalendarURL = ServerEd->text();
  FShownCollection = std::make_pair(Calendar->URL(), user);
  FillEvents();
  FillTasks();
  UpdateControls();
  StatusLbl->setText(UpdatedText(Calendar->CacheRefreshedAt(), QDateTime::currentDateTime()));
  // Without the password the server would refuse the first refresh, and the
  // next would come minutes later: it waits for the keyring's answer. A
  // keyring that answers after the wait still brings a refresh, unless one
  // went through already.
  const auto started = std::make_shared<bool>(false);
  // A refresh that could not start then (a dialog open) is tried once more after the wait.
  const auto first = [this, started] {
    if (*started) return;
    BackgroundRefresh();
    *started = FRefresh != nullptr;
  };
  FAccountPassword->WhenAnswered([this, first, started] {
    if (*started && !FLastRefresh)
      BackgroundRefresh();
    else
      first();
  });
  QTimer::singleShot(kKeyringWaitMs, this, first);
}

void TMainForm::UseKeyring(
    std::function<void(const QString& account, std::function<void(const QString&)> done)> reader) {
  FAccountPassword->UseReader(std::move(reader));
  RememberPasswordCB->setEnabled(true);
  RememberPasswordCB->setChecked(ReadRememberedAccount().RememberPassword);
  FAccountPassword->LookUp();
}

void TMainForm::PointCopyAtAccount() {
  if (FCopies.isEmpty()) return;
  Calendar->SetCacheFolder(
      ToUTF8(CopyFolderFor(FCopies, QString::fromStdString(Calendar->URL()), UserNameEd->text())));
}

void TMainForm::SyncLists(TBackgroundWork& work, bool everything) {
  TRefreshOutcome outcome;
  // Neither list changes before both have been read.
  work.Run([&] { outcome = FetchRefresh(*Calendar, everything); });
  // Lists newer than any refresh's result waiting to go in.
  FPendingRefresh.reset();
  ApplyRefresh(std::move(outcome));
}

void TMainForm::ApplyRefresh(TRefreshOutcome outcome) {
  // Changed items are new objects: the selection is kept by resource.
  const std::string eventHref = SelectedHref(FEvents.List);
  const std::string taskHref = SelectedHref(FTasks.List);
  const bool whole = outcome.Fetched.WholeLists;
  Calendar->ApplySync(std::move(outcome.Fetched));
  FLastRefresh = QDateTime::currentMSecsSinceEpoch();
  if (whole) {
    Fill(FEvents, outcome.EventLines, SameResource(eventHref));
    Fill(FTasks, outcome.TaskLines, SameResource(taskHref));
  } else {
    Fill(FEvents, SameResource(eventHref));
    Fill(FTasks, SameResource(taskHref));
  }
  ShowUpdated();
}

void TMainForm::BackgroundRefresh() {
  // An open dialog may hold an item of the lists; another request holds the connection.
  if (FRequest || FRefresh || FPendingRefresh || !FShownCollection ||
      QApplication::activeModalWidget() || Calendar->Transfer())
    return;
  // The password may have come from the keyring since the lists were shown.
  if (ServerEd->text() == FCalendarURL && ToUTF8(UserNameEd->text()) == FShownCollection->second)
    Calendar->SetPassword(ToUTF8(PasswordEd->text()));
  FRefresh = new TRefreshJob(*Calendar, false,
                             [this](TRefreshOutcome outcome) { RefreshEnded(std::move(outcome)); });
}

void TMainForm::RefreshEnded(TRefreshOutcome outcome) {
  FRefresh->deleteLater();
  FRefresh = nullptr;
  if (outcome.Failure) {
    try {
      std::rethrow_exception(outcome.Failure);
    } catch (const CalDAV::ECalDAVCancelled&) {
    } catch (const std::exception& failure) {
      ShowNotUpdated(failure);
    }
    return;
  }
  FPendingRefresh = std::make_unique<TPendingRefresh>();
  FPendingRefresh->Outcome = std::move(outcome);
  // What the user stores or deletes from now on came after the refresh.
  if (!CanApplyRefresh()) FPendingRefresh->Before.emplace(*Calendar);
  ApplyPendingRefresh();
}

bool TMainForm::CanApplyRefresh() const {
  // Dialogs and requests hold items of the lists, or their indexes.
  return !FRequest && !QApplication::activeModalWidget() && !Calendar->Transfer();
}

void TMainForm::ApplyPendingRefresh() {
  if (!FPendingRefresh || !CanApplyRefresh()) {
    if (!FPendingRefresh)
      FApplyTimer->stop();
    else if (!FApplyTimer->isActive())
      FApplyTimer->start();
    return;
  }
  FApplyTimer->stop();
  const std::unique_ptr<TPendingRefresh> pending = std::move(FPendingRefresh);
  if (pending->Before)
    LeaveOut(pending->Outcome.Fetched, pending->Before->ChangedIn(TResourceStates(*Calendar)),
             *Calendar);
  ApplyRefresh(std::move(pending->Outcome));
}

void TMainForm::ReloadEverything() {
  if (FRequest) return;
  // The whole listing takes the place of the refresh under way.
  if (FRefresh) FRefresh->Cancel();
  bool loaded = false;
  Request([&](TBackgroundWork& work) { loaded = Load(work, true); });
  if (loaded) FReport.ReportLoadProblems(Calendar->LoadProblems());
}

void TMainForm::ForgetCalendar() {
  if (FRequest || !FShownCollection) return;
  if (!AskToForgetCalendar(this, QString::fromStdString(Calendar->URL()), Calendar->PendingCount()))
    return;
  // The refresh under way writes into the copy until it ends.
  if (FRefresh) FRefresh->Cancel();
  Request([this](TBackgroundWork&) {
    Calendar->ForgetCache();
    ForgetCollection();
  });
  StatusLbl->clear();
  StatusLbl->setToolTip(QString());
}

void TMainForm::ShowUpdated() {
  const qint64 at = Calendar->CacheRefreshedAt();
  StatusLbl->setText(
      UpdatedText(at ? at : QDateTime::currentSecsSinceEpoch(), QDateTime::currentDateTime()));
  StatusLbl->setToolTip(QString());
}

QString TMainForm::LastUpdated() const {
  const qint64 at = Calendar->CacheRefreshedAt();
  return at ? UpdatedText(at, QDateTime::currentDateTime()).toLower()
            : QStringLiteral("not updated");
}

void TMainForm::ShowOffline() {
  StatusLbl->setText(QStringLiteral("Offline \u2013 %1").arg(LastUpdated()));
}

void TMainForm::ShowNotUpdated(const std::exception& failure) {
  const CalDAV::TFailureText text = CalDAV::DescribeFailure(failure);
  const QString updated = LastUpdated();
  // The next refresh tries again; Refresh tries at once.
  if (dynamic_cast<const CalDAV::EIdConnectionError*>(&failure))
    ShowOffline();
  else
    StatusLbl->setText(QStringLiteral("Not refreshed: %1 (%2)")
                           .arg(QString::fromStdString(text.Summary), updated));
  StatusLbl->setToolTip(QString::fromStdString(text.Summary + "\n" + text.Details));
}

void TMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !FLastRefresh) return;
  if (QDateTime::currentMSecsSinceEpoch() - FLastRefresh < kActivationRefreshMs) return;
  QTimer::singleShot(0, this, [this] { BackgroundRefresh(); });
}
