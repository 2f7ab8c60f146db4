#include "Background.h"

#include "ItemSnapshot.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

constexpr int kProgressMs = 100;
// How often a work waiting for the calendar looks whether it is free.
constexpr int kClaimLookMs = 20;

}  // namespace

TBackgroundWork::TBackgroundWork(CalDAV::TCDCalendar& calendar, std::function<void()> progress)
    : FCalendar(calendar), FProgress(std::move(progress)) {}

TBackgroundWork::~TBackgroundWork() {
  if (FCalendar.Transfer() == &FTransfer) FCalendar.SetTransfer(nullptr);
}

void TBackgroundWork::Claim() {
  FTransfer.CheckCancelled();
  if (FCalendar.Transfer() == &FTransfer) return;
  if (FCalendar.Transfer()) {
    // The other work ends on the GUI thread, in an event this loop handles.
    const TOverrideCursor busy(Qt::BusyCursor);
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
      if (!FCalendar.Transfer() || FTransfer.Cancelled()) loop.quit();
    });
    look.start(kClaimLookMs);
    loop.exec();
    FTransfer.CheckCancelled();
    // Only quitting the application leaves the calendar held.
    if (FCalendar.Transfer()) FTransfer.Cancel();
    FTransfer.CheckCancelled();
  }
  FCalendar.SetTransfer(&FTransfer);
}

void TBackgroundWork::Run(const std::function<void()>& work) {
  Claim();
  const TOverrideCursor busy(Qt::BusyCursor);
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
    // Posted, so that the loop quits on the GUI thread.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer ticks;
  if (FProgress) {
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [this] { FProgress(); });
    ticks.start(kProgressMs);
  }
  loop.exec();
  // The loop ends before the work only when the application quits: no one
  // waits for the work any more.
  if (!done.load()) FTransfer.Cancel();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void RunOnCopy(TBackgroundWork& background, CalDAV::TCDItem& item,
               const std::function<void(CalDAV::TCDItem& copy)>& work) {
  const std::unique_ptr<CalDAV::TCDItem> copy = CopyOf(item);
  const auto takeOver = [&] {
    TItemSnapshot(*copy).Restore(item);
    TakeStoreOutcomes(item, *copy);
  };
  try {
    background.Run([&] { work(*copy); });
  } catch (...) {
    takeOver();
    throw;
  }
  takeOver();
}

TOverrideCursor::TOverrideCursor(Qt::CursorShape shape) {
  QApplication::setOverrideCursor(shape);
}

TOverrideCursor::~TOverrideCursor() {
  QApplication::restoreOverrideCursor();
}

TKeptFocus::TKeptFocus(QWidget* window) : FFocus(window->focusWidget()) {}

void TKeptFocus::Restore() const {
  if (FFocus && FFocus->isEnabled() && FFocus->window()->focusWidget() != FFocus)
    FFocus->setFocus(Qt::OtherFocusReason);
}

TDisabledControls::TDisabledControls(QWidget* window, const std::vector<QWidget*>& kept)
    : FFocus(window) {
  for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (std::find(kept.begin(), kept.end(), control) != kept.end() ||
        control->testAttribute(Qt::WA_Disabled))
      continue;
    control->setEnabled(false);
    FDisabled.emplace_back(control);
  }
}

TDisabledControls::~TDisabledControls() {
  for (const auto& control : FDisabled)
    if (control) control->setEnabled(true);
  FFocus.Restore();
}
