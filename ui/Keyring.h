// The password in the desktop's keyring: the Secret Service (a D-Bus service
// such as the GNOME keyring), reached through QtKeychain. Nothing is ever
// written to a file in its place.
#pragma once

#include <QString>

#include <functional>

namespace Keyring {

// True when a Secret Service runs on the session bus, or can be started there.
bool Available();

// The keyring entry of a user on a calendar; its label in the keyring names
// both.
QString Account(const QString& url, const QString& userName);

// Reads the password in the background; `done` gets it, or an empty text when
// the keyring holds none or cannot be read.
void Read(const QString& account, std::function<void(const QString&)> done);
void Write(const QString& account, const QString& password);
void Forget(const QString& account);

}  // namespace Keyring
