// The main window's changes not yet on the server: a line's context menu
// gives up such a change, which the server refused or which is no longer wanted.
#include "Main.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>

#include "FailureReport.h"
#include "ItemListBox.h"
#include "ItemSource.h"
#include "ListLines.h"

void TMainForm::AddPendingCommands(const TListGroup& group, const char* actionName) {
  auto* forget = new QAction(QStringLiteral("Forget this change"), group.List);
  forget->setObjectName(QString::fromLatin1(actionName));
  group.List->addAction(forget);
  group.List->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Offered only on a line whose change waits.
  const auto update = [this, forget, list = group.List] {
    const CalDAV::TCDItem* item = list->SelectedItem();
    forget->setEnabled(item && Calendar && !Calendar->PendingState(*item).empty());
  };
  connect(group.List, &QWidget::customContextMenuRequested, this, update);
  connect(group.List, &QListWidget::itemSelectionChanged, this, update);
  connect(forget, &QAction::triggered, this,
          [this, &group] { FReport.Run([&] { ForgetChange(group); }); });
}

void TMainForm::ForgetChange(const TListGroup& group) {
  const int32_t index = SelectedIndex(group);
  CalDAV::TCDItem* item = index < 0 ? nullptr : group.Source->Get(index);
  if (!item || Calendar->PendingState(*item).empty()) return;
  QMessageBox box(QMessageBox::Question, ApplicationTitle(),
                  QStringLiteral("Forget your change of this item?"), QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("ForgetChangeQuestion"));
  box.setInformativeText(QStringLiteral("The item goes back to what the server holds."));
  QPushButton* forget = box.addButton(QStringLiteral("Forget"), QMessageBox::DestructiveRole);
  forget->setObjectName(QStringLiteral("ForgetBtn"));
  QPushButton* keep = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(keep);
  box.exec();
  if (box.clickedButton() != forget) return;
  Calendar->ForgetPending(*item);
  const CalDAV::TCDItem* selected = item;
  if (item->FHref.empty()) {
    // Never on the server: it only leaves its list.
    selected = group.List->NeighbourOfSelected();
    group.Source->Delete(index);
  } else {
    item->Revert();
  }
  Fill(group, [selected](const CalDAV::TCDItem& candidate) { return &candidate == selected; });
}
