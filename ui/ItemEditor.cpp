#include "ItemEditor.h"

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
