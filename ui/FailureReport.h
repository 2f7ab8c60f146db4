// The application's one report of failures: every handler of every window runs
// through Run, so no exception ever crosses Qt's event loop.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace CalDAV {
struct TCDLoadProblem;
}

class TFailureReport {
 public:
  TFailureReport() = default;
  virtual ~TFailureReport() = default;
  TFailureReport(const TFailureReport&) = delete;
  TFailureReport& operator=(const TFailureReport&) = delete;

  // Runs one handler; a failure ends it at the failing step and is shown, and
  // what the handler did before that step stays done.
  void Run(const std::function<void()>& handler) noexcept;

  // Shows one failure: a plain sentence of what happened and what to try, with
  // the status line, the server's text and the library's wording as details.
  // A cancelled request is no failure: it shows nothing.
  void Report(const std::exception& failure);

  // Names the resources a load left out, with the reason for each.
  void ReportLoadProblems(const std::vector<CalDAV::TCDLoadProblem>& problems);

  // Wraps a handler of a window for connecting it to a signal.
  template <class TForm>
  auto Guarded(TForm* form, void (TForm::*handler)()) {
    return [this, form, handler] { Run([form, handler] { (form->*handler)(); }); };
  }

 protected:
  // The boxes themselves; tests replace them so that nothing blocks.
  virtual void ShowFailure(const QString& message, const QString& details);
  virtual void ShowNotice(const QString& message, const QString& details);
};

// The executable's file name without its directory, cut at its first full stop.
QString ApplicationTitle();
