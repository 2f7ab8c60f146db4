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

  // How the keyring is read: Keyring::Read, unless a test gives its own.
  using TReader =
      std::function<void(const QString& account, std::function<void(const QString&)> done)>;
  void UseReader(TReader reader) { FRead = std::move(reader); }

  // Fills an empty password field with the stored password of the account
  // the fields name now, when the keyring holds one.
  void LookUp();
  // Runs `then` from the event loop once every lookup under way has its
  // answer (the password field filled or not); soon when none is under way.
  void WhenAnswered(std::function<void()> then);
  // Keeps the password of the account that has just connected in the
  // keyring, or removes it from there, as the check box says.
  void Remember(const QString& url);
  // Removes every password the program stored in the keyring.
  void ForgetAll();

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
  TReader FRead;
  // Lookups whose answer has not come, and what waits for their answers.
  int FLookUps = 0;
  std::vector<std::function<void()>> FWaiting;
  void Answered();
};
