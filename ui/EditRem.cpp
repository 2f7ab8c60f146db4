/*
 * Builds the reminder dialog's controls in tab order and lays them out as one row that reads like
 * the reminder, with the address below it. Choosing a method in MethodCB runs ShowMethod, which
 * shows the address only for e-mail and fills it from FindAddress when it is blank. The caller
 * sets the controls before running the dialog and reads them back afterwards. OK closes it only
 * when an e-mail reminder has an address that IsMailAddress accepts.
 */
#include "EditRem.h"

#include "FailureReport.h"
#include "FormLayout.h"
#include "NumberEdit.h"
#include "ReminderText.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

TReminderForm::TReminderForm(TFailureReport& report)
    : TModalDialog(QStringLiteral("ReminderForm"), QStringLiteral("Edit reminder"), QSize(234, 82),
                   report) {
  NoteLbl = NewControl<QLabel>(this, "NoteLbl", QString());
  NoteLbl->setWordWrap(true);
  // Stays hidden until SetNote gets a non-empty note.
  NoteLbl->hide();
  // Created in tab order: the count comes after the buttons although it
  // stands between the first two combo boxes.
  MethodCB = NewControl<QComboBox>(this, "MethodCB");
  MethodCB->addItems(MethodNames());
  PeriodCB = NewControl<QComboBox>(this, "PeriodCB");
  PeriodCB->addItems(PeriodNames());
  RelationCB = NewControl<QComboBox>(this, "RelationCB");
  RelationCB->addItems(RelationNames());
  AddressEd = NewControl<QLineEdit>(this, "AddressEd");
  AddressEd->setPlaceholderText(QStringLiteral("name@example.com"));
  AddressLbl = NewLabel(this, "AddressLbl", QStringLiteral("To:"), AddressEd);
  QBoxLayout* buttons = AddButtons([this] { OKBtnClick(); });
  NumberEd = NewControl<TNumberEdit>(this, "NumberEd");
  NumberEd->setRange(0, 999);
  NumberEd->setSingleStep(1);
  // The count shows 5 until the caller sets it.
  NumberEd->setValue(5);

  // One row that reads like the reminder's line, the address and the buttons below it.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NoteLbl);
  layout->addLayout(NewRow({MethodCB, NumberEd, PeriodCB, RelationCB}));
  auto* address = new QHBoxLayout;
  address->addWidget(AddressLbl);
  address->addWidget(AddressEd, 1);
  layout->addLayout(address);
  layout->addLayout(buttons);
  // With a fixed size the dialog resizes itself whenever the note or the address row is shown or
  // hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Hidden until ShowMethod runs with e-mail chosen.
  AddressLbl->hide();
  AddressEd->hide();

  // Wrapped by Guarded, so a failure inside ShowMethod is reported instead of leaving the signal.
  connect(MethodCB, &QComboBox::currentIndexChanged, this,
          FReport.Guarded(this, &TReminderForm::ShowMethod));
}

void TReminderForm::SetNote(const QString& note) {
  NoteLbl->setText(note);
  NoteLbl->setVisible(!note.isEmpty());
}

void TReminderForm::ShowMethod() {
  const bool email = MethodCB->currentIndex() == CalDAV::ReminderEmail;
  AddressLbl->setVisible(email);
  AddressEd->setVisible(email);
  // Only a blank or all-space address is filled in, so a typed address survives switching away
  // from e-mail and back. FindAddress may be unset.
  if (email && AddressEd->text().trimmed().isEmpty() && FindAddress)
    AddressEd->setText(FindAddress());
}

void TReminderForm::OKBtnClick() {
  if (MethodCB->currentIndex() == CalDAV::ReminderEmail &&
      !CalDAV::IsMailAddress(AddressEd->text().trimmed().toStdString())) {
    AddressEd->setFocus();
    // done is never reached, so the dialog stays open with the cursor in the address field.
    throw CalDAV::ECalDAVError(
        "An e-mail reminder needs the address it goes to: enter it beside \"To:\".");
  }
  done(mrOk);
}
