// Start-up: the command line first (--help and --version answer without a
// display), then the main window (which creates the calendar), then the event,
// task and reminder editors, all hidden; the message loop runs until the main
// window is closed. Nothing is saved at exit: every change was stored on OK.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <optional>

#include "EditEvent.h"
#include "EditRem.h"
#include "EditTask.h"
#include "FailureReport.h"
#include "LocalCopies.h"
#include "Main.h"
#include "Settings.h"

namespace {

constexpr const char* kUsage =
    "Usage: caldav-client [--help | --version]\n"
    "A desktop client for one CalDAV calendar collection: lists, adds, edits and\n"
    "deletes its events and tasks on the server.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// A full disk or a closed pipe must not pass for a printed answer.
int Flushed() {
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Answers --help and --version and refuses every other argument; empty when the
// window is to open. Qt's own options are refused as well: the platform and style
// can still be chosen through QT_QPA_PLATFORM and QT_STYLE_OVERRIDE.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("caldav-client %s\n", CALDAV_VERSION);
    return Flushed();
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return Flushed();
  }
  if (argc > 2)
    std::fputs("caldav-client takes at most one argument.\n\n", stderr);
  else
    std::fprintf(stderr, "caldav-client does not understand the argument '%s'.\n\n", argv[1]);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerCommandLine(argc, argv)) return *answered;

  // The application name is the X11 WM_CLASS and the desktop file name the Wayland
  // app id: both tie the window to the installed menu entry.
  QApplication::setApplicationName(QStringLiteral("caldav-client"));
  // With these two names the settings live in the user's config folder,
  // ~/.config/caldav-client/caldav-client.conf.
  QApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganisation));
  QApplication::setApplicationVersion(QStringLiteral(CALDAV_VERSION));
  QApplication::setDesktopFileName(QStringLiteral(CALDAV_DESKTOP_ID));
  QApplication application(argc, argv);
  TFailureReport report;
  TMainForm MainForm(report);
  TEditEventForm EditEventForm(report);
  TEditTaskForm EditTaskForm(report);
  TReminderForm ReminderForm(report);
  MainForm.UseEditors(EditEventForm, EditTaskForm);
  EditEventForm.UseReminderEditor(ReminderForm);
  MainForm.show();
  MainForm.UseCopies(DefaultCopiesFolder());
  return application.exec();
}
