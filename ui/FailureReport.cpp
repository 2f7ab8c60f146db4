/*
 * Turns failures into message boxes titled by ApplicationTitle. Run calls a handler and catches
 * everything it throws. Report skips cancelled requests and shows DescribeFailure's summary, with
 * its details. ReportLoadProblems lists the resources a load left out. ShowFailure uses a critical
 * box and ShowNotice a warning box, and both block in ShowBox until the user closes the box.
 */
#include "FailureReport.h"

#include "CalDAV.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// A long list of left-out resources would make the box taller than the screen;
// the rest goes into the details.
constexpr size_t kProblemsInText = 10;

QString FromUTF8(const std::string& text) {
  // Decodes the bytes as UTF-8, taking the length from the string instead of looking for a
  // terminator.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ShowBox(QMessageBox::Icon icon, const QString& message, const QString& details) {
  QMessageBox box(icon, ApplicationTitle(), message, QMessageBox::Ok);
  // With no details the box has no details section at all.
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

}  // namespace

QString ApplicationTitle() {
  const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  // The file name is cut at its first full stop, e.g. "my.cal.bin" becomes "my".
  return file.section(QLatin1Char('.'), 0, 0);
}

void TFailureReport::Run(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& failure) {
    Report(failure);
  } catch (...) {
    // An exception not derived from std::exception carries no text to show.
    ShowFailure(QStringLiteral("Unknown failure."), {});
  }
}

void TFailureReport::Report(const std::exception& failure) {
  // The user ended the request: nothing went wrong.
  if (dynamic_cast<const CalDAV::ECalDAVCancelled*>(&failure)) return;
  const CalDAV::TFailureText text = CalDAV::DescribeFailure(failure);
  ShowFailure(FromUTF8(text.Summary), FromUTF8(text.Details));
}

void TFailureReport::ReportLoadProblems(const std::vector<CalDAV::TCDLoadProblem>& problems) {
  if (problems.empty()) return;
  QString message = QStringLiteral("These resources could not be read and are not listed:");
  QString details;
  for (size_t i = 0; i < problems.size(); ++i) {
    // Both come from the server's reply: control characters show escaped.
    const QString line = FromUTF8(CalDAV::ShownText(problems[i].Href, 200)) + QStringLiteral(": ") +
                         FromUTF8(CalDAV::ShownText(problems[i].Reason));
    if (i < kProblemsInText) message += QLatin1Char('\n') + line;
    details += line + QLatin1Char('\n');
  }
  // For example, with 13 problems the text lists 10 and adds "... and 3 more.", while the details
  // hold all 13.
  if (problems.size() > kProblemsInText)
    message += QStringLiteral("\n... and %1 more.").arg(problems.size() - kProblemsInText);
  // Details are attached only when the text had to leave some lines out.
  ShowNotice(message, problems.size() > kProblemsInText ? details : QString());
}

void TFailureReport::ShowFailure(const QString& message, const QString& details) {
  ShowBox(QMessageBox::Critical, message, details);
}

void TFailureReport::ShowNotice(const QString& message, const QString& details) {
  ShowBox(QMessageBox::Warning, message, details);
}
