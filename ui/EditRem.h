// The reminder editor: method, count, period unit and relation of one
// reminder, the address of an e-mail reminder, and a note when the reminder
// says more than these can. The event editor sets the controls, runs it and
// reads them back after OK.
#pragma once

#include "ModalDialog.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class TNumberEdit;

class TReminderForm : public TModalDialog {
 public:
  explicit TReminderForm(TFailureReport& report);

  QComboBox* MethodCB;    // selected index: the reminder's method
  QComboBox* PeriodCB;    // selected index: the reminder's period unit
  QComboBox* RelationCB;  // selected index: before or after the start or the end
  TNumberEdit* NumberEd;  // the count, 0 to 999
  QLineEdit* AddressEd;   // where an e-mail reminder goes; shown for e-mail only
  QLabel* NoteLbl;        // what the reminder says that the controls cannot; hidden when empty

  // Shows `note` above the controls, or hides it when empty.
  void SetNote(const QString& note);
  // Shows the address for e-mail only, looked up when there is none yet.
  void ShowMethod();
  // Asked for the user's address when e-mail is chosen and the address is
  // empty; may be empty itself.
  std::function<QString()> FindAddress;

 private:
  // An e-mail reminder is closed only with an address it can go to.
  void OKBtnClick();
  QLabel* AddressLbl;
};
