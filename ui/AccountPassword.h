// The password field as the keyring fills it. A password read from the
// keyring belongs to the account (URL and user name) it was stored under: when
// either field changes it goes, and that account's own stored password, looked
// up then, takes its place.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;

class TAccountPassword : public QObject {
 public:
  TAccountPassword(QLineEdit* server, QLineEdit* userName, QLineEdit* password,
                   QCheckBox* remember);

  // Fills an empty password field with the stored password of the account
  // the fields name now, when the keyring holds one.
  void LookUp();
  // Keeps the password of the account that has just connected in the
  // keyring, or removes it from there, as the check box says.
  void Remember(const QString& url);
  // Removes every password the program stored in the keyring.
  void ForgetAll();
  // Runs `action` once the keyring has answered the lookups under way (a few
  // seconds at most), or soon when none is: a refresh at start goes with the
  // stored password rather than before it.
  void AfterLookUp(std::function<void()> action);

 private:
  QString AccountNamed() const;
  void AccountEdited();

  QLineEdit* FServer;
  QLineEdit* FUserName;
  QLineEdit* FPassword;
  QCheckBox* FRemember;
  // The account whose stored password the field holds; empty when the user
  // typed it.
  QString FFilledFor;
  // The lookup waits for a pause in the typing: one keyring request, not one a key.
  QTimer FDelay;
  // Keyring requests not answered yet, and what waits for their answers; a
  // keyring that never answers holds nothing up for longer than FWaitLimit.
  int FLookUps = 0;
  std::vector<std::function<void()>> FWaiting;
  QTimer FWaitLimit;
  void RunWaiting();
};
