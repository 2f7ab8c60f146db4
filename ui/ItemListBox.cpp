#include "ItemListBox.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

// Where a line keeps its item, and the tick it last showed (so that a change
// made by the program is told apart from a click by the user).
constexpr int kItemRole = Qt::UserRole;
constexpr int kTickRole = Qt::UserRole + 1;

}  // namespace

TItemListBox::TItemListBox(QWidget* parent) : TListBox(parent) {
  // Each line as wide as its text, so that a long one gets a scroll bar
  // instead of losing its end.
  setUniformItemSizes(false);
  connect(this, &QListWidget::itemChanged, this, &TItemListBox::LineChanged);
}

CalDAV::TCDItem* TItemListBox::ItemOf(const QListWidgetItem* line) {
  return line ? static_cast<CalDAV::TCDItem*>(line->data(kItemRole).value<void*>()) : nullptr;
}

QListWidgetItem* TItemListBox::LineOf(const CalDAV::TCDItem* item) const {
  for (int row = 0; item && row < count(); ++row)
    if (ItemOf(this->item(row)) == item) return this->item(row);
  return nullptr;
}

void TItemListBox::Fill(QListWidgetItem* line, const TItemLine& from) {
  line->setData(kItemRole, QVariant::fromValue(static_cast<void*>(from.Item)));
  line->setText(from.Text);
  line->setToolTip(from.ToolTip);
  if (!from.Ticked) return;
  line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
  line->setData(kTickRole, *from.Ticked);
  line->setCheckState(*from.Ticked ? Qt::Checked : Qt::Unchecked);
  QFont font = line->font();
  font.setStrikeOut(*from.Ticked);
  line->setFont(font);
}

void TItemListBox::SetLines(const std::vector<TItemLine>& lines, const TItemTest& select) {
  const int scrolled = verticalScrollBar()->value();
  clear();
  QListWidgetItem* selected = nullptr;
  for (const TItemLine& from : lines) {
    auto* line = new QListWidgetItem;
    Fill(line, from);
    addItem(line);
    if (!selected && select && select(*from.Item)) selected = line;
  }
  ApplyFilter();
  verticalScrollBar()->setValue(scrolled);
  if (selected && !selected->isHidden()) setCurrentItem(selected);
}

void TItemListBox::SetFilter(TItemTest shown) {
  FShown = std::move(shown);
  ApplyFilter();
  // The lines shown are others now: the selected one stays in view, else the first.
  if (currentItem() && !currentItem()->isHidden())
    scrollToItem(currentItem());
  else
    scrollToTop();
}

void TItemListBox::ApplyFilter() {
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem* line = item(row);
    line->setHidden(FShown && !FShown(*ItemOf(line)));
  }
  const QList<QListWidgetItem*> selected = selectedItems();
  if (!selected.isEmpty() && selected.first()->isHidden()) {
    setCurrentItem(nullptr);
    clearSelection();
  }
}

CalDAV::TCDItem* TItemListBox::SelectedItem() const {
  const int row = ItemIndex();
  return row >= 0 ? ItemOf(item(row)) : nullptr;
}

CalDAV::TCDItem* TItemListBox::NeighbourOfSelected() const {
  const int row = ItemIndex();
  if (row < 0) return nullptr;
  for (int next = row + 1; next < count(); ++next)
    if (!item(next)->isHidden()) return ItemOf(item(next));
  for (int before = row - 1; before >= 0; --before)
    if (!item(before)->isHidden()) return ItemOf(item(before));
  return nullptr;
}

void TItemListBox::ShowItem(const CalDAV::TCDItem* item) {
  if (QListWidgetItem* line = LineOf(item)) scrollToItem(line);
}

void TItemListBox::SetLine(const TItemLine& from) {
  QListWidgetItem* line = LineOf(from.Item);
  if (!line) return;
  // Each step of the change would otherwise pass for a click on the box.
  const QSignalBlocker quiet(this);
  Fill(line, from);
}

void TItemListBox::LineChanged(QListWidgetItem* line) {
  if (!(line->flags() & Qt::ItemIsUserCheckable)) return;
  const bool ticked = line->checkState() == Qt::Checked;
  if (ticked == line->data(kTickRole).toBool()) return;
  line->setData(kTickRole, ticked);
  emit Ticked(ItemOf(line), ticked);
}

void TItemListBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool open = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if ((open || key == Qt::Key_Delete) && plain && ItemIndex() >= 0) {
    if (open)
      emit OpenKey();
    else
      emit DeleteKey();
    return;
  }
  TListBox::keyPressEvent(event);
}
