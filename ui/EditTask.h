// The task editor: summary, optional start, optional due time, completed flag,
// location and description of one task. OK writes every field through the
// task's setters and stores the task.
#pragma once

#include "ItemEditor.h"

#include "CalDAV.h"

class QCheckBox;
class QDateEdit;
class QTimeEdit;

class TEditTaskForm : public TItemEditor {
 public:
  explicit TEditTaskForm(TFailureReport& report);

  // The task being edited; set before each showing, not owned.
  CalDAV::TCDTask* Task = nullptr;
  // Shows the dialog modally for `task`; true on OK, when the server holds
  // the task as it now is: stored with the fields, or as the server had it
  // when the user took the server's version. Otherwise the task is as last
  // stored, or (FHref empty) has no copy on the server.
  bool Edit(CalDAV::TCDTask* task);

  // Handlers.
  void FormShow() override;
  void StartCBClick();
  void DueCBClick();
  // Any date control changed: a refusal shown says afresh whether it holds.
  void DatesChanged();
  void OKBtnClick();

  // What the controls hold, as OK hands it to the task.
  CalDAV::TTaskFields Fields() const;

 protected:
  CalDAV::TCDItem* Item() const override { return Task; }

 private:
  // Ticks `box` when `value` is set and shows it, else shows the current time
  // (not rounded) in the disabled pickers.
  void ShowOptional(QCheckBox* box, QDateEdit* datePicker, QTimeEdit* timePicker,
                    CalDAV::TDateTime value);
  // The pickers' date-time when `box` is ticked, else 0 (not set).
  static CalDAV::TDateTime PickedOptional(const QCheckBox* box, const QDateEdit* datePicker,
                                          const QTimeEdit* timePicker);

  QDateEdit* StartDateDTP;
  QTimeEdit* StartTimeDTP;
  QDateEdit* DueDateDTP;
  QTimeEdit* DueTimeDTP;
  QCheckBox* StartCB;
  QCheckBox* DueCB;
  QCheckBox* ComplCB;
};
