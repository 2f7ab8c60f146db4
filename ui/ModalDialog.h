// The frame the three editors share: a modal dialog, centred on the screen,
// closed by an OK and a Cancel button with their modal results.
#pragma once

#include <QDialog>

#include <functional>

class QBoxLayout;
class QPushButton;
class TFailureReport;

// Modal results; every result other than OK counts as cancel.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TModalDialog : public QDialog {
 public:
  // `clientSize` is the size the dialog opens with when its layout needs no more.
  TModalDialog(const QString& name, const QString& caption, QSize clientSize,
               TFailureReport& report);

  // Esc and the window's close box give Cancel.
  void reject() override;

 protected:
  // Creates OKBtn (default button, result OK) and CancelBtn (cancel button,
  // result Cancel) in this order of the tab chain, and the row that holds them
  // at the right. `onOK` runs before the dialog closes; the result is OK even
  // when it fails, since a failing store has already changed the item's fields.
  QBoxLayout* AddButtons(std::function<void()> onOK = {});

  // Fills the controls each time the dialog is shown.
  virtual void FormShow() {}
  void showEvent(QShowEvent* event) override;

  TFailureReport& FReport;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};
