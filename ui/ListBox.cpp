/*
 * A QListWidget with single selection and uniform line heights by default; it reports the selected
 * row, removes lines without selecting a neighbour, and signals left double-clicks.
 */
#include "ListBox.h"

#include <QMouseEvent>

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
}

int TListBox::ItemIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  // Single selection leaves at most one selected line, so the first is the one.
  return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::DeleteLine(int index) {
  delete takeItem(index);
  setCurrentRow(-1);
  clearSelection();
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DblClick();
}
