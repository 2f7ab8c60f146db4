#include "ItemEditor.h"

#include "Background.h"
#include "ConflictDialog.h"
#include "FailureReport.h"
#include "FormLayout.h"
#include "KeptForLater.h"
#include "WideControls.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

TItemEditor::TItemEditor(const QString& name, const QString& caption, QSize clientSize,
                         TFailureReport& report)
    : TModalDialog(name, caption, clientSize, report), FGrid(new QGridLayout(this)) {
  WhatEd = NewControl<TWideEdit>(this, "WhatEd");
  LocationEd = NewControl<TWideEdit>(this, "LocationEd");
  DescriptMem = NewControl<TWideMemo>(this, "DescriptMem");
  Label1 = NewLabel(this, "Label1", QStringLiteral("What:"), WhatEd);
  Label4 = NewLabel(this, "Label4", QStringLiteral("Where:"), LocationEd);
  Label5 = NewLabel(this, "Label5", QStringLiteral("Description:"), DescriptMem);
  ProblemLbl = NewControl<QLabel>(this, "ProblemLbl");
  ProblemLbl->setWordWrap(true);
  ProblemLbl->hide();
  FGrid->setColumnStretch(1, 1);
  AddRow(Label1, WhatEd);
}

void TItemEditor::AddRow(QWidget* title, QWidget* field, int stretch) {
  const int row = FGrid->rowCount();
  // The title of a tall field stands at its top, as the first line of text does.
  FGrid->addWidget(title, row, 0, stretch > 0 ? Qt::AlignTop : Qt::Alignment());
  FGrid->addWidget(field, row, 1);
  FGrid->setRowStretch(row, stretch);
}

void TItemEditor::AddRow(QWidget* title, QLayout* fields) {
  const int row = FGrid->rowCount();
  if (title) FGrid->addWidget(title, row, 0);
  FGrid->addLayout(fields, row, 1);
}

void TItemEditor::AddWideRow(QWidget* control, int stretch) {
  const int row = FGrid->rowCount();
  FGrid->addWidget(control, row, 0, 1, 2);
  FGrid->setRowStretch(row, stretch);
}

void TItemEditor::AddWideRow(QLayout* controls) {
  FGrid->addLayout(controls, FGrid->rowCount(), 0, 1, 2);
}

void TItemEditor::AddWhereRows() {
  AddRow(Label4, LocationEd);
  AddRow(Label5, DescriptMem, 1);
}

void TItemEditor::ShowTexts(const CalDAV::TItemTexts& texts) {
  WhatEd->SetWide(texts.Summary);
  LocationEd->SetWide(texts.Location);
  DescriptMem->SetWide(texts.Description);
}

void TItemEditor::ReadTexts(CalDAV::TItemTexts& texts) const {
  texts.Summary = WhatEd->Wide();
  texts.Location = LocationEd->Wide();
  texts.Description = DescriptMem->Wide();
}

bool TItemEditor::ShowFieldsProblem(const std::string& problem) {
  ProblemLbl->setText(QString::fromStdString(problem));
  ProblemLbl->setVisible(!problem.empty());
  return !problem.empty();
}

bool TItemEditor::ShowsFieldsProblem() const {
  return !ProblemLbl->isHidden();
}

void TItemEditor::showEvent(QShowEvent* event) {
  TModalDialog::showEvent(event);
  if (event->spontaneous()) return;
  WhatEd->setFocus(Qt::OtherFocusReason);
  // All selected, so that typing replaces it, and shown from its start.
  WhatEd->end(false);
  WhatEd->home(true);
}

void TItemEditor::done(int result) {
  if (FStoring) {
    FStoring->Cancel();
    return;
  }
  if (result != mrOk && Item()) {
    // A resource the server re-created from this edit stays only when stored
    // again; the request runs like a store, and its failure is reported.
    if (!Item()->FRecreatedHref.empty())
      FReport.Run([this] {
        Run(*Item(), [](CalDAV::TCDItem& copy) { copy.FCalendar->DeleteResource(copy); });
      });
    FReport.Run([this] { Item()->Revert(); });
  }
  TModalDialog::done(result);
}

void TItemEditor::Run(CalDAV::TCDItem& item,
                      const std::function<void(CalDAV::TCDItem& copy)>& request) {
  // An occurrence edited on its own is stored through the resource that holds it.
  CalDAV::TCDItem& target = FStoreTarget ? FStoreTarget(item) : item;
  TBackgroundWork work(*target.FCalendar);
  const TDisabledControls disabled(this, {CancelBtn});
  FStoring = &work;
  const auto stored = qScopeGuard([this] { FStoring = nullptr; });
  RunOnCopy(work, target, request);
}

void TItemEditor::StoreItem() {
  CalDAV::TCDItem& item = *Item();
  // After "Keep mine" the overlaps take the edit's side.
  bool keepMine = false;
  for (;;) {
    try {
      Run(item, [keepMine](CalDAV::TCDItem& copy) {
        if (keepMine)
          copy.FCalendar->StoreKeepingMine(copy);
        else
          copy.Save();
      });
      done(mrOk);
      return;
    } catch (const CalDAV::ECalDAVConflict&) {
      switch (AskAboutConflict(this, item)) {
        case TConflictChoice::KeepMine:
          keepMine = true;
          continue;
        case TConflictChoice::TakeServers:
          item.Revert();  // the item's stored version is the server's now
          done(mrOk);
          return;
        case TConflictChoice::BackToEditor:
          return;  // the next OK merges the edit with the server's version again
      }
    } catch (const CalDAV::EIdConnectionError& failure) {
      // An occurrence's series was changed by the store target: kept only whole.
      if (FStoreTarget || !KeepForLater(item, false, failure)) throw;
      done(mrOk);
      return;
    } catch (const CalDAV::ECalDAVGone&) {
      switch (AskAboutDeletion(this, item)) {
        case TDeletedChoice::StoreAgain:
          // The item names no resource now: it is stored as a new one, or
          // over the one the server re-created from it.
          keepMine = false;
          continue;
        case TDeletedChoice::Forget:
          done(mrCancel);
          return;
        case TDeletedChoice::BackToEditor:
          return;
      }
    }
  }
}
