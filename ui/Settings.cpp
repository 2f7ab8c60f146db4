/*
 * Reads and writes the account, certificate trust and stored-password settings through a QSettings
 * made anew in each function, always filed under the names from Settings.h. Pinned keys are kept
 * as a list of "origin pin" strings: ApplyTrustedCertificates splits them into the HTTP settings'
 * map, and KeepPinnedKey rewrites the list with one entry per origin.
 */
#include "Settings.h"

#include "CalDAV.h"
#include "Keyring.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>

namespace {

const QString kURL = QStringLiteral("Account/URL");
const QString kUserName = QStringLiteral("Account/UserName");
const QString kRememberPassword = QStringLiteral("Account/RememberPassword");
// "origin pin" pairs: an origin holds slashes, which QSettings reads as groups.
const QString kPinnedKeys = QStringLiteral("Certificates/PinnedKeys");
const QString kTrustedCertificates = QStringLiteral("Certificates/TrustedCertificates");
const QString kStoredPasswords = QStringLiteral("Account/StoredPasswords");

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

void ShowRememberedAccount(QLineEdit* server, QLineEdit* userName, QCheckBox* rememberPassword) {
  const TRememberedAccount account = ReadRememberedAccount();
  server->setText(account.URL);
  userName->setText(account.UserName);
  // Without a keyring the box is disabled and not set from the stored value, so RememberAccount
  // then records false.
  if (!Keyring::Available()) {
    rememberPassword->setEnabled(false);
    rememberPassword->setToolTip(
        QStringLiteral("No desktop keyring (Secret Service) runs, so the password cannot be "
                       "remembered."));
    return;
  }
  rememberPassword->setChecked(account.RememberPassword);
}

void RememberAccount(const QString& url, const QString& userName,
                     const QCheckBox* rememberPassword) {
  // A disabled box counts as unchecked even if it shows a check.
  WriteRememberedAccount(
      {url, userName, rememberPassword->isEnabled() && rememberPassword->isChecked()});
}

void ApplyTrustedCertificates(CalDAV::THttpSettings& settings) {
  TUserSettings stored;
  // Cleared first so a pin gone from the settings does not linger in the map.
  settings.PinnedKeys.clear();
  for (const QString& pair : stored.value(kPinnedKeys).toStringList()) {
    // The first space splits origin from pin; section 1 onward keeps the rest, spaces included. An
    // entry without a space has an empty pin and is skipped.
    const QString origin = pair.section(QLatin1Char(' '), 0, 0);
    const QString pin = pair.section(QLatin1Char(' '), 1);
    if (!origin.isEmpty() && !pin.isEmpty())
      settings.PinnedKeys[origin.toStdString()] = pin.toStdString();
  }
  settings.TrustedCertificates = stored.value(kTrustedCertificates).toString().toStdString();
}

void ApplyTrustedCertificates(CalDAV::TCDCalendar& calendar) {
  // The calendar's settings are read, changed and set back whole.
  CalDAV::THttpSettings settings = calendar.HttpSettings();
  ApplyTrustedCertificates(settings);
  calendar.SetHttpSettings(settings);
}

void KeepPinnedKey(const std::string& origin, const std::string& pin) {
  TUserSettings stored;
  QStringList pairs;
  const QString prefix = QString::fromStdString(origin) + QLatin1Char(' ');
  // One pin per origin: a key trusted anew replaces the old one.
  for (const QString& pair : stored.value(kPinnedKeys).toStringList())
    if (!pair.startsWith(prefix)) pairs.append(pair);
  pairs.append(prefix + QString::fromStdString(pin));
  stored.setValue(kPinnedKeys, pairs);
}

void KeepTrustedCertificates(const QString& file) {
  TUserSettings().setValue(kTrustedCertificates, file);
}

QStringList ReadStoredPasswordAccounts() {
  // Names of keyring accounts only; a key never set reads as an empty list.
  return TUserSettings().value(kStoredPasswords).toStringList();
}

void WriteStoredPasswordAccounts(const QStringList& accounts) {
  TUserSettings().setValue(kStoredPasswords, accounts);
}
