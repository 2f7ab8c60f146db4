#include "ModalDialog.h"

#include "FailureReport.h"
#include "FormLayout.h"

#include <QPushButton>
#include <QShowEvent>

TModalDialog::TModalDialog(const QString& name, const QString& caption, QSize clientSize,
                           TFailureReport& report)
    : FReport(report) {
  SetUpForm(this, name, caption);
  setFixedSize(clientSize);
  setModal(true);
}

void TModalDialog::reject() {
  done(mrCancel);
}

void TModalDialog::AddButtons(const QRect& okPlace, const QRect& cancelPlace,
                              std::function<void()> onOK) {
  OKBtn = NewControl<QPushButton>(this, "OKBtn", okPlace, QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = NewControl<QPushButton>(this, "CancelBtn", cancelPlace, QStringLiteral("Cancel"));
  connect(OKBtn, &QPushButton::clicked, this, [this, onOK] {
    if (onOK)
      FReport.Run(onOK);
    else
      done(mrOk);
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TModalDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window restored by the desktop keeps what the user typed.
  if (!event->spontaneous()) FReport.Run([this] { FormShow(); });
}
