// The main window with a large calendar, on the offscreen platform: how long
// filling the events list from loaded events takes, and the longest time the
// window's event loop stands still while Connect loads 10,000 events.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "BenchPlan.h"
#include "CalDAV.h"
#include "CalendarGenerator.h"
#include "FailureReport.h"
#include "Main.h"
#include "ServedCalendar.h"

using namespace CalDAVBench;

namespace {

// The event loop is watched by a timer of this period: every gap between two
// of its ticks well above it is time the window could not answer in.
constexpr int kTickMs = 2;
// Connect gets this long to fill the list, whether it blocks or runs in the background.
constexpr int kMostConnectMs = 120000;

// Failures are kept for the benchmark to report; no box is shown.
class TQuietReport : public TFailureReport {
 public:
  QString Failures;

 protected:
  void ShowFailure(const QString& message, const QString& details) override {
    Failures += message + (details.isEmpty() ? QString() : "\n" + details) + "\n";
  }
  void ShowNotice(const QString&, const QString&) override {}
};

// The program's main window as the user first sees it; it makes the global Calendar.
struct TWindow {
  TWindow() {
    Form.show();
    QCoreApplication::processEvents();
  }
  template <class T>
  T* Control(const char* name) {
    return Form.findChild<T*>(QString::fromLatin1(name));
  }

  TQuietReport Report;
  TMainForm Form{Report};
};

// FillEvents over events loaded before: the lines made, sorted and shown. The
// list starts empty each time, as at the first Connect; with `refill` it
// still shows the same events, as when the list is filled again after a change.
void FillEvents(benchmark::State& state, const TGeneratedCalendar& calendar, bool refill) {
  const TServedCalendar served(calendar);
  TWindow window;
  Calendar->SetURL(served.URL());
  Calendar->LoadEvents();
  const int expected = static_cast<int>(calendar.Texts.size());
  auto* list = window.Control<QListWidget>("EventsLB");
  for (auto _ : state) {
    if (!refill) {
      state.PauseTiming();
      list->clear();
      state.ResumeTiming();
    }
    window.Form.FillEvents();
    // The repaint the new lines ask for happens later, in the event loop.
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (list->count() != expected) state.SkipWithError("The list does not show every event.");
  CountPerEvent(state, expected);
}

struct TConnectRun {
  double LongestStallMs = 0;
  double ConnectMs = 0;  // from the click until the list shows every event
  bool Filled = false;
};

// Clicks Connect and runs the event loop until the events list is filled, a
// failure is shown or the time is up, watching the gaps between timer ticks.
// Works alike for a Connect that blocks until it is done and one that loads
// in the background and fills the list later.
TConnectRun WatchConnect(TWindow& window, int expected) {
  auto* events = window.Control<QListWidget>("EventsLB");
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 last = 0, longest = 0, clicked = 0;
  TConnectRun run;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    if (events->count() == expected || !window.Report.Failures.isEmpty()) {
      run.Filled = events->count() == expected;
      run.ConnectMs = static_cast<double>(now - clicked) / 1e6;
      loop.quit();
    }
  });
  QTimer::singleShot(kMostConnectMs, &loop, &QEventLoop::quit);
  QTimer::singleShot(10 * kTickMs, [&] {
    clicked = clock.nsecsElapsed();
    window.Control<QPushButton>("ConnectBtn")->click();
  });
  clock.start();
  tick.start(kTickMs);
  loop.exec();
  run.LongestStallMs = static_cast<double>(longest) / 1e6;
  return run;
}

void ConnectStall(benchmark::State& state, const TGeneratedCalendar& calendar) {
  const TServedCalendar served(calendar);
  const int expected = static_cast<int>(calendar.Texts.size());
  TConnectRun run;
  for (auto _ : state) {
    TWindow window;
    window.Control<QLineEdit>("ServerEd")->setText(QString::fromStdString(served.URL()));
    window.Control<QLineEdit>("UserNameEd")->setText(QStringLiteral("anna"));
    window.Control<QLineEdit>("PasswordEd")->setText(QStringLiteral("secret"));
    run = WatchConnect(window, expected);
    if (!run.Filled) {
      const QString why = window.Report.Failures.isEmpty()
                              ? QStringLiteral("Connect did not fill the list in time.")
                              : "Connect failed: " + window.Report.Failures;
      state.SkipWithError(why.toStdString().c_str());
      break;
    }
  }
  state.counters["stall_ms"] = run.LongestStallMs;
  state.counters["connect_ms"] = run.ConnectMs;
  CountPerEvent(state, expected);
}

void RegisterAll(TCalendars& calendars) {
  RegisterPerSize(calendars, "FillEvents",
                  [](benchmark::State& state, const TGeneratedCalendar& calendar) {
                    FillEvents(state, calendar, false);
                  });
  RegisterPerSize(calendars, "RefillEvents",
                  [](benchmark::State& state, const TGeneratedCalendar& calendar) {
                    FillEvents(state, calendar, true);
                  });
  Repeated(Register(calendars, "ConnectStall", kRatioSize, ConnectStall)->Iterations(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The window remembers the account it connected with: here, in a folder of
  // this run's own, never in the user's settings.
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  return RunBenchmarks(argc, argv, RegisterAll);
}
