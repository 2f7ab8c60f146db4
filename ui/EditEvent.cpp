#include "EditEvent.h"

#include "EditRem.h"
#include "FailureReport.h"
#include "FormLayout.h"
#include "ListBox.h"
#include "ListLines.h"
#include "NumberEdit.h"
#include "Pickers.h"
#include "WideControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include <cassert>
#include <cmath>

namespace {

constexpr CalDAV::TDateTime kOneHour = 1.0 / 24;

}  // namespace

TEditEventForm::TEditEventForm(TFailureReport& report)
    : TItemEditor(QStringLiteral("EditEventForm"), QStringLiteral("Edit event"), QSize(450, 373),
                  104, report) {
  NewLabel(this, "Label2", {16, 52, 32, 13}, QStringLiteral("When:"));
  NewLabel(this, "Label3", {256, 52, 10, 13}, QStringLiteral("to"));
  StartDateDTP = NewDatePicker(this, "StartDateDTP", {80, 48, 81, 21});
  StartTimeDTP = NewTimePicker(this, "StartTimeDTP", {162, 48, 81, 21});
  EndDateDTP = NewDatePicker(this, "EndDateDTP", {272, 48, 81, 21});
  EndTimeDTP = NewTimePicker(this, "EndTimeDTP", {354, 48, 81, 21});
  FitRow({StartDateDTP, StartTimeDTP});
  FitRow({EndDateDTP, EndTimeDTP});
  AllDayCB = NewControl<QCheckBox>(this, "AllDayCB", {84, 72, 97, 17}, QStringLiteral("AllDay"));
  GroupBox1 = NewControl<QGroupBox>(this, "GroupBox1", {16, 215, 417, 113});
  GroupBox1->setTitle(QStringLiteral("Reminders"));
  RemindersLB = NewControl<TListBox>(GroupBox1, "RemindersLB", {8, 16, 313, 89});
  RemAddBtn =
      NewControl<QPushButton>(GroupBox1, "RemAddBtn", {328, 16, 75, 21}, QStringLiteral("Add..."));
  RemEditBtn = NewControl<QPushButton>(GroupBox1, "RemEditBtn", {328, 48, 75, 21},
                                       QStringLiteral("Edit..."));
  RemEditBtn->setEnabled(false);
  RemDeleteBtn = NewControl<QPushButton>(GroupBox1, "RemDeleteBtn", {328, 80, 75, 21},
                                         QStringLiteral("Delete"));
  RemDeleteBtn->setEnabled(false);

  AddButtons({96, 343, 75, 21}, {280, 343, 75, 21}, [this] { OKBtnClick(); });
  SetTabOrder({WhatEd, StartDateDTP, StartTimeDTP, EndDateDTP, EndTimeDTP, AllDayCB, LocationEd,
               DescriptMem, RemindersLB, RemAddBtn, RemEditBtn, RemDeleteBtn, OKBtn, CancelBtn});

  // Only a click by the user runs the handler; FormShow sets the box quietly.
  connect(AllDayCB, &QCheckBox::clicked, this,
          FReport.Guarded(this, &TEditEventForm::AllDayCBClick));
  connect(RemindersLB, &TListBox::itemSelectionChanged, this,
          FReport.Guarded(this, &TEditEventForm::RemindersLBClick));
  connect(RemindersLB, &TListBox::DblClick, this,
          FReport.Guarded(this, &TEditEventForm::RemEditBtnClick));
  connect(RemAddBtn, &QPushButton::clicked, this,
          FReport.Guarded(this, &TEditEventForm::RemAddBtnClick));
  connect(RemEditBtn, &QPushButton::clicked, this,
          FReport.Guarded(this, &TEditEventForm::RemEditBtnClick));
  connect(RemDeleteBtn, &QPushButton::clicked, this,
          FReport.Guarded(this, &TEditEventForm::RemDeleteBtnClick));
}

bool TEditEventForm::Edit(CalDAV::TCDEvent* event) {
  Event = event;
  return exec() == mrOk;
}

CalDAV::TDateTime TEditEventForm::CurrentHour() const {
  return std::nearbyint(FClock() * 24) / 24;
}

