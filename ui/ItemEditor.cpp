#include "ItemEditor.h"

#include "ConflictDialog.h"
#include "FailureReport.h"
#include "FormLayout.h"
#include "WideControls.h"

#include <QLabel>

TItemEditor::TItemEditor(const QString& name, const QString& caption, QSize clientSize,
                         int whereTop, TFailureReport& report)
    : TModalDialog(name, caption, clientSize, report) {
  NewLabel(this, "Label1", {16, 20, 30, 13}, QStringLiteral("What:"));
  NewLabel(this, "Label4", {16, whereTop + 4, 36, 13}, QStringLiteral("Where:"));
  NewLabel(this, "Label5", {16, whereTop + 36, 57, 13}, QStringLiteral("Description:"));
  WhatEd = NewControl<TWideEdit>(this, "WhatEd", {80, 16, 353, 21});
  LocationEd = NewControl<TWideEdit>(this, "LocationEd", {80, whereTop, 353, 21});
  DescriptMem = NewControl<TWideMemo>(this, "DescriptMem", {80, whereTop + 32, 353, 73});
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

void TItemEditor::done(int result) {
  if (result != mrOk && Item()) FReport.Run([this] { Item()->Revert(); });
  TModalDialog::done(result);
}

void TItemEditor::StoreItem() {
  CalDAV::TCDItem& item = *Item();
  for (;;) {
    try {
      item.Save();
      done(mrOk);
      return;
    } catch (const CalDAV::ECalDAVConflict& conflict) {
      switch (AskAboutConflict(this, item, conflict.ServerText())) {
        case TConflictChoice::KeepMine:
          continue;  // the item's stored version is the server's now
        case TConflictChoice::TakeServers:
          item.Parse(conflict.ServerText());
          done(mrOk);
          return;
        case TConflictChoice::BackToEditor:
          return;
      }
    } catch (const CalDAV::ECalDAVGone&) {
      switch (AskAboutDeletion(this, item)) {
        case TDeletedChoice::StoreAgain:
          continue;  // the item names no resource now: it is stored as a new one
        case TDeletedChoice::Forget:
          done(mrCancel);
          return;
        case TDeletedChoice::BackToEditor:
          return;
      }
    }
  }
}
