#include "EditRem.h"

#include "FormLayout.h"
#include "ListLines.h"
#include "NumberEdit.h"

#include <QBoxLayout>
#include <QComboBox>

TReminderForm::TReminderForm(TFailureReport& report)
    : TModalDialog(QStringLiteral("ReminderForm"), QStringLiteral("Edit reminder"), QSize(234, 82),
                   report) {
  // Created in tab order: the count comes last although it stands between the
  // two combo boxes.
  MethodCB = NewControl<QComboBox>(this, "MethodCB");
  MethodCB->addItems(MethodNames());
  PeriodCB = NewControl<QComboBox>(this, "PeriodCB");
  PeriodCB->addItems(PeriodNames());
  QBoxLayout* buttons = AddButtons();
  NumberEd = NewControl<TNumberEdit>(this, "NumberEd");
  NumberEd->setRange(0, 999);
  NumberEd->setSingleStep(1);
  NumberEd->setValue(5);

  // One row that reads like the reminder's line, the buttons below it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(NewRow({MethodCB, NumberEd, PeriodCB}));
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
