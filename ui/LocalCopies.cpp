/*
 * Works out where local copies of calendars are kept, one folder per account under a common
 * folder, and the texts and settings around them. CopyFolderFor names each folder, and
 * ForgetOtherAccountsCopy uses it to find and delete the remembered account's folder.
 */
#include "LocalCopies.h"

#include "Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

QString DefaultCopiesFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/caldav-client/copies");
}

QString CopyFolderFor(const QString& copies, const QString& url, const QString& userName) {
  // The newline separates user name and URL before hashing, so two different pairs never join into
  // the same text.
  const QByteArray digest = QCryptographicHash::hash((userName + QLatin1Char('\n') + url).toUtf8(),
                                                     QCryptographicHash::Sha256);
  // The first 32 hex digits of the SHA-256 digest: 128 bits.
  return copies + QLatin1Char('/') + QString::fromLatin1(digest.toHex().left(32));
}

QString UpdatedText(qint64 secondsSinceEpoch, const QDateTime& now) {
  const QDateTime at = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
  const QLocale locale;
  // Hours and minutes: seconds say nothing of a copy's age.
  const QString time = at.time().toString(QStringLiteral("HH:mm"));
  // On the same day only the time shows; otherwise the locale's short date comes first.
  if (at.date() == now.date()) return QStringLiteral("Last updated %1").arg(time);
  return QStringLiteral("Last updated %1 %2")
      .arg(locale.toString(at.date(), QLocale::ShortFormat), time);
}

int RefreshIntervalMinutes() {
  const QSettings settings(QSettings::UserScope, QString::fromLatin1(kSettingsOrganisation),
                           QString::fromLatin1(kSettingsApplication));
  bool ok = false;
  const int minutes = settings.value(QStringLiteral("Refresh/IntervalMinutes"), 5).toInt(&ok);
  // A missing or non-numeric value, or a negative one, falls back to 5; 0 stays 0.
  return ok && minutes >= 0 ? minutes : 5;
}

void ForgetOtherAccountsCopy(const QString& copies, const QString& url, const QString& userName) {
  const TRememberedAccount before = ReadRememberedAccount();
  // Nothing is deleted without a copies folder or a remembered account.
  if (copies.isEmpty() || before.URL.isEmpty()) return;
  if (before.URL == url && before.UserName == userName) return;
  QDir(CopyFolderFor(copies, before.URL, before.UserName)).removeRecursively();
}
