/*
 * Keeps reminder entries in a map by key and loads them from a JSON file when constructed. It
 * rewrites the whole file after each Put, and after a Forget that erased something. A status is
 * stored by its name, chosen by its TStatus value through kStatusNames. A failed write is not
 * thrown; its message goes into FWriteProblem, and a later successful write clears it.
 */
#include "ReminderState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// ToJson and FromJson convert between TStatus and these names by index, so the order here must
// follow TStatus's.
const QString kStatusNames[] = {QStringLiteral("shown"), QStringLiteral("snoozed"),
                                QStringLiteral("dismissed")};

// Every reminder field is written, so an entry read back can be shown again without its item.
QJsonObject ToJson(const TReminderState::TEntry& entry) {
  const TReminder& r = entry.Reminder;
  return {{QStringLiteral("key"), r.Key},
          {QStringLiteral("status"), kStatusNames[static_cast<int>(entry.Status)]},
          {QStringLiteral("until"), entry.Until},
          {QStringLiteral("uid"), r.UID},
          {QStringLiteral("recurrenceId"), QString::fromStdString(r.RecurrenceID)},
          {QStringLiteral("occurrenceStart"), r.OccurrenceStart},
          {QStringLiteral("at"), r.At},
          {QStringLiteral("summary"), r.Summary},
          {QStringLiteral("when"), r.When},
          {QStringLiteral("where"), r.Where},
          {QStringLiteral("task"), r.Task}};
}

// Rejects an unknown status or an empty key. Other missing fields read as empty strings, zero or
// false. On false, `entry` is left partly filled and is not used.
bool FromJson(const QJsonObject& object, TReminderState::TEntry& entry) {
  const QString status = object.value(QStringLiteral("status")).toString();
  const auto* found = std::find(std::begin(kStatusNames), std::end(kStatusNames), status);
  TReminder& r = entry.Reminder;
  r.Key = object.value(QStringLiteral("key")).toString();
  if (found == std::end(kStatusNames) || r.Key.isEmpty()) return false;
  entry.Status = static_cast<TReminderState::TStatus>(found - std::begin(kStatusNames));
  entry.Until = object.value(QStringLiteral("until")).toDouble();
  r.UID = object.value(QStringLiteral("uid")).toString();
  r.RecurrenceID = object.value(QStringLiteral("recurrenceId")).toString().toStdString();
  r.OccurrenceStart = object.value(QStringLiteral("occurrenceStart")).toDouble();
  r.At = object.value(QStringLiteral("at")).toDouble();
  r.Summary = object.value(QStringLiteral("summary")).toString();
  r.When = object.value(QStringLiteral("when")).toString();
  r.Where = object.value(QStringLiteral("where")).toString();
  r.Task = object.value(QStringLiteral("task")).toBool();
  return true;
}

}  // namespace

// A missing or unreadable file leaves the state empty.
TReminderState::TReminderState(QString file) : FFile(std::move(file)) {
  Read();
}

QString TReminderState::DefaultFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/caldav-client/reminders.json");
}

const TReminderState::TEntry* TReminderState::Find(const QString& key) const {
  const auto found = FEntries.find(key);
  // The pointer is into the map: Forget's erasing invalidates it, and a Put with the same key
  // changes what it shows.
  return found == FEntries.end() ? nullptr : &found->second;
}

void TReminderState::Put(const TEntry& entry) {
  // An entry with the same key is replaced. Each Put costs a whole-file write.
  FEntries[entry.Reminder.Key] = entry;
  Write();
}

// Changes nothing: the entries stay Snoozed until the caller puts a new status.
std::vector<TReminder> TReminderState::SnoozesEnded(CalDAV::TDateTime now) const {
  std::vector<TReminder> ended;
  for (const auto& [key, entry] : FEntries)
    if (entry.Status == TStatus::Snoozed && entry.Until <= now) ended.push_back(entry.Reminder);
  return ended;
}

// Zero means no snooze is still running. For example, snoozes ending at now-1, now+0.01 and
// now+0.2 give now+0.01.
CalDAV::TDateTime TReminderState::NextSnoozeEnd(CalDAV::TDateTime now) const {
  CalDAV::TDateTime next = 0;
  for (const auto& [key, entry] : FEntries)
    if (entry.Status == TStatus::Snoozed && entry.Until > now && (next == 0 || entry.Until < next))
      next = entry.Until;
  return next;
}

void TReminderState::Forget(CalDAV::TDateTime before) {
  const size_t count = FEntries.size();
  std::erase_if(FEntries, [before](const auto& pair) {
    // A snooze is kept however old its alarm, so it still comes when it ends.
    return pair.second.Reminder.At < before && pair.second.Status != TStatus::Snoozed;
  });
  // The file is rewritten only when something was erased.
  if (FEntries.size() != count) Write();
}

void TReminderState::Read() {
  QFile file(FFile);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QJsonArray entries =
      QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("reminders")).toArray();
  for (const QJsonValue& value : entries) {
    TEntry entry;
    if (FromJson(value.toObject(), entry)) FEntries[entry.Reminder.Key] = entry;
  }
}

void TReminderState::Write() {
  QJsonArray entries;
  for (const auto& [key, entry] : FEntries) entries.append(ToJson(entry));
  const QFileInfo info(FFile);
  // The folder is the user's alone, as the file is.
  QDir().mkpath(info.absolutePath());
  // mkpath runs first so the folder exists before its permissions are set to owner-only.
  QFile::setPermissions(info.absolutePath(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // QSaveFile writes a new file, flushes it to the disk and renames it over the old one.
  QSaveFile file(FFile);
  // The chain stops at the first failure, and commit() is then never reached. QSaveFile discards
  // its uncommitted new file, so the old file stays as it was.
  const bool written =
      file.open(QIODevice::WriteOnly) &&
      file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
      file.write(QJsonDocument(QJsonObject{{QStringLiteral("reminders"), entries}}).toJson()) >=
          0 &&
      file.commit();
  // An empty text means the last write succeeded.
  FWriteProblem =
      written ? QString()
              : QStringLiteral("The reminders' state could not be kept on this machine.\n%1: %2")
                    .arg(FFile, file.errorString());
}
