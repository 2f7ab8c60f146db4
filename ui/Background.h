// The network work of a handler runs on a worker thread, while the handler
// waits for it in a local event loop: the windows repaint and take input
// meanwhile, and the handler goes on afterwards as if the work had run in
// place. The core is not thread-safe, so the work touches only what no GUI
// handler reads meanwhile: the calendar's HTTP client and objects of its own
// (the fetch steps of a load, a copy of the item it stores or deletes).
#pragma once

#include <QPointer>

#include <functional>
#include <vector>

#include "CalDAV.h"

class QWidget;

// The requests of one handler. From its first request until it ends, the
// calendar's requests report their progress to it and end once it is
// cancelled; the calendar takes one handler's requests at a time, and those of
// another wait until its work has ended.
class TBackgroundWork {
 public:
  // `progress` runs on the GUI thread every tenth of a second while work runs.
  explicit TBackgroundWork(CalDAV::TCDCalendar& calendar, std::function<void()> progress = {});
  ~TBackgroundWork();
  TBackgroundWork(const TBackgroundWork&) = delete;
  TBackgroundWork& operator=(const TBackgroundWork&) = delete;

  // Runs `work` on a worker thread, with the busy pointer shown, and returns
  // once it has ended, rethrowing its failure. Once cancelled, fails with
  // ECalDAVCancelled at once.
  void Run(const std::function<void()>& work);
  // Waits, with the windows taking input, until no other work holds the
  // calendar, then holds it until this one ends. Run does it first; a handler
  // that changes the calendar's settings before its first request does it
  // before them. Fails with ECalDAVCancelled once cancelled.
  void Claim();
  // Ends the work under way at once, and every later one.
  void Cancel() { FTransfer.Cancel(); }
  const CalDAV::TCDTransfer& Transfer() const { return FTransfer; }

 private:
  CalDAV::TCDCalendar& FCalendar;
  std::function<void()> FProgress;
  CalDAV::TCDTransfer FTransfer;
};

// Runs `work` through `background` on a copy of `item`, so that the GUI thread
// may read the item meanwhile; the item then takes over the copy's state,
// whatever became of the work.
void RunOnCopy(TBackgroundWork& background, CalDAV::TCDItem& item,
               const std::function<void(CalDAV::TCDItem& copy)>& work);

// Shows `shape` as the pointer over every window while it lives.
class TOverrideCursor {
 public:
  explicit TOverrideCursor(Qt::CursorShape shape);
  ~TOverrideCursor();
  TOverrideCursor(const TOverrideCursor&) = delete;
  TOverrideCursor& operator=(const TOverrideCursor&) = delete;
};

// Puts the focus back where it was in `window` when this was made, once the
// controls that disabling moved it away from are enabled again. The window's
// own focus counts, not the application's: keys reach a window that is not
// the active one too.
class TKeptFocus {
 public:
  explicit TKeptFocus(QWidget* window);
  void Restore() const;

 private:
  QPointer<QWidget> FFocus;
};

// Disables every control of `window` but those `kept` while it lives; then
// each is as it was, and the focus too.
class TDisabledControls {
 public:
  TDisabledControls(QWidget* window, const std::vector<QWidget*>& kept);
  ~TDisabledControls();
  TDisabledControls(const TDisabledControls&) = delete;
  TDisabledControls& operator=(const TDisabledControls&) = delete;

 private:
  TKeptFocus FFocus;
  std::vector<QPointer<QWidget>> FDisabled;
};
