// What the program keeps between runs in the desktop's settings (QSettings,
// in the user's config folder): the last calendar URL and user name that
// connected, and whether the user wants the password kept in the keyring.
// The password itself is never written here.
#pragma once

#include <QString>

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

// Fills the main window's fields from the remembered account, and the
// password from the keyring when it is to be remembered. Where no keyring runs
// the check box is disabled and says why.
void ShowRememberedAccount(QLineEdit* server, QLineEdit* userName, QLineEdit* password,
                           QCheckBox* rememberPassword);

// Keeps the account that has just connected. The password goes to the
// keyring when the check box is ticked, and leaves it when it no longer is.
void RememberAccount(const QString& url, const QString& userName, const QString& password,
                     const QCheckBox* rememberPassword);
