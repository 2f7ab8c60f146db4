// A refresh that runs on a worker thread while the window goes on as usual:
// the lists stay open, their items can be opened, and what the refresh read
// reaches the GUI thread as a value once its requests have ended. It holds the
// calendar meanwhile, so that another request waits for it (TBackgroundWork).
#pragma once

#include <QObject>

#include <functional>
#include <thread>

#include "CalDAV.h"
#include "RefreshOutcome.h"

// Sends the requests of a refresh and reads what they bring, leaving the
// lists alone: the part of a refresh that runs on a worker thread.
TRefreshOutcome FetchRefresh(CalDAV::TCDCalendar& calendar, bool everything);

class TRefreshJob : public QObject {
 public:
  using TDone = std::function<void(TRefreshOutcome outcome)>;
  // Starts at once; the calendar must be free. `done` runs on the GUI thread
  // once the requests have ended and the calendar is free again; the job may
  // be deleted from there (deleteLater).
  TRefreshJob(CalDAV::TCDCalendar& calendar, bool everything, TDone done);
  // Ends the requests under way and waits for the worker; `done` does not run.
  ~TRefreshJob() override;
  TRefreshJob(const TRefreshJob&) = delete;
  TRefreshJob& operator=(const TRefreshJob&) = delete;

  // Ends the requests under way; `done` then runs with the failure.
  void Cancel() { FTransfer.Cancel(); }

 private:
  void Finish();

  CalDAV::TCDCalendar& FCalendar;
  TDone FDone;
  CalDAV::TCDTransfer FTransfer;
  TRefreshOutcome FOutcome;
  std::thread FWorker;
};
