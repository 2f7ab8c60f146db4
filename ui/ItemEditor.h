// What the event and task editors share: the summary, location and description
// fields with their labels, the grid of rows they stand in, and the clock they
// read "today" and "now" from.
#pragma once

#include "Clock.h"
#include "ModalDialog.h"

#include "CalDAV.h"

class QGridLayout;
class QLabel;
class QLayout;
class TWideEdit;
class TWideMemo;

class TItemEditor : public TModalDialog {
 public:
  TItemEditor(const QString& name, const QString& caption, QSize clientSize,
              TFailureReport& report);

  void SetClock(TClock clock) { FClock = std::move(clock); }

 protected:
  // Rows top to bottom: a title (label or check box) and its field or fields.
  // A row with `stretch` takes that share of the height the dialog gains.
  void AddRow(QWidget* title, QWidget* field, int stretch = 0);
  void AddRow(QWidget* title, QLayout* fields);
  // A row across both columns.
  void AddWideRow(QWidget* control, int stretch = 0);
  void AddWideRow(QLayout* controls);
  // The rows of the location and the description.
  void AddWhereRows();

  // Summary, location and description into their fields.
  void ShowTexts(const CalDAV::TItemTexts& texts);
  // What the three fields hold; untouched ones give back what ShowTexts gave them.
  void ReadTexts(CalDAV::TItemTexts& texts) const;

  // The editor opens with the focus on the summary.
  void showEvent(QShowEvent* event) override;

  TClock FClock = CalDAV::Now;
  QLabel* Label1;
  QLabel* Label4;
  QLabel* Label5;
  TWideEdit* WhatEd;
  TWideEdit* LocationEd;
  TWideMemo* DescriptMem;

 private:
  QGridLayout* FGrid;
};
