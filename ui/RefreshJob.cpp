#include "RefreshJob.h"

TRefreshOutcome FetchRefresh(CalDAV::TCDCalendar& calendar, bool everything) {
  TRefreshOutcome outcome;
  outcome.Fetched = calendar.FetchSync(everything);
  if (outcome.Fetched.WholeLists) {
    outcome.EventLines = EventLines(outcome.Fetched.Events.Items);
    outcome.TaskLines = TaskLines(outcome.Fetched.Tasks.Items);
  }
  return outcome;
}

TRefreshJob::TRefreshJob(CalDAV::TCDCalendar& calendar, bool everything, TDone done)
    : FCalendar(calendar), FDone(std::move(done)) {
  FCalendar.SetTransfer(&FTransfer);
  FWorker = std::thread([this, everything] {
    try {
      FOutcome = FetchRefresh(FCalendar, everything);
    } catch (...) {
      FOutcome.Failure = std::current_exception();
    }
    // Queued to this object: dropped if it is deleted first.
    QMetaObject::invokeMethod(
        this, [this] { Finish(); }, Qt::QueuedConnection);
  });
}

TRefreshJob::~TRefreshJob() {
  // Once finished, the job no longer touches the calendar, which may be gone.
  if (!FWorker.joinable()) return;
  FTransfer.Cancel();
  FWorker.join();
  if (FCalendar.Transfer() == &FTransfer) FCalendar.SetTransfer(nullptr);
}

void TRefreshJob::Finish() {
  FWorker.join();
  FCalendar.SetTransfer(nullptr);
  // The last thing done here: `done` may delete the job later.
  const TDone done = std::move(FDone);
  done(std::move(FOutcome));
}
