// The program's own list of due reminders, for a desktop without a
// notification service: each line a reminder, with Snooze, Snooze 1 hour,
// Dismiss and Open for the selected one. The window shows itself when a
// reminder comes and hides when the last one is answered.
#pragma once

#include <QWidget>

#include <vector>

#include "Reminder.h"

class QListWidget;
class QPushButton;

class TReminderWindow : public QWidget, public TReminderNotifier {
 public:
  TReminderWindow();

  void Show(const TReminder& reminder, TReminderActions& actions) override;
  void Withdraw(const QString& key) override;

  // Handlers.
  void SnoozeBtnClick();
  void SnoozeLongerBtnClick();
  void DismissBtnClick();
  void OpenBtnClick();

 private:
  struct TLine {
    QString Key;
    TReminderActions* Actions;
  };
  // The selected line's reminder taken off the list, or none.
  bool TakeSelected(TLine& line);
  void UpdateButtons();

  std::vector<TLine> FLines;  // in the order of the list's lines
  QListWidget* RemindersLB;
  QPushButton* SnoozeBtn;
  QPushButton* SnoozeLongerBtn;
  QPushButton* DismissBtn;
  QPushButton* OpenBtn;
};
