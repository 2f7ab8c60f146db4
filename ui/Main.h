// The main window: the collection URL, user name and password, Connect, and the
// lists of events and tasks with their Add, Edit and Delete buttons. Line i of a
// list box always stands for item i of the calendar's list.
#pragma once

#include <QWidget>

#include "CalDAV.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TEditEventForm;
class TEditTaskForm;
class TFailureReport;
class TListBox;

// The one calendar of the running program: created by the main window's
// FormCreate, freed by its FormDestroy.
extern CalDAV::TCDCalendar* Calendar;

class TMainForm : public QWidget {
 public:
  explicit TMainForm(TFailureReport& report);
  ~TMainForm() override;

  // The editors, created after the main window at start-up.
  void UseEditors(TEditEventForm& eventForm, TEditTaskForm& taskForm);

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void ConnectBtnClick();
  void EventsLBClick();
  void EventAddBtnClick();
  void EventEditBtnClick();
  void EventDeleteBtnClick();
  void TasksLBClick();
  void TaskAddBtnClick();
  void TaskEditBtnClick();
  void TaskDeleteBtnClick();

  void FillEvents();
  void FillTasks();
  void UpdateEventButtons();
  void UpdateTaskButtons();

 private:
  // A group box with its list box and its Add, Edit and Delete buttons.
  struct TListGroup {
    QGroupBox* Box;
    TListBox* List;
    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* DeleteBtn;
  };
  TListGroup NewListGroup(const char* boxName, const QString& title, int top, const char* listName,
                          const char* prefix);
  static void UpdateButtons(const TListGroup& group);
  // The list steps after an editor's OK.
  static void AppendLine(const TListGroup& group, const QString& line);
  static void ReplaceLine(const TListGroup& group, int index, const QString& line);
  static void RemoveLine(const TListGroup& group, int index);
  void ConnectHandlers();
  // Both loads; when one fails, the list boxes are rebuilt from the calendar
  // before the failure goes on to be reported, so that line i is item i again.
  void LoadBoth();

  TFailureReport& FReport;
  TEditEventForm* FEventForm = nullptr;
  TEditTaskForm* FTaskForm = nullptr;

  QLineEdit* ServerEd;
  QLineEdit* UserNameEd;
  QLineEdit* PasswordEd;
  QPushButton* ConnectBtn;
  TListGroup FEvents;
  TListGroup FTasks;
};
