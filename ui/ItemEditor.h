// What the event and task editors share: the summary, location and description
// fields with their labels, the grid of rows they stand in, the clock they
// read "today" and "now" from, and storing on OK: the editor closes only once
// the item is stored, and Cancel returns the item to its stored version.
#pragma once

#include "Clock.h"
#include "ModalDialog.h"

#include "CalDAV.h"

#include <functional>

class QGridLayout;
class QLabel;
class QLayout;
class TBackgroundWork;
class TWideEdit;
class TWideMemo;

class TItemEditor : public TModalDialog {
 public:
  TItemEditor(const QString& name, const QString& caption, QSize clientSize,
              TFailureReport& report);

  void SetClock(TClock clock) { FClock = std::move(clock); }
  // Where OK stores what the editor wrote into the item: the item itself,
  // unless this gives another (an occurrence is stored in its series'
  // resource). Empty for the item itself.
  using TStoreTarget = std::function<CalDAV::TCDItem&(CalDAV::TCDItem& item)>;
  void SetStoreTarget(TStoreTarget target) { FStoreTarget = std::move(target); }

  // Every result other than OK gives up what was not stored (Revert): the
  // item is again as the server holds it, and a resource the server
  // re-created from the edit is deleted. While a store runs, Cancel, Esc and
  // the close box cancel the store instead, and the editor stays open.
  void done(int result) override;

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
  // The item being edited; null before the first showing.
  virtual CalDAV::TCDItem* Item() const = 0;
  // The end of OK, after the fields were written into the item: stores it and
  // closes with OK. On a conflict or a deletion on the server the user chooses
  // the way on; any other failure propagates, to be shown while the editor
  // stays open with what the user typed. The store runs off the GUI thread:
  // meanwhile only Cancel is at hand, and it ends the store (ECalDAVCancelled).
  void StoreItem();

  // Summary, location and description into their fields.
  void ShowTexts(const CalDAV::TItemTexts& texts);
  // What the three fields hold; untouched ones give back what ShowTexts gave them.
  void ReadTexts(CalDAV::TItemTexts& texts) const;

  // Shows `problem` (FieldsProblem's sentence) below the dates, or hides the
  // line when it is empty; true when there is a problem, and OK stores nothing.
  bool ShowFieldsProblem(const std::string& problem);
  // A refused OK leaves its sentence up while the dates change; each change
  // says afresh whether it still holds.
  bool ShowsFieldsProblem() const;

  // The editor opens with the focus on the summary.
  void showEvent(QShowEvent* event) override;

  TClock FClock = CalDAV::Now;
  QLabel* Label1;
  QLabel* Label4;
  QLabel* Label5;
  TWideEdit* WhatEd;
  TWideEdit* LocationEd;
  TWideMemo* DescriptMem;
  // Why the dates cannot be stored; hidden while nothing is wrong.
  QLabel* ProblemLbl;

 private:
  // Runs a store (or a deletion) of the item off the GUI thread, on a copy;
  // meanwhile the editor's controls but Cancel are disabled.
  void Run(CalDAV::TCDItem& item, const std::function<void(CalDAV::TCDItem& copy)>& request);

  QGridLayout* FGrid;
  TStoreTarget FStoreTarget;
  // The store under way; null while none runs.
  TBackgroundWork* FStoring = nullptr;
};
