#include "ReminderClock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMsPerDay = 86400000.0;
// The longest the timer waits before it looks at the clock again.
constexpr int kLongestWaitMs = 60 * 1000;

}  // namespace

TSystemReminderClock::TSystemReminderClock() {
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::CoarseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
}

CalDAV::TDateTime TSystemReminderClock::Now() const {
  return CalDAV::Now();
}

void TSystemReminderClock::CallAt(CalDAV::TDateTime at, std::function<void()> due) {
  FAt = at;
  FDue = std::move(due);
  Wait();
}

void TSystemReminderClock::Wait() {
  const double ms = std::ceil((FAt - Now()) * kMsPerDay);
  FTimer.start(static_cast<int>(std::clamp(ms, 0.0, double{kLongestWaitMs})));
}

void TSystemReminderClock::Tick() {
  if (!FDue) return;
  if (Now() < FAt) return Wait();
  // The handler may set the next moment: it takes the callback over first.
  const std::function<void()> due = std::move(FDue);
  FDue = nullptr;
  due();
}
