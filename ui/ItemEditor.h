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
  // Summary, location and description of `item` into their fields.
  void ShowTexts(const CalDAV::TCDItem& item);
  // The last steps of OK: location, description, then the upload.
  void StoreTextsAndSave(CalDAV::TCDItem& item);

  TClock FClock = CalDAV::Now;
  TWideEdit* WhatEd;
  TWideEdit* LocationEd;
  TWideMemo* DescriptMem;
};
