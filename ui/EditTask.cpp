/*
 * Edits one task. Edit sets Task and runs the dialog, FormShow fills the controls from the task's
 * fields, and OK gathers them with Fields. If FieldsProblem objects, OK shows the refusal and
 * keeps the dialog open; otherwise it applies the fields and stores the task through StoreItem.
 * Start and due are optional: each check box enables its own pickers, and an unticked box yields
 * 0, meaning not set. While a refusal is shown, every change to a check box or picker recomputes
 * it; while none is shown, changes are not checked.
 */
#include "EditTask.h"

#include "FailureReport.h"
#include "FormLayout.h"
#include "Pickers.h"
#include "WideControls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

TEditTaskForm::TEditTaskForm(TFailureReport& report)
    : TItemEditor(QStringLiteral("EditTaskForm"), QStringLiteral("Edit Task"), QSize(450, 264),
                  report) {
  StartDateDTP = NewDatePicker(this, "StartDateDTP");
  StartTimeDTP = NewTimePicker(this, "StartTimeDTP");
  DueDateDTP = NewDatePicker(this, "DueDateDTP");
  DueTimeDTP = NewTimePicker(this, "DueTimeDTP");
  QBoxLayout* buttons = AddButtons([this] { OKBtnClick(); });
  StartCB = NewControl<QCheckBox>(this, "StartCB", QStringLiteral("Start:"));
  DueCB = NewControl<QCheckBox>(this, "DueCB", QStringLiteral("Due:"));
  ComplCB = NewControl<QCheckBox>(this, "ComplCB", QStringLiteral("Completed"));
  AddRow(StartCB, NewRow({StartDateDTP, StartTimeDTP}));
  AddRow(DueCB, NewRow({DueDateDTP, DueTimeDTP}));
  // The refusal label sits just under the dates it is about and has no title.
  AddRow(nullptr, NewRow({ProblemLbl}));
  AddWideRow(ComplCB);
  AddWhereRows();
  AddWideRow(buttons);
  // The check boxes come last although they stand at the top left.
  SetTabOrder({WhatEd, StartDateDTP, StartTimeDTP, DueDateDTP, DueTimeDTP, LocationEd, DescriptMem,
               OKBtn, CancelBtn, StartCB, DueCB, ComplCB});

  // Connected to clicked, which setChecked does not emit, so FormShow calls the two click handlers
  // itself.
  connect(StartCB, &QCheckBox::clicked, this, FReport.Guarded(this, &TEditTaskForm::StartCBClick));
  connect(DueCB, &QCheckBox::clicked, this, FReport.Guarded(this, &TEditTaskForm::DueCBClick));
  for (QDateEdit* date : {StartDateDTP, DueDateDTP})
    connect(date, &QDateEdit::dateChanged, this,
            FReport.Guarded(this, &TEditTaskForm::DatesChanged));
  for (QTimeEdit* time : {StartTimeDTP, DueTimeDTP})
    connect(time, &QTimeEdit::timeChanged, this,
            FReport.Guarded(this, &TEditTaskForm::DatesChanged));
}

bool TEditTaskForm::Edit(CalDAV::TCDTask* task) {
  Task = task;
  return exec() == mrOk;
}

void TEditTaskForm::ShowOptional(QCheckBox* box, QDateEdit* datePicker, QTimeEdit* timePicker,
                                 CalDAV::TDateTime value) {
  // A value of 0 means the task has no such time.
  box->setChecked(value != 0);
  ShowDateTime(datePicker, timePicker, value != 0 ? value : FClock());
}

CalDAV::TDateTime TEditTaskForm::PickedOptional(const QCheckBox* box, const QDateEdit* datePicker,
                                                const QTimeEdit* timePicker) {
  return box->isChecked() ? PickedDateTime(datePicker, timePicker) : 0;
}

void TEditTaskForm::FormShow() {
  // Hides any earlier refusal first, so the DatesChanged calls made while the controls are being
  // filled check nothing.
  ShowFieldsProblem({});
  const CalDAV::TTaskFields fields = CalDAV::FieldsOf(*Task);
  ShowTexts(fields);
  ShowOptional(StartCB, StartDateDTP, StartTimeDTP, fields.Start);
  // Sets the pickers' enabled state to match the box that was just ticked or cleared.
  StartCBClick();
  ShowOptional(DueCB, DueDateDTP, DueTimeDTP, fields.Due);
  DueCBClick();
  ComplCB->setChecked(fields.Completed);
}

void TEditTaskForm::StartCBClick() {
  StartDateDTP->setEnabled(StartCB->isChecked());
  StartTimeDTP->setEnabled(StartCB->isChecked());
  DatesChanged();
}

void TEditTaskForm::DueCBClick() {
  DueDateDTP->setEnabled(DueCB->isChecked());
  DueTimeDTP->setEnabled(DueCB->isChecked());
  DatesChanged();
}

void TEditTaskForm::DatesChanged() {
  // Recomputes only while a refusal is visible, so typing never makes a new one appear before OK.
  if (ShowsFieldsProblem()) ShowFieldsProblem(CalDAV::FieldsProblem(*Task, Fields()));
}

CalDAV::TTaskFields TEditTaskForm::Fields() const {
  CalDAV::TTaskFields fields;
  ReadTexts(fields);
  fields.Start = PickedOptional(StartCB, StartDateDTP, StartTimeDTP);
  fields.Due = PickedOptional(DueCB, DueDateDTP, DueTimeDTP);
  fields.Completed = ComplCB->isChecked();
  return fields;
}

void TEditTaskForm::OKBtnClick() {
  const CalDAV::TTaskFields fields = Fields();
  // On a refusal the fields stay unapplied and the dialog stays open. Later changes then recheck
  // the refusal.
  if (ShowFieldsProblem(CalDAV::FieldsProblem(*Task, fields))) return;
  CalDAV::ApplyFields(*Task, fields);
  StoreItem();
}
