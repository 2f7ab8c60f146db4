// The main window's refreshes: the lists start from the local copy, a
// refresh brings them to the server's state with the fewest requests, and the
// window refreshes by itself every few minutes and when the user comes back
// to it. A refresh the user did not ask for fails quietly, in the status line.
#include "AccountPassword.h"
#include "Background.h"
#include "FailureReport.h"
#include "ListLines.h"
#include "LocalCopies.h"
#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// A refresh by itself when the user comes back after this long.
constexpr qint64 kActivationRefreshMs = 60 * 1000;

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
  connect(FRefreshTimer, &QTimer::timeout, this, [this] { BackgroundRefresh(); });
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
  // Once the window shows, and the keyring has given the password.
  FAccountPassword->AfterLookUp([this] { BackgroundRefresh(); });
}

void TMainForm::PointCopyAtAccount() {
  if (FCopies.isEmpty()) return;
  Calendar->SetCacheFolder(
      ToUTF8(CopyFolderFor(FCopies, QString::fromStdString(Calendar->URL()), UserNameEd->text())));
}

void TMainForm::SyncLists(TBackgroundWork& work, bool everything) {
  // Changed items are new objects: the selection is kept by resource.
  const std::string eventHref = SelectedHref(FEvents.List);
  const std::string taskHref = SelectedHref(FTasks.List);
  CalDAV::TCDSyncFetched fetched;
  std::vector<TItemLine> eventLines, taskLines;
  // Neither list changes before both have been read. Whole lists get their
  // lines made there too, from items no other thread sees yet.
  work.Run([&] {
    fetched = Calendar->FetchSync(everything);
    if (!fetched.WholeLists) return;
    eventLines = EventLines(fetched.Events.Items);
    taskLines = TaskLines(fetched.Tasks.Items);
  });
  const bool whole = fetched.WholeLists;
  Calendar->ApplySync(std::move(fetched));
  FLastRefresh = QDateTime::currentMSecsSinceEpoch();
  if (whole) {
    Fill(FEvents, eventLines, SameResource(eventHref));
    Fill(FTasks, taskLines, SameResource(taskHref));
  } else {
    Fill(FEvents, SameResource(eventHref));
    Fill(FTasks, SameResource(taskHref));
  }
  ShowUpdated();
}

void TMainForm::BackgroundRefresh() {
  // An open dialog may hold an item of the lists; another request holds the connection.
  if (FRequest || !FShownCollection || QApplication::activeModalWidget()) return;
  // The password may have come from the keyring since the lists were shown.
  if (ServerEd->text() == FCalendarURL && ToUTF8(UserNameEd->text()) == FShownCollection->second)
    Calendar->SetPassword(ToUTF8(PasswordEd->text()));
  try {
    Request([this](TBackgroundWork& work) { SyncLists(work, false); });
  } catch (const CalDAV::ECalDAVCancelled&) {
  } catch (const std::exception& failure) {
    ShowNotUpdated(failure);
  }
}

void TMainForm::ReloadEverything() {
  if (FRequest) return;
  bool loaded = false;
  Request([&](TBackgroundWork& work) { loaded = Load(work, true); });
  if (loaded) FReport.ReportLoadProblems(Calendar->LoadProblems());
}

void TMainForm::ShowUpdated() {
  const qint64 at = Calendar->CacheRefreshedAt();
  StatusLbl->setText(
      UpdatedText(at ? at : QDateTime::currentSecsSinceEpoch(), QDateTime::currentDateTime()));
  StatusLbl->setToolTip(QString());
}

void TMainForm::ShowNotUpdated(const std::exception& failure) {
  const CalDAV::TFailureText text = CalDAV::DescribeFailure(failure);
  const qint64 at = Calendar->CacheRefreshedAt();
  const QString updated =
      at ? UpdatedText(at, QDateTime::currentDateTime()).toLower() : QStringLiteral("not updated");
  // The next refresh tries again; Refresh tries at once.
  if (dynamic_cast<const CalDAV::EIdConnectionError*>(&failure))
    StatusLbl->setText(QStringLiteral("Offline \u2013 %1").arg(updated));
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
