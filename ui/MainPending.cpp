// The main window's changes not yet on the server: a line's context menu
// gives up such a change, which the server refused or which is no longer wanted.
#include "Main.h"

#include <QAction>
#include <QMenu>

#include "DeleteQuestion.h"
#include "FailureReport.h"
#include "ItemListBox.h"
#include "ItemSource.h"
#include "ListLines.h"

void TMainForm::AddPendingCommands(const TListGroup& group, const char* actionName) {
  auto* forget = new QAction(QStringLiteral("Forget this change"), group.List);
  forget->setObjectName(QString::fromLatin1(actionName));
  group.List->addAction(forget);
  group.List->setContextMenuPolicy(Qt::CustomContextMenu);
  // Offered only on a line whose change waits.
  connect(group.List, &QWidget::customContextMenuRequested, this,
          [forget, list = group.List](const QPoint& at) {
            const CalDAV::TCDItem* item = list->SelectedItem();
            forget->setEnabled(item && Calendar && !Calendar->PendingState(*item).empty());
            auto* menu = new QMenu(list);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addActions(list->actions());
            menu->popup(list->viewport()->mapToGlobal(at));
          });
  connect(forget, &QAction::triggered, this,
          [this, &group] { FReport.Run([&] { ForgetChange(group); }); });
}

void TMainForm::ForgetChange(const TListGroup& group) {
  const int32_t index = SelectedIndex(group);
  CalDAV::TCDItem* item = index < 0 ? nullptr : group.Source->Get(index);
  if (!item || Calendar->PendingState(*item).empty()) return;
  if (!AskToForgetChange(this)) return;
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
