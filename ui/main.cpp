// Start-up: the main window (which creates the calendar), then the event, task
// and reminder editors, all hidden; the message loop runs until the main window
// is closed. Nothing is saved at exit: every change was stored on OK.
#include <QApplication>

#include "EditEvent.h"
#include "EditRem.h"
#include "EditTask.h"
#include "FailureReport.h"
#include "Main.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TFailureReport report;
  TMainForm MainForm(report);
  TEditEventForm EditEventForm(report);
  TEditTaskForm EditTaskForm(report);
  TReminderForm ReminderForm(report);
  MainForm.UseEditors(EditEventForm, EditTaskForm);
  EditEventForm.UseReminderEditor(ReminderForm);
  MainForm.show();
  return application.exec();
}
