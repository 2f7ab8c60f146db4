// The event editor: summary, start, end, all-day flag, location, description
// and reminders of one event. OK writes every field through the event's setters
// and stores the event; reminder changes act on the event at once.
#pragma once

#include "ItemEditor.h"

#include "CalDAV.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimeEdit;
class TListBox;
class TReminderForm;

class TEditEventForm : public TItemEditor {
 public:
  explicit TEditEventForm(TFailureReport& report);

  // The reminder editor, created after this one at start-up.
  void UseReminderEditor(TReminderForm& reminderForm) { FReminderForm = &reminderForm; }

  // The event being edited; set before each showing, not owned.
  CalDAV::TCDEvent* Event = nullptr;
  // Shows the dialog modally for `event`; true on OK, when the server holds
  // the event as it now is: stored with the fields, or as the server had it
  // when the user took the server's version. Otherwise the event is as last
  // stored, or (FHref empty) has no copy on the server.
  bool Edit(CalDAV::TCDEvent* event);

  // Handlers.
  void FormShow() override;
  void AllDayCBClick();
  // The start pickers changed: the end pickers move by as much, so that the
  // event keeps its length.
  void StartChanged();
  // Any date picker changed: a refusal shown says afresh whether it holds.
  void DatesChanged();
  void RemindersLBClick();
  void RemAddBtnClick();
  void RemEditBtnClick();
  void RemDeleteBtnClick();
  void OKBtnClick();

  // What the controls hold, as OK hands it to the event.
  CalDAV::TEventFields Fields() const;

  void FillReminders();
  void UpdateReminderButtons();

 protected:
  CalDAV::TCDItem* Item() const override { return Event; }

 private:
  // The current time rounded to the nearest whole hour (a half to the even hour).
  CalDAV::TDateTime CurrentHour() const;
  // The end pickers' value as the event's end: for an all-day event the day
  // after the last day picked (RFC 5545 3.6.1: DTEND is not part of the event).
  CalDAV::TDateTime PickedEnd() const;
  // The time pickers show `start` and one hour later.
  void ShowStartHour(CalDAV::TDateTime start);
  // Runs the reminder editor on `reminder`; true when it closed with OK and
  // `reminder` holds the values read back.
  bool RunReminderEditor(CalDAV::TCDReminder& reminder);
  // The user's address as the server knows it, asked off the GUI thread;
  // empty when the server names none or cannot be asked.
  QString LookUpAddress();

  TReminderForm* FReminderForm = nullptr;
  // The start the pickers held before their last change, for the end to follow.
  CalDAV::TDateTime FPickedStart = 0;

  QDateEdit* StartDateDTP;
  QTimeEdit* StartTimeDTP;
  QDateEdit* EndDateDTP;
  QTimeEdit* EndTimeDTP;
  QCheckBox* AllDayCB;
  // The event's recurrence rule, read-only; hidden for a single event.
  QLabel* RecurrenceLbl;
  QGroupBox* GroupBox1;
  TListBox* RemindersLB;
  QPushButton* RemAddBtn;
  QPushButton* RemEditBtn;
  QPushButton* RemDeleteBtn;
};
