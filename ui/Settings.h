// What the program keeps between runs in the desktop's settings (QSettings,
// in the user's config folder): the last calendar URL and user name that
// connected, and whether the user wants the password kept in the keyring.
// The password itself is never written here.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

#include "HttpSettings.h"

// The names the settings file is filed under.
inline constexpr const char* kSettingsOrganisation = "caldav-client";
inline constexpr const char* kSettingsApplication = "caldav-client";

struct TRememberedAccount {
  QString URL;
  QString UserName;
  bool RememberPassword = false;
};

TRememberedAccount ReadRememberedAccount();
void WriteRememberedAccount(const TRememberedAccount& account);

class QCheckBox;
class QLineEdit;
namespace CalDAV {
class TCDCalendar;
}

// Fills the main window's fields from the remembered account (the password
// comes from the keyring: TAccountPassword). Where no keyring runs the check
// box is disabled and says why.
void ShowRememberedAccount(QLineEdit* server, QLineEdit* userName, QCheckBox* rememberPassword);

// Keeps the account that has just connected.
void RememberAccount(const QString& url, const QString& userName,
                     const QCheckBox* rememberPassword);

// The certificates the user chose to trust, put into `settings`: the public
// key pinned for each origin, and the file of a private certificate authority.
void ApplyTrustedCertificates(CalDAV::THttpSettings& settings);
// The same for the calendar's own settings.
void ApplyTrustedCertificates(CalDAV::TCDCalendar& calendar);
void KeepPinnedKey(const std::string& origin, const std::string& pin);
void KeepTrustedCertificates(const QString& file);

// The keyring accounts whose password the program stored, for "Forget stored
// passwords": names only, never the passwords.
QStringList ReadStoredPasswordAccounts();
void WriteStoredPasswordAccounts(const QStringList& accounts);
