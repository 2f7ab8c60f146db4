/*
 * Builds a question box with three accept-role buttons and a Cancel button, runs it modally and
 * maps the clicked button to a choice.
 */
#include "OccurrenceQuestion.h"

#include "FailureReport.h"
#include "WideText.h"

#include <QMessageBox>
#include <QPushButton>

TOccurrenceChoice AskWhichOccurrences(QWidget* parent, TOccurrenceAction action,
                                      const std::u16string& summary) {
  // simplified() folds line breaks and runs of spaces so a multi-line summary fits one line.
  // left(80) then keeps at most 80 characters.
  const QString name = ToQString(summary).simplified().left(80);
  const QString question = action == TOccurrenceAction::Delete
                               ? QStringLiteral("Delete \u201c%1\u201d, which repeats:")
                               : QStringLiteral("Change \u201c%1\u201d, which repeats:");
  // The box starts with no buttons; the four below are added in order.
  QMessageBox box(QMessageBox::Question, ApplicationTitle(), question.arg(name),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("OccurrenceQuestion"));
  box.setInformativeText(QStringLiteral("Which of its occurrences?"));
  // All three choices share AcceptRole, so the answer comes from clickedButton(), not from
  // exec()'s result.
  QPushButton* only =
      box.addButton(QStringLiteral("Only this occurrence"), QMessageBox::AcceptRole);
  // The object names let each button be found by name.
  only->setObjectName(QStringLiteral("OnlyThisBtn"));
  QPushButton* following =
      box.addButton(QStringLiteral("This and all following"), QMessageBox::AcceptRole);
  following->setObjectName(QStringLiteral("ThisAndFollowingBtn"));
  QPushButton* all = box.addButton(QStringLiteral("All occurrences"), QMessageBox::AcceptRole);
  all->setObjectName(QStringLiteral("AllBtn"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(action == TOccurrenceAction::Delete ? cancel : only);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == only) return TOccurrenceChoice::OnlyThis;
  if (box.clickedButton() == following) return TOccurrenceChoice::ThisAndFollowing;
  if (box.clickedButton() == all) return TOccurrenceChoice::All;
  // Reached through Cancel, Esc, or any other close.
  return TOccurrenceChoice::Cancel;
}