void TEditEventForm::ShowStartHour(CalDAV::TDateTime start) {
  StartTimeDTP->setTime(TimeOf(start));
  EndTimeDTP->setTime(TimeOf(start + kOneHour));
}

void TEditEventForm::FormShow() {
  const CalDAV::TEventFields fields = CalDAV::FieldsOf(*Event);
  ShowTexts(fields);
  if (fields.Start != 0) {
    ShowDateTime(StartDateDTP, StartTimeDTP, fields.Start);
    ShowDateTime(EndDateDTP, EndTimeDTP, fields.End);
    AllDayCB->setChecked(fields.AllDay);
  } else {
    const QDate today = DateOf(FClock());
    StartDateDTP->setDate(today);
    EndDateDTP->setDate(today);
    ShowStartHour(CurrentHour());
    AllDayCB->setChecked(false);
  }
  StartTimeDTP->setEnabled(!AllDayCB->isChecked());
  EndTimeDTP->setEnabled(!AllDayCB->isChecked());
  FillReminders();
}

void TEditEventForm::AllDayCBClick() {
  const bool allDay = AllDayCB->isChecked();
  StartTimeDTP->setEnabled(!allDay);
  EndTimeDTP->setEnabled(!allDay);
  if (allDay) {
    StartTimeDTP->setTime(QTime(0, 0));
    EndTimeDTP->setTime(QTime(0, 0));
  } else {
    ShowStartHour(CurrentHour());
  }
}

void TEditEventForm::FillReminders() {
  RemindersLB->clear();
  for (int32_t i = 0; i < Event->ReminderCount(); ++i)
    RemindersLB->addItem(ReminderLine(Event->GetReminder(i)));
  UpdateReminderButtons();
}

void TEditEventForm::UpdateReminderButtons() {
  const bool selected = RemindersLB->ItemIndex() >= 0;
  RemEditBtn->setEnabled(selected);
  RemDeleteBtn->setEnabled(selected);
}

void TEditEventForm::RemindersLBClick() {
  UpdateReminderButtons();
}

bool TEditEventForm::RunReminderEditor(CalDAV::TCDReminder& reminder) {
  assert(FReminderForm && "the reminder editor is wired at start-up");
  FReminderForm->MethodCB->setCurrentIndex(reminder.Method);
  FReminderForm->PeriodCB->setCurrentIndex(reminder.Period);
  FReminderForm->NumberEd->setValue(reminder.Count);
  if (FReminderForm->exec() != mrOk) return false;
  reminder.Method = static_cast<uint8_t>(FReminderForm->MethodCB->currentIndex());
  reminder.Period = static_cast<uint8_t>(FReminderForm->PeriodCB->currentIndex());
  reminder.Count = FReminderForm->NumberEd->Value();
  return true;
}

void TEditEventForm::RemAddBtnClick() {
  CalDAV::TCDReminder reminder;
  reminder.Method = 0;
  reminder.Period = 0;
  reminder.Count = 5;
  if (!RunReminderEditor(reminder)) return;
  Event->AddReminder(reminder);
  FillReminders();
}

void TEditEventForm::RemEditBtnClick() {
  const int index = RemindersLB->ItemIndex();
  CalDAV::TCDReminder reminder = Event->GetReminder(index);
  if (!RunReminderEditor(reminder)) return;
  Event->SetReminder(index, reminder);
  FillReminders();
}

void TEditEventForm::RemDeleteBtnClick() {
  const int index = RemindersLB->ItemIndex();
  Event->DeleteReminder(index);
  RemindersLB->DeleteLine(index);
  UpdateReminderButtons();
}

CalDAV::TEventFields TEditEventForm::Fields() const {
  CalDAV::TEventFields fields;
  ReadTexts(fields);
  fields.AllDay = AllDayCB->isChecked();
  fields.Start = PickedDateTime(StartDateDTP, StartTimeDTP);
  fields.End = PickedDateTime(EndDateDTP, EndTimeDTP);
  return fields;
}

void TEditEventForm::OKBtnClick() {
  CalDAV::ApplyFields(*Event, Fields());
  StoreItem();
}
