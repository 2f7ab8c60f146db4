#include "OccurrenceQuestion.h"

#include "FailureReport.h"
#include "WideText.h"

#include <QMessageBox>
#include <QPushButton>

TOccurrenceChoice AskWhichOccurrences(QWidget* parent, const QString& action,
                                      const std::u16string& summary) {
  const QString name = ToQString(summary).simplified().left(80);
  QMessageBox box(QMessageBox::Question, ApplicationTitle(),
                  QStringLiteral("%1 \u201c%2\u201d, which repeats:").arg(action, name),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("OccurrenceQuestion"));
  box.setInformativeText(QStringLiteral("Which of its occurrences?"));
  QPushButton* only =
      box.addButton(QStringLiteral("Only this occurrence"), QMessageBox::AcceptRole);
  only->setObjectName(QStringLiteral("OnlyThisBtn"));
  QPushButton* following =
      box.addButton(QStringLiteral("This and all following"), QMessageBox::AcceptRole);
  following->setObjectName(QStringLiteral("ThisAndFollowingBtn"));
  QPushButton* all = box.addButton(QStringLiteral("All occurrences"), QMessageBox::AcceptRole);
  all->setObjectName(QStringLiteral("AllBtn"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(only);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == only) return TOccurrenceChoice::OnlyThis;
  if (box.clickedButton() == following) return TOccurrenceChoice::ThisAndFollowing;
  if (box.clickedButton() == all) return TOccurrenceChoice::All;
  return TOccurrenceChoice::Cancel;
}
