// The reminder editor: method, count and period unit of one reminder. It has no
// logic of its own; the event editor sets the three controls, runs it and reads
// them back after OK.
#pragma once

#include "ModalDialog.h"

class QComboBox;
class TNumberEdit;

class TReminderForm : public TModalDialog {
 public:
  explicit TReminderForm(TFailureReport& report);

  QComboBox* MethodCB;    // selected index: the reminder's method
  QComboBox* PeriodCB;    // selected index: the reminder's period unit
  TNumberEdit* NumberEd;  // the count, 0 to 999
};
