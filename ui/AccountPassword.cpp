#include "AccountPassword.h"

#include "Keyring.h"
#include "Settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>

#include <utility>

namespace {

constexpr int kLookUpDelayMs = 300;

// The accounts whose password the keyring holds; the last account's entry
// counts too when it was stored before the program kept this list.
QStringList StoredAccounts() {
  QStringList accounts = ReadStoredPasswordAccounts();
  const TRememberedAccount last = ReadRememberedAccount();
  const QString account = Keyring::Account(last.URL, last.UserName);
  if (last.RememberPassword && !last.URL.isEmpty() && !accounts.contains(account))
    accounts.append(account);
  return accounts;
}

}  // namespace

TAccountPassword::TAccountPassword(QLineEdit* server, QLineEdit* userName, QLineEdit* password,
                                   QCheckBox* remember)
    : QObject(password),
      FServer(server),
      FUserName(userName),
      FPassword(password),
      FRemember(remember),
      FRead(Keyring::Read) {
  FDelay.setSingleShot(true);
  FDelay.setInterval(kLookUpDelayMs);
  connect(&FDelay, &QTimer::timeout, this, &TAccountPassword::LookUp);
  // Only the user's edits count: the window itself writes the calendar's
  // address into the field once it is found, for the same account.
  for (QLineEdit* field : {server, userName})
    connect(field, &QLineEdit::textEdited, this, &TAccountPassword::AccountEdited);
  connect(password, &QLineEdit::textEdited, this, [this] { FFilledFor.clear(); });
}

QString TAccountPassword::AccountNamed() const {
  return Keyring::Account(FServer->text(), FUserName->text());
}

void TAccountPassword::AccountEdited() {
  if (!FFilledFor.isEmpty() && FFilledFor != AccountNamed()) {
    FPassword->clear();
    FFilledFor.clear();
  }
  FDelay.start();
}

void TAccountPassword::LookUp() {
  if (!FRemember->isEnabled() || !FPassword->text().isEmpty() || FServer->text().isEmpty()) return;
  const QString account = AccountNamed();
  if (!StoredAccounts().contains(account)) return;
  // The keyring answers later; by then the fields may name another account,
  // or the user may have typed a password.
  ++FLookUps;
  FRead(account, [self = QPointer<TAccountPassword>(this), account](const QString& text) {
    if (!self) return;
    if (!text.isEmpty() && self->AccountNamed() == account && self->FPassword->text().isEmpty()) {
      self->FPassword->setText(text);
      self->FFilledFor = account;
      self->FRemember->setChecked(true);
    }
    if (--self->FLookUps == 0) self->Answered();
  });
}

void TAccountPassword::WhenAnswered(std::function<void()> then) {
  FWaiting.push_back(std::move(then));
  if (FLookUps == 0) Answered();
}

void TAccountPassword::Answered() {
  for (auto& then : std::exchange(FWaiting, {})) QTimer::singleShot(0, this, std::move(then));
}

void TAccountPassword::Remember(const QString& url) {
  if (!FRemember->isEnabled()) return;
  const QString account = Keyring::Account(url, FUserName->text());
  QStringList stored = StoredAccounts();
  stored.removeAll(account);
  if (FRemember->isChecked()) {
    Keyring::Write(account, FPassword->text());
    stored.append(account);
    FFilledFor = account;
  } else {
    Keyring::Forget(account);
  }
  WriteStoredPasswordAccounts(stored);
}

void TAccountPassword::ForgetAll() {
  for (const QString& account : StoredAccounts()) Keyring::Forget(account);
  WriteStoredPasswordAccounts({});
  const TRememberedAccount last = ReadRememberedAccount();
  WriteRememberedAccount({last.URL, last.UserName, false});
  if (!FFilledFor.isEmpty()) FPassword->clear();
  FFilledFor.clear();
  FRemember->setChecked(false);
}
