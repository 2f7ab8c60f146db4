/*
 * Implements the shared test helpers: a failure report that collects messages into lists, a
 * settings folder that redirects QSettings and XDG_DATA_HOME, the program's forms wired together,
 * a timer-driven poller that answers modal dialogs, and builders for iCalendar item text and
 * server replies. TModalAnswer starts Poll, which keeps rescheduling itself on a timer until the
 * named modal dialog appears or its tries run out.
 */
#include "UiTestKit.h"

#include <QAbstractButton>
#include <QLocale>
#include <QSettings>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <memory>

void TRecordingReport::ShowFailure(const QString& message, const QString& details) {
  Failures << message;
  FailureDetails << details;
}

// The details argument is dropped; only the message is kept in Notices.
void TRecordingReport::ShowNotice(const QString& message, const QString&) {
  Notices << message;
}

TSettingsFolder::TSettingsFolder(const QString& folder) {
  // An empty folder means the object's own temporary directory, which QTemporaryDir removes when
  // the object is destroyed.
  const QString path = folder.isEmpty() ? FOwn.path() : folder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  // XDG_DATA_HOME points at the data subfolder of the same path, so settings and reminder state
  // land in one test folder.
  FData = std::make_unique<CalDAVTest::ScopedEnv>("XDG_DATA_HOME",
                                                  (path + QStringLiteral("/data")).toStdString());
}

TProgram::TProgram(const QString& settingsFolder) : Settings(settingsFolder) {
  // The main form gets both editors and the event editor gets the reminder form, so each form can
  // open the others as in the running program.
  MainForm.UseEditors(EditEventForm, EditTaskForm);
  EditEventForm.UseReminderEditor(ReminderForm);
}

namespace {

constexpr int kPollMs = 10;
constexpr int kPollLimit = 500;  // five seconds

// Checks the active modal widget once. A match by object name or by class name (through inherits)
// runs the action; otherwise Poll schedules itself again with one try fewer, until left reaches
// zero.
void Poll(const QString& name, std::function<void(QWidget&)> action, std::shared_ptr<bool> answered,
          int left) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal->isVisible() &&
      (modal->objectName() == name || modal->inherits(name.toLatin1().constData()))) {
    *answered = true;
    action(*modal);
    // An answer that failed half-way must not leave the test waiting for ever.
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
      dialog->reject();
    return;
  }
  if (left == 0) return;
  // The lambda copies the shared flag, so the flag stays valid after the TModalAnswer that created
  // it is gone.
  QTimer::singleShot(kPollMs, [=] { Poll(name, action, answered, left - 1); });
}

}  // namespace

TModalAnswer::TModalAnswer(const char* dialogName, std::function<void(QWidget&)> action) {
  const QString name = QString::fromLatin1(dialogName);
  auto answered = FAnswered;
  // A zero-delay timer fires once control reaches an event loop, which the modal dialog's own loop
  // provides while the caller is blocked in it.
  QTimer::singleShot(0, [=] { Poll(name, action, answered, kPollLimit); });
}

QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

void ClickIn(QWidget& dialog, const char* buttonName) {
  // A missing or differently typed button is ignored rather than reported.
  if (auto* button = Find<QAbstractButton>(dialog, buttonName)) button->click();
}

std::string StoredReply(const std::string& status) {
  return TScriptedServer::Reply(status, {"ETag: \"stored\""});
}

namespace {

std::string DateLine(const std::string& name, const std::string& value) {
  // rfind at position 0 only tests whether value starts with ';'. For example,
  // ";VALUE=DATE:20240320" gives "DTSTART;VALUE=DATE:20240320", while "20240320T090000" gives
  // "DTSTART:20240320T090000".
  return name + (value.rfind(';', 0) == 0 ? value : ":" + value);
}

}  // namespace

std::string EventText(const std::string& uid, const std::string& summary, const std::string& start,
                      const std::string& end, const std::vector<std::string>& extra) {
  // DTSTAMP is fixed so the text is the same in every run; the extra lines follow SUMMARY inside
  // the VEVENT.
  std::vector<std::string> body{"UID:" + uid, "DTSTAMP:20240101T000000Z",
                                DateLine("DTSTART", start), DateLine("DTEND", end),
                                "SUMMARY:" + summary};
  body.insert(body.end(), extra.begin(), extra.end());
  return Text(Wrapped("VEVENT", body));
}

std::string TaskText(const std::string& uid, const std::string& summary,
                     const std::vector<std::string>& extra) {
  std::vector<std::string> body{"UID:" + uid, "DTSTAMP:20240101T000000Z", "SUMMARY:" + summary};
  body.insert(body.end(), extra.begin(), extra.end());
  return Text(Wrapped("VTODO", body));
}

void UseFixedZoneAndLocale() {
  // tzset makes the C library read TZ again at once, so later local-time conversions use UTC.
  setenv("TZ", "UTC0", 1);
  tzset();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}
