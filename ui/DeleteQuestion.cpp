/*
 * Confirmation boxes for deleting an item on the server, forgetting a calendar's local copy, and
 * dropping a change not yet stored. Each is a modal QMessageBox whose Cancel button is both
 * default and escape, so true comes only from a click on the accepting button.
 */
#include "DeleteQuestion.h"

#include "FailureReport.h"
#include "WideText.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// A summary longer than this is cut in the question, which must stay readable.
constexpr qsizetype kSummaryInQuestion = 80;

}  // namespace

bool AskToDelete(QWidget* parent, const QString& kind, const std::u16string& summary) {
  // simplified() folds line breaks and runs of blanks into single spaces. A 100-character summary
  // becomes its first 79 characters plus an ellipsis, 80 in all; one of exactly 80 stays whole.
  QString name = ToQString(summary).simplified();
  if (name.size() > kSummaryInQuestion) name = name.left(kSummaryInQuestion - 1) + QChar(0x2026);
  // A summary that is empty or only blanks gets the wording without a name.
  const QString question = name.isEmpty()
                               ? QStringLiteral("Delete the %1 without a summary?").arg(kind)
                               : QStringLiteral("Delete the %1 \u201c%2\u201d?").arg(kind, name);
  QMessageBox box(QMessageBox::Question, ApplicationTitle(), question, QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("DeleteQuestion"));
  box.setInformativeText(QStringLiteral("It is deleted on the server too."));
  QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::AcceptRole);
  QPushButton* keep = box.addButton(QMessageBox::Cancel);
  // Enter keeps the item: deleting it takes a deliberate choice.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  // Esc presses the Cancel button, so it returns false.
  return box.clickedButton() == remove;
}

namespace {

// A question whose default keeps what would be forgotten.
bool AskToForget(QWidget* parent, const char* name, const QString& question,
                 const QString& detail) {
  QMessageBox box(QMessageBox::Question, ApplicationTitle(), question, QMessageBox::NoButton,
                  parent);
  // The box and its buttons carry object names so they can be found by name.
  box.setObjectName(QString::fromLatin1(name));
  box.setInformativeText(detail);
  QPushButton* forget = box.addButton(QStringLiteral("Forget"), QMessageBox::AcceptRole);
  forget->setObjectName(QStringLiteral("ForgetBtn"));
  QPushButton* keep = box.addButton(QMessageBox::Cancel);
  keep->setObjectName(QStringLiteral("CancelBtn"));
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == forget;
}

}  // namespace

bool AskToForgetCalendar(QWidget* parent, const QString& url, int pending) {
  QString detail = QStringLiteral(
      "Its copy on this computer is deleted and the lists are emptied. Nothing "
      "changes on the server: Connect shows the calendar again.");
  // The count goes in front of the detail. 1 gives the singular sentence; 3 gives "3 changes are
  // not yet on the server and are lost."; 0 adds nothing.
  if (pending > 0)
    detail =
        (pending == 1
             ? QStringLiteral("1 change is not yet on the server and is lost. ")
             : QStringLiteral("%1 changes are not yet on the server and are lost. ").arg(pending)) +
        detail;
  return AskToForget(parent, "ForgetCalendarQuestion",
                     QStringLiteral("Forget the calendar at %1?").arg(url), detail);
}

bool AskToForgetChange(QWidget* parent) {
  return AskToForget(parent, "ForgetChangeQuestion",
                     QStringLiteral("Forget your change of this item?"),
                     QStringLiteral("The item goes back to what the server holds."));
}
