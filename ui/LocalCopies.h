// Where the program keeps the local copies of calendars, and how their age
// and the refresh interval read.
#pragma once

#include <QDateTime>
#include <QString>

// The folder of all copies in the user's data folder (XDG_DATA_HOME).
QString DefaultCopiesFolder();

// One folder per account and collection URL inside `copies`: its name is a
// digest of both, so that neither shows in a file name.
QString CopyFolderFor(const QString& copies, const QString& url, const QString& userName);

// "Last updated 14:05", or with the date when that was another day.
QString UpdatedText(qint64 secondsSinceEpoch, const QDateTime& now);

// How often the window refreshes by itself, from the settings
// (Refresh/IntervalMinutes, 5 by default; 0 turns it off).
int RefreshIntervalMinutes();

// Deletes the copy of the remembered account when another one (`url`,
// `userName`) has just connected in its place.
void ForgetOtherAccountsCopy(const QString& copies, const QString& url, const QString& userName);
