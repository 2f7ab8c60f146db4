/*
 * Keeps a list widget and a vector side by side, row i showing FLines[i], which holds the
 * reminder's key and the actions to answer it through. Each button takes the selected line off
 * both before calling its action, and the window hides once no line is left.
 */
#include "ReminderWindow.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

#include <cstddef>

#include "FormLayout.h"

TReminderWindow::TReminderWindow() {
  SetUpForm(this, QStringLiteral("ReminderWindow"), QStringLiteral("Reminders"));
  // Stays above other windows so a due reminder is not buried under them.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  RemindersLB = NewControl<QListWidget>(this, "RemindersLB");
  SnoozeBtn = NewControl<QPushButton>(this, "SnoozeBtn",
                                      QStringLiteral("Snooze %1 minutes").arg(kSnoozeMinutes[0]));
  SnoozeLongerBtn =
      NewControl<QPushButton>(this, "SnoozeLongerBtn", QStringLiteral("Snooze 1 hour"));
  DismissBtn = NewControl<QPushButton>(this, "DismissBtn", QStringLiteral("Dismiss"));
  OpenBtn = NewControl<QPushButton>(this, "OpenBtn", QStringLiteral("Open"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(RemindersLB, 1);
  layout->addLayout(NewColumn({SnoozeBtn, SnoozeLongerBtn, DismissBtn, OpenBtn}));
  resize(480, 240);
  connect(SnoozeBtn, &QPushButton::clicked, this, [this] { SnoozeBtnClick(); });
  connect(SnoozeLongerBtn, &QPushButton::clicked, this, [this] { SnoozeLongerBtnClick(); });
  connect(DismissBtn, &QPushButton::clicked, this, [this] { DismissBtnClick(); });
  connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
  connect(RemindersLB, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

void TReminderWindow::Show(const TReminder& reminder, TReminderActions& actions) {
  // Withdrawing first keeps one line per key, so a reminder shown again moves to the end instead
  // of appearing twice.
  Withdraw(reminder.Key);
  FLines.push_back({reminder.Key, &actions});
  RemindersLB->addItem(reminder.Summary + QStringLiteral(" — ") +
                       ReminderBody(reminder).replace(QLatin1Char('\n'), QStringLiteral(", ")));
  // Selects the first row when none is selected, so the buttons work at once.
  if (RemindersLB->currentRow() < 0) RemindersLB->setCurrentRow(0);
  UpdateButtons();
  show();
  raise();
}

void TReminderWindow::Withdraw(const QString& key) {
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (FLines[i].Key != key) continue;
    // Erasing the same index from both keeps rows and vector aligned; takeItem hands the item back
    // to the caller, hence the delete.
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i));
    delete RemindersLB->takeItem(static_cast<int>(i));
    break;
  }
  UpdateButtons();
  if (FLines.empty()) hide();
}

bool TReminderWindow::TakeSelected(TLine& line) {
  const int row = RemindersLB->currentRow();
  if (row < 0 || row >= static_cast<int>(FLines.size())) return false;
  // Copied before Withdraw erases it, so the caller still has the key and actions to answer with.
  line = FLines[static_cast<size_t>(row)];
  Withdraw(line.Key);
  return true;
}

void TReminderWindow::SnoozeBtnClick() {
  TLine line;
  if (TakeSelected(line)) line.Actions->Snooze(line.Key, kSnoozeMinutes[0]);
}

void TReminderWindow::SnoozeLongerBtnClick() {
  TLine line;
  if (TakeSelected(line)) line.Actions->Snooze(line.Key, kSnoozeMinutes[1]);
}

void TReminderWindow::DismissBtnClick() {
  TLine line;
  if (TakeSelected(line)) line.Actions->Dismiss(line.Key);
}

void TReminderWindow::OpenBtnClick() {
  TLine line;
  if (TakeSelected(line)) line.Actions->Open(line.Key);
}

void TReminderWindow::UpdateButtons() {
  // All four buttons act on the selection, so they are enabled together.
  const bool selected = RemindersLB->currentRow() >= 0;
  for (QPushButton* button : {SnoozeBtn, SnoozeLongerBtn, DismissBtn, OpenBtn})
    button->setEnabled(selected);
}
