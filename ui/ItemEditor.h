// What the event and task editors share: the summary, location and description
// fields with their labels, and the clock they read "today" and "now" from.
#pragma once

#include "Clock.h"
#include "ModalDialog.h"

#include "CalDAV.h"

class TWideEdit;
class TWideMemo;

class TItemEditor : public TModalDialog {
 public:
  // `whereTop` is the top of the location field; the description follows 32 pixels lower.
  TItemEditor(const QString& name, const QString& caption, QSize clientSize, int whereTop,
              TFailureReport& report);

  void SetClock(TClock clock) { FClock = std::move(clock); }

 protected:
  // Summary, location and description into their fields.
  void ShowTexts(const CalDAV::TItemTexts& texts);
  // What the three fields hold; untouched ones give back what ShowTexts gave them.
  void ReadTexts(CalDAV::TItemTexts& texts) const;

  TClock FClock = CalDAV::Now;
  TWideEdit* WhatEd;
  TWideEdit* LocationEd;
  TWideMemo* DescriptMem;
};
