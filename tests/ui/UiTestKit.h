// What the desktop program's tests share: the four windows wired as at
// start-up, a failure report that records instead of showing a box, modal
// dialogs driven from timers, and item texts and replies for the scripted server.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QListWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CalDAV.h"
#include "Dates.h"
#include "EditEvent.h"
#include "EditRem.h"
#include "EditTask.h"
#include "FailureReport.h"
#include "ICalendarText.h"
#include "Main.h"
#include "MultistatusReplies.h"
#include "ScopedEnv.h"
#include "ScriptedServer.h"

// The desktop program's tests use the test kit throughout.
using namespace CalDAVTest;

class TRecordingReport : public TFailureReport {
 public:
  QStringList Failures;
  QStringList FailureDetails;
  QStringList Notices;

 protected:
  void ShowFailure(const QString& message, const QString& details) override;
  void ShowNotice(const QString& message, const QString& details) override;
};

// Points the program's settings and its data folder (XDG_DATA_HOME, where the
// reminders' state goes) at a folder of the test's for as long as it lives:
// `folder`, or an empty one of its own.
class TSettingsFolder {
 public:
  explicit TSettingsFolder(const QString& folder = {});

 private:
  QTemporaryDir FOwn;
  std::unique_ptr<CalDAVTest::ScopedEnv> FData;
};

// The windows in their start-up order, wired to each other, with settings
// that no other test and no user shares.
struct TProgram {
  explicit TProgram(const QString& settingsFolder = {});
  TSettingsFolder Settings;  // first: the main window reads them when it is made
  TRecordingReport Report;
  TMainForm MainForm{Report};
  TEditEventForm EditEventForm{Report};
  TEditTaskForm EditTaskForm{Report};
  TReminderForm ReminderForm{Report};
};

// The control of that object name and kind inside `root`; null when missing.
template <class T>
T* Find(const QWidget& root, const char* name) {
  return root.findChild<T*>(QString::fromLatin1(name));
}

// An editor on its own: the program's windows, a server holding "/cal/" that
// the calendar points at, and the editor's clock set to `now`.
template <class TEditor>
class TEditorFixture {
 public:
  TEditorFixture(TEditor TProgram::*editor, CalDAV::TDateTime now) : Clock(now), FEditor(editor) {
    Calendar->SetURL(Server.URL("/cal/"));
    Form().SetClock([this] { return Clock; });
  }

  TEditor& Form() { return Program.*FEditor; }
  template <class T>
  T* Control(const char* name) {
    return Find<T>(Form(), name);
  }
  QDate Date(const char* name) { return Control<QDateEdit>(name)->date(); }
  QTime Time(const char* name) { return Control<QTimeEdit>(name)->time(); }
  bool Ticked(const char* name) { return Control<QCheckBox>(name)->isChecked(); }
  bool Enabled(const char* name) { return Control<QWidget>(name)->isEnabled(); }

  TProgram Program;
  TScriptedServer Server;
  CalDAV::TDateTime Clock;

 private:
  TEditor TProgram::*FEditor;
};

// Runs `action` on the modal dialog of that object name (or class) as soon as it is shown
// (from a timer, because showing it blocks the caller). Gives up after a few
// seconds; Answered() then stays false.
class TModalAnswer {
 public:
  TModalAnswer(const char* dialogName, std::function<void(QWidget&)> action);
  bool Answered() const { return *FAnswered; }

 private:
  std::shared_ptr<bool> FAnswered = std::make_shared<bool>(false);
};

// The lines of a list box.
QStringList Lines(const QListWidget* list);

// Clicks the button of that object name in the dialog.
void ClickIn(QWidget& dialog, const char* buttonName);

// The reply to a PUT; with an entity tag, so that no HEAD follows.
std::string StoredReply(const std::string& status = "204 No Content");
// A VEVENT with floating local times ("YYYYMMDDTHHMMSS"), or with parameters
// when `start` and `end` begin with ";" (";VALUE=DATE:20240320"). "YYYYMMDDTHHMMSS".
std::string EventText(const std::string& uid, const std::string& summary, const std::string& start,
                      const std::string& end, const std::vector<std::string>& extra = {});
std::string TaskText(const std::string& uid, const std::string& summary,
                     const std::vector<std::string>& extra = {});

// Every test runs in UTC with British formats, whatever the machine's settings.
void UseFixedZoneAndLocale();
