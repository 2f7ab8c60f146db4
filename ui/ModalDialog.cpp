#include "ModalDialog.h"

#include "FailureReport.h"
#include "FormLayout.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QShowEvent>

TModalDialog::TModalDialog(const QString& name, const QString& caption, QSize clientSize,
                           TFailureReport& report)
    : FReport(report) {
  SetUpForm(this, name, caption);
  // The layout's minimum size wins when the desktop's font needs more room.
  resize(clientSize);
  setModal(true);
}

void TModalDialog::reject() {
  done(mrCancel);
}

QBoxLayout* TModalDialog::AddButtons(std::function<void()> onOK) {
  OKBtn = NewControl<QPushButton>(this, "OKBtn", QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = NewControl<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
  connect(OKBtn, &QPushButton::clicked, this, [this, onOK] {
    if (onOK) FReport.Run(onOK);
    done(mrOk);
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(OKBtn);
  row->addWidget(CancelBtn);
  return row;
}

void TModalDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window restored by the desktop keeps what the user typed.
  if (!event->spontaneous()) FReport.Run([this] { FormShow(); });
}
