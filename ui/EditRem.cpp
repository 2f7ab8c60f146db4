#include "EditRem.h"

#include "FormLayout.h"
#include "ListLines.h"
#include "NumberEdit.h"

#include <QComboBox>

TReminderForm::TReminderForm(TFailureReport& report)
    : TModalDialog(QStringLiteral("ReminderForm"), QStringLiteral("Edit reminder"), QSize(234, 82),
                   report) {
  // Created in tab order: the count comes last although it stands between the
  // two combo boxes.
  MethodCB = NewControl<QComboBox>(this, "MethodCB", {16, 16, 65, 21});
  MethodCB->addItems(MethodNames());
  PeriodCB = NewControl<QComboBox>(this, "PeriodCB", {152, 16, 65, 21});
  PeriodCB->addItems(PeriodNames());
  AddButtons({24, 54, 75, 21}, {136, 54, 75, 21});
  NumberEd = NewControl<TNumberEdit>(this, "NumberEd", {88, 16, 59, 22});
  NumberEd->setRange(0, 999);
  NumberEd->setSingleStep(1);
  NumberEd->setValue(5);
  FitRow({MethodCB, NumberEd, PeriodCB});
}
