// Where the reminders read the time and how they wait for a moment: the
// desktop's clock and a timer, or a clock that a test moves by hand.
#pragma once

#include <QTimer>

#include <functional>

#include "CalDAV.h"

class TReminderClock {
 public:
  virtual ~TReminderClock() = default;
  // The current local wall-clock time.
  virtual CalDAV::TDateTime Now() const = 0;
  // Calls `due` once when Now() has reached `at`; a later call takes its place.
  virtual void CallAt(CalDAV::TDateTime at, std::function<void()> due) = 0;
};

// The desktop's clock. The timer looks at the clock at least once a minute, so
// that a machine waking from sleep or a clock set forward is noticed within a
// minute, not when a long timer would have run out.
class TSystemReminderClock : public TReminderClock {
 public:
  TSystemReminderClock();
  CalDAV::TDateTime Now() const override;
  void CallAt(CalDAV::TDateTime at, std::function<void()> due) override;

 private:
  void Wait();
  void Tick();

  QTimer FTimer;
  CalDAV::TDateTime FAt = 0;
  std::function<void()> FDue;
};
