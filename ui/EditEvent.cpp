/*
 * The event editor, built on TItemEditor: date and time pickers for start and end, an all-day box,
 * the shared text fields and a list of the event's reminders. Edit points Event at the item and
 * runs the dialog. FormShow fills the controls without treating that as a move. Moving the start
 * carries the end along by the same amount, measured against FPickedStart. Reminders are added,
 * edited and deleted on the event at once, each through the shared reminder form. OK reads the
 * controls into TEventFields and applies and stores them only when FieldsProblem finds nothing.
 */
#include "EditEvent.h"

#include "Background.h"
#include "EditRem.h"
#include "FailureReport.h"
#include "FormLayout.h"
#include "ListBox.h"
#include "ListLines.h"
#include "NumberEdit.h"
#include "Pickers.h"
#include "WideControls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimeEdit>

#include <cassert>
#include <cmath>

namespace {

// TDateTime counts days, so an hour is a 24th of one.
constexpr CalDAV::TDateTime kOneHour = 1.0 / 24;

}  // namespace

TEditEventForm::TEditEventForm(TFailureReport& report)
    : TItemEditor(QStringLiteral("EditEventForm"), QStringLiteral("Edit event"), QSize(450, 373),
                  report) {
  StartDateDTP = NewDatePicker(this, "StartDateDTP");
  StartTimeDTP = NewTimePicker(this, "StartTimeDTP");
  EndDateDTP = NewDatePicker(this, "EndDateDTP");
  EndTimeDTP = NewTimePicker(this, "EndTimeDTP");
  AllDayCB = NewControl<QCheckBox>(this, "AllDayCB", QStringLiteral("AllDay"));
  auto* label2 = NewLabel(this, "Label2", QStringLiteral("When:"), StartDateDTP);
  auto* label3 = NewLabel(this, "Label3", QStringLiteral("to"), EndDateDTP);
  AddRow(label2, NewRow({StartDateDTP, StartTimeDTP, label3, EndDateDTP, EndTimeDTP}));
  RecurrenceLbl = NewControl<QLabel>(this, "RecurrenceLbl", QString());
  AddRow(nullptr, NewRow({AllDayCB, RecurrenceLbl}));
  AddRow(nullptr, NewRow({ProblemLbl}));
  AddWhereRows();

  GroupBox1 = NewControl<QGroupBox>(this, "GroupBox1");
  GroupBox1->setTitle(QStringLiteral("Reminders"));
  RemindersLB = NewControl<TListBox>(GroupBox1, "RemindersLB");
  RemAddBtn = NewControl<QPushButton>(GroupBox1, "RemAddBtn", QStringLiteral("Add..."));
  RemEditBtn = NewControl<QPushButton>(GroupBox1, "RemEditBtn", QStringLiteral("Edit..."));
  RemEditBtn->setEnabled(false);
  RemDeleteBtn = NewControl<QPushButton>(GroupBox1, "RemDeleteBtn", QStringLiteral("Delete"));
  RemDeleteBtn->setEnabled(false);
  auto* reminders = new QHBoxLayout(GroupBox1);
  reminders->addWidget(RemindersLB, 1);
  reminders->addLayout(NewColumn({RemAddBtn, RemEditBtn, RemDeleteBtn}));
  AddWideRow(GroupBox1, 1);

  AddWideRow(AddButtons([this] { OKBtnClick(); }));
  SetTabOrder({WhatEd, StartDateDTP, StartTimeDTP, EndDateDTP, EndTimeDTP, AllDayCB, LocationEd,
               DescriptMem, RemindersLB, RemAddBtn, RemEditBtn, RemDeleteBtn, OKBtn, CancelBtn});

  // Only a click by the user runs the handler; FormShow sets the box quietly.
  connect(AllDayCB, &QCheckBox::clicked, this,
          FReport.Guarded(this, &TEditEventForm::AllDayCBClick));
  // Both start pickers lead to StartChanged, which moves the end along; the end pickers only
  // recheck the dates.
  connect(StartDateDTP, &QDateEdit::dateChanged, this,
          FReport.Guarded(this, &TEditEventForm::StartChanged));
  connect(StartTimeDTP, &QTimeEdit::timeChanged, this,
          FReport.Guarded(this, &TEditEventForm::StartChanged));
  connect(EndDateDTP, &QDateEdit::dateChanged, this,
          FReport.Guarded(this, &TEditEventForm::DatesChanged));
  connect(EndTimeDTP, &QTimeEdit::timeChanged, this,
          FReport.Guarded(this, &TEditEventForm::DatesChanged));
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

// The form keeps the pointer; the event must outlive the dialog.
bool TEditEventForm::Edit(CalDAV::TCDEvent* event) {
  Event = event;
  return exec() == mrOk;
}

// Rounds the clock to the nearest whole hour: 10:20 gives 10:00, 10:40 gives 11:00, and 23:40
// gives midnight of the next day.
CalDAV::TDateTime TEditEventForm::CurrentHour() const {
  return std::nearbyint(FClock() * 24) / 24;
}

// Only the times are set. A start of 23:00 shows an end of 00:00 on an unchanged end date. When
// both dates are equal, the check after this call in AllDayCBClick moves the end to the next day.
void TEditEventForm::ShowStartHour(CalDAV::TDateTime start) {
  StartTimeDTP->setTime(TimeOf(start));
  EndTimeDTP->setTime(TimeOf(start + kOneHour));
}

CalDAV::TDateTime TEditEventForm::PickedEnd() const {
  const CalDAV::TDateTime end = PickedDateTime(EndDateDTP, EndTimeDTP);
  // An all-day event shows its last day but stores the day after as its end. Shown as ending on
  // the 7th, it ends at 00:00 on the 8th.
  return AllDayCB->isChecked() ? end + 1 : end;
}

void TEditEventForm::FormShow() {
  // The pickers take the event's values; that is no move of its start.
  const QSignalBlocker quietDate(StartDateDTP), quietTime(StartTimeDTP);
  ShowFieldsProblem({});
  const CalDAV::TEventFields fields = CalDAV::FieldsOf(*Event);
  ShowTexts(fields);
  // A start of 0 means the event has no times yet.
  if (fields.Start != 0) {
    ShowDateTime(StartDateDTP, StartTimeDTP, fields.Start);
    // An all-day event shows its last day, the day before its DTEND.
    ShowDateTime(EndDateDTP, EndTimeDTP, fields.AllDay ? LastDayOf(*Event) : fields.End);
    AllDayCB->setChecked(fields.AllDay);
  } else {
    // The nearest hour, lasting an hour: past 23:30 that is tomorrow's first hour.
    const CalDAV::TDateTime hour = CurrentHour();
    ShowDateTime(StartDateDTP, StartTimeDTP, hour);
    ShowDateTime(EndDateDTP, EndTimeDTP, hour + kOneHour);
    AllDayCB->setChecked(false);
  }
  StartTimeDTP->setEnabled(!AllDayCB->isChecked());
  EndTimeDTP->setEnabled(!AllDayCB->isChecked());
  // The recurrence shows as text with the raw rule in its tooltip, and the label is hidden when
  // there is no rule.
  RecurrenceLbl->setText(QString::fromStdString(CalDAV::RecurrenceText(Event->FRRule)));
  RecurrenceLbl->setToolTip(QString::fromStdString(Event->FRRule));
  RecurrenceLbl->setVisible(!Event->FRRule.empty());
  // The baseline for StartChanged, taken after the quiet fill because no signal set it.
  FPickedStart = PickedDateTime(StartDateDTP, StartTimeDTP);
  FillReminders();
}

void TEditEventForm::StartChanged() {
  const CalDAV::TDateTime start = PickedDateTime(StartDateDTP, StartTimeDTP);
  // The end moves by the start's change: a start moved from 10:00 to 11:30 takes an end of 11:00
  // to 12:30.
  ShowDateTime(EndDateDTP, EndTimeDTP,
               PickedDateTime(EndDateDTP, EndTimeDTP) + start - FPickedStart);
  FPickedStart = start;
  DatesChanged();
}

void TEditEventForm::DatesChanged() {
  // Rechecks only while a problem is shown, so the message clears as soon as the pickers are right
  // again.
  if (ShowsFieldsProblem()) ShowFieldsProblem(CalDAV::FieldsProblem(*Event, Fields()));
}

void TEditEventForm::AllDayCBClick() {
  // The switch sets the hours of both ends itself.
  const auto followAgain = qScopeGuard([this] {
    FPickedStart = PickedDateTime(StartDateDTP, StartTimeDTP);
    DatesChanged();
  });
  const QSignalBlocker quietDate(StartDateDTP), quietTime(StartTimeDTP);
  const bool allDay = AllDayCB->isChecked();
  StartTimeDTP->setEnabled(!allDay);
  EndTimeDTP->setEnabled(!allDay);
  if (allDay) {
    // The event keeps the days it touched; an end at midnight touched none of its date.
    if (EndTimeDTP->time() == QTime(0, 0) && EndDateDTP->date() > StartDateDTP->date())
      EndDateDTP->setDate(EndDateDTP->date().addDays(-1));
    StartTimeDTP->setTime(QTime(0, 0));
    EndTimeDTP->setTime(QTime(0, 0));
  } else {
    // The event stays on its days at the hours picked; an end hour that falls
    // before the start hour on the same day belongs to the next day.
    ShowStartHour(CurrentHour());
    if (EndDateDTP->date() == StartDateDTP->date() && EndTimeDTP->time() < StartTimeDTP->time())
      EndDateDTP->setDate(StartDateDTP->date().addDays(1));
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

namespace {

// What the reminder editor's controls hold.
struct TReminderControls {
  int Method, Period, Relation, Count;
  QString Address;
  bool operator==(const TReminderControls&) const = default;
};

// The address is trimmed, so added blanks alone do not count as a change.
TReminderControls ControlsOf(const TReminderForm& form) {
  return {form.MethodCB->currentIndex(), form.PeriodCB->currentIndex(),
          form.RelationCB->currentIndex(), form.NumberEd->Value(),
          form.AddressEd->text().trimmed()};
}

}  // namespace

QString TEditEventForm::LookUpAddress() {
  CalDAV::TCDCalendar* calendar = Event->FCalendar;
  // Without a calendar or its URL there is no one to ask, and the address stays empty.
  if (!calendar || calendar->URL().empty()) return {};
  std::string address;
  try {
    TBackgroundWork work(*calendar);
    // Runs through TBackgroundWork for this calendar; any std::exception it throws leaves the
    // address empty.
    work.Run([&] { address = calendar->LookUpUserAddress(); });
  } catch (const std::exception&) {
    // A server that cannot be asked leaves the address to the user.
  }
  return QString::fromStdString(address);
}

bool TEditEventForm::RunReminderEditor(CalDAV::TCDReminder& reminder) {
  assert(FReminderForm && "the reminder editor is wired at start-up");
  TReminderForm& form = *FReminderForm;
  // The address field shows the reminder's own address, else the calendar's known user address,
  // else nothing.
  const std::string known = Event->FCalendar ? Event->FCalendar->KnownUserAddress() : "";
  form.AddressEd->setText(
      QString::fromStdString(reminder.Address.empty() ? known : reminder.Address));
  form.FindAddress = [this] { return LookUpAddress(); };
  {
    // The method is set quietly; ShowMethod then runs once for it.
    const QSignalBlocker quiet(form.MethodCB);
    form.MethodCB->setCurrentIndex(reminder.Method);
  }
  form.ShowMethod();
  form.PeriodCB->setCurrentIndex(reminder.Period);
  form.RelationCB->setCurrentIndex(reminder.Relation);
  form.NumberEd->setValue(reminder.Count);
  form.SetNote(reminder.Exact
                   ? QString()
                   : QStringLiteral("This reminder reads \u201c%1\u201d, which the fields below "
                                    "cannot say exactly. Left as it is, it stays so; "
                                    "changed here, it becomes what the fields say.")
                         .arg(ReminderLine(reminder)));
  // A reminder the controls cannot show exactly (a count above 999, say)
  // comes back unchanged unless the user changed a control.
  const TReminderControls shown = ControlsOf(form);
  if (form.exec() != mrOk) return false;
  const TReminderControls read = ControlsOf(form);
  // Untouched controls keep the reminder exactly as it was, and still count as OK.
  if (read == shown) return true;
  reminder.Method = static_cast<uint8_t>(read.Method);
  reminder.Period = static_cast<uint8_t>(read.Period);
  reminder.Relation = static_cast<uint8_t>(read.Relation);
  reminder.Count = read.Count;
  // Only an email reminder takes the address; any other method keeps its old one.
  if (read.Method == CalDAV::ReminderEmail) reminder.Address = read.Address.toStdString();
  return true;
}

void TEditEventForm::RemAddBtnClick() {
  CalDAV::TCDReminder reminder;
  // A new reminder starts at method and period index 0 with a count of 5.
  reminder.Method = 0;
  reminder.Period = 0;
  reminder.Count = 5;
  // Cancel adds nothing.
  if (!RunReminderEditor(reminder)) return;
  Event->AddReminder(reminder);
  FillReminders();
}

void TEditEventForm::RemEditBtnClick() {
  const int index = RemindersLB->ItemIndex();
  // The edit works on a copy, written back only after OK.
  CalDAV::TCDReminder reminder = Event->GetReminder(index);
  if (!RunReminderEditor(reminder)) return;
  Event->SetReminder(index, reminder);
  FillReminders();
}

void TEditEventForm::RemDeleteBtnClick() {
  const int index = RemindersLB->ItemIndex();
  Event->DeleteReminder(index);
  // Only this one line is removed, instead of refilling the list.
  RemindersLB->DeleteLine(index);
  UpdateReminderButtons();
}

CalDAV::TEventFields TEditEventForm::Fields() const {
  CalDAV::TEventFields fields;
  ReadTexts(fields);
  fields.AllDay = AllDayCB->isChecked();
  fields.Start = PickedDateTime(StartDateDTP, StartTimeDTP);
  // Goes through PickedEnd, so an all-day end is already the day after the last one.
  fields.End = PickedEnd();
  return fields;
}

void TEditEventForm::OKBtnClick() {
  const CalDAV::TEventFields fields = Fields();
  // A problem is shown and the editor stays open; nothing is applied.
  if (ShowFieldsProblem(CalDAV::FieldsProblem(*Event, fields))) return;
  CalDAV::ApplyFields(*Event, fields);
  StoreItem();
}
