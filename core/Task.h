// The task: a VTODO with an optional start, an optional due time and a
// completed flag.
#pragma once

#include <string>

#include "Item.h"

namespace CalDAV {

class TCDTask : public TCDItem {
 public:
  // A new task: the template, without dates.
  explicit TCDTask(TCDCalendar* calendar);
  TCDTask(TCDCalendar* calendar, TEmpty);

  bool FCompleted = false;

  void Parse(const std::string& text) override;
  void SetStart(TDateTime value) override;
  void SetDue(TDateTime value);
  // Completing writes the time of completion (now, or `at` in local time).
  void SetCompleted(bool value);
  void SetCompleted(bool value, TDateTime at);
  TDateTime Due() const { return FEnd; }

 protected:
  void ParseLine(int32_t index, const std::string& name) override;

 private:
  void WriteStart();
  void WriteDue();
};

}  // namespace CalDAV
