/*
 * Shows a warning box for a certificate that failed verification and stores the choice through
 * Settings: trusting pins the failure's public key for its origin, choosing a CA file keeps that
 * file's path.
 */
#include "TrustQuestion.h"

#include "CalDAV.h"
#include "FailureReport.h"
#include "Settings.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString FromUTF8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool AskToTrust(QWidget* parent, const CalDAV::ECalDAVUntrustedCertificate& failure) {
  const CalDAV::TFailureText text = CalDAV::DescribeFailure(failure);
  QMessageBox box(QMessageBox::Warning, ApplicationTitle(), FromUTF8(text.Summary),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("TrustQuestion"));
  // The summary is shown as plain text as well.
  box.setTextFormat(Qt::PlainText);
  // The certificate's subject and fingerprints come from the server: plain text only.
  box.setInformativeText(FromUTF8(CalDAV::ShownText(failure.Description())));
  box.setDetailedText(FromUTF8(text.Details));
  const QString server = FromUTF8(failure.Origin()).section(QStringLiteral("://"), 1);
  QPushButton* trust = box.addButton(QStringLiteral("Trust this certificate for %1").arg(server),
                                     QMessageBox::AcceptRole);
  trust->setObjectName(QStringLiteral("TrustBtn"));
  QPushButton* authority =
      box.addButton(QStringLiteral("Choose a CA File..."), QMessageBox::ActionRole);
  authority->setObjectName(QStringLiteral("CAFileBtn"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  // Enter and Esc trust nothing: trusting takes a deliberate choice.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == trust) {
    // Without an origin or a pin nothing can be kept, so the answer counts as not trusted.
    if (failure.Origin().empty() || failure.PublicKeyPin().empty()) return false;
    KeepPinnedKey(failure.Origin(), failure.PublicKeyPin());
    return true;
  }
  // Cancel, Esc and closing the box all end here.
  if (box.clickedButton() != authority) return false;
  const QString file = QFileDialog::getOpenFileName(
      parent, QStringLiteral("Certificate authority file"), QString(),
      QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
  // A cancelled file dialog gives an empty name and trusts nothing.
  if (file.isEmpty()) return false;
  KeepTrustedCertificates(file);
  return true;
}
