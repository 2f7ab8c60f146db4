#include "Settings.h"

#include "Keyring.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>

namespace {

const QString kURL = QStringLiteral("Account/URL");
const QString kUserName = QStringLiteral("Account/UserName");
const QString kRememberPassword = QStringLiteral("Account/RememberPassword");

// The user's own settings file, whatever the running program calls itself.
class TUserSettings : public QSettings {
 public:
  TUserSettings()
      : QSettings(QSettings::UserScope, QString::fromLatin1(kSettingsOrganisation),
                  QString::fromLatin1(kSettingsApplication)) {}
};

}  // namespace

TRememberedAccount ReadRememberedAccount() {
  TUserSettings settings;
  return {settings.value(kURL).toString(), settings.value(kUserName).toString(),
          settings.value(kRememberPassword).toBool()};
}

void WriteRememberedAccount(const TRememberedAccount& account) {
  TUserSettings settings;
  settings.setValue(kURL, account.URL);
  settings.setValue(kUserName, account.UserName);
  settings.setValue(kRememberPassword, account.RememberPassword);
}

void ShowRememberedAccount(QLineEdit* server, QLineEdit* userName, QLineEdit* password,
                           QCheckBox* rememberPassword) {
  const TRememberedAccount account = ReadRememberedAccount();
  server->setText(account.URL);
  userName->setText(account.UserName);
  if (!Keyring::Available()) {
    rememberPassword->setEnabled(false);
    rememberPassword->setToolTip(
        QStringLiteral("No desktop keyring (Secret Service) runs, so the password cannot be "
                       "remembered."));
    return;
  }
  rememberPassword->setChecked(account.RememberPassword);
  if (!account.RememberPassword || account.URL.isEmpty()) return;
  // The keyring answers later; what the user typed meanwhile stays.
  Keyring::Read(Keyring::Account(account.URL, account.UserName),
                [field = QPointer<QLineEdit>(password)](const QString& text) {
                  if (field && field->text().isEmpty()) field->setText(text);
                });
}

void RememberAccount(const QString& url, const QString& userName, const QString& password,
                     const QCheckBox* rememberPassword) {
  const TRememberedAccount before = ReadRememberedAccount();
  const bool keep = rememberPassword->isEnabled() && rememberPassword->isChecked();
  WriteRememberedAccount({url, userName, keep});
  if (!rememberPassword->isEnabled()) return;
  if (keep)
    Keyring::Write(Keyring::Account(url, userName), password);
  else if (before.RememberPassword)
    Keyring::Forget(Keyring::Account(before.URL, before.UserName));
}
