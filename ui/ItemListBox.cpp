#include "ItemListBox.h"

#include "TextWidths.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <map>

namespace {

// How many of the lines that look widest are measured as the view would: the
// widest of all is among them unless kerning decides between lines a pixel or
// two apart.
constexpr size_t kWidestMeasured = 16;

}  // namespace

// A line of the list: the item it stands for, and the size the list worked
// out for it.
class TItemListBox::TLine : public QListWidgetItem {
 public:
  explicit TLine(const TLineSizes& sizes) : FSizes(sizes) {}

  QVariant data(int role) const override {
    if (role == Qt::SizeHintRole && !FSizes.Measuring)
      return QSize(FSizes.Width,
                   Estimate && !Estimate->FallbackScripts ? FSizes.PlainHeight[HasBox] : Height);
    // The tool tip is the line itself, unless it was given one that says more.
    if (role == Qt::ToolTipRole) {
      const QVariant tip = QListWidgetItem::data(role);
      return tip.isValid() ? tip : QListWidgetItem::data(Qt::DisplayRole);
    }
    return QListWidgetItem::data(role);
  }

  // The text and whether a tool tip of its own is set, kept beside the data
  // for a refill to compare with: reading the data makes a QVariant each time.
  void setData(int role, const QVariant& value) override {
    if (role == Qt::DisplayRole || role == Qt::EditRole) Text = value.toString();
    if (role == Qt::ToolTipRole) OwnTip = value.isValid();
    QListWidgetItem::setData(role, value);
  }

  CalDAV::TCDItem* Item = nullptr;
  QString Text;
  bool OwnTip = false;
  // The line shows a check box.
  bool HasBox = false;
  // The tick the line last showed, so that a change made by the program is
  // told apart from a click by the user.
  bool Ticked = false;
  // The width its characters add up to; none when only the view can tell.
  std::optional<TTextWidths::TEstimate> Estimate;
  // The height the view gives a line that other fonts help to draw.
  int Height = 0;

 private:
  const TLineSizes& FSizes;
};

TItemListBox::TItemListBox(QWidget* parent) : TListBox(parent) {
  // Each line as wide as its text, so that a long one gets a scroll bar
  // instead of losing its end.
  setUniformItemSizes(false);
  connect(this, &QListWidget::itemChanged, this, &TItemListBox::LineChanged);
}

CalDAV::TCDItem* TItemListBox::ItemOf(const QListWidgetItem* line) {
  return line ? static_cast<const TLine*>(line)->Item : nullptr;
}

TItemListBox::TLine* TItemListBox::LineOf(const CalDAV::TCDItem* item) const {
  for (int row = 0; item && row < count(); ++row)
    if (ItemOf(this->item(row)) == item) return static_cast<TLine*>(this->item(row));
  return nullptr;
}

TTextWidths& TItemListBox::Widths() {
  if (!FWidths) FWidths.emplace(font());
  return *FWidths;
}

void TItemListBox::Fill(TLine* line, const TItemLine& from) {
  line->Item = from.Item;
  // A line whose text stays keeps its width too.
  if (!line->Estimate || line->Text != from.Text) {
    line->setText(from.Text);
    line->Estimate = Widths().Estimate(from.Text);
  }
  if (from.ToolTip != from.Text)
    line->setToolTip(from.ToolTip);
  else if (line->OwnTip)
    line->setData(Qt::ToolTipRole, QVariant());
  line->HasBox = from.Ticked.has_value();
  // Setting the flags tells the view of a change even when they stay; the
  // data setters below tell it nothing when the value stays.
  const bool hadBox = line->flags() & Qt::ItemIsUserCheckable;
  if (!from.Ticked) {
    if (!hadBox) return;
    // The line loses its box, and the struck-out font with it.
    line->setFlags(line->flags() & ~Qt::ItemIsUserCheckable);
    line->setData(Qt::CheckStateRole, QVariant());
    line->setData(Qt::FontRole, QVariant());
    return;
  }
  if (!hadBox) line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
  line->Ticked = *from.Ticked;
  line->setCheckState(*from.Ticked ? Qt::Checked : Qt::Unchecked);
  QFont font = line->font();
  font.setStrikeOut(*from.Ticked);
  line->setFont(font);
}

void TItemListBox::SetLines(const std::vector<TItemLine>& lines, const TItemTest& select) {
  const int scrolled = verticalScrollBar()->value();
  // The view starts afresh, as it does after clear(): no line selected or
  // current, none hidden (the filter hides them again).
  selectionModel()->clear();
  reset();
  // The lines there are take the new ones' places: a line that stays as it
  // was costs no new item and tells the view nothing, where a list made anew
  // would build every line again and the view take each in.
  const int kept = std::min(count(), static_cast<int>(lines.size()));
  if (count() > kept) model()->removeRows(kept, count() - kept);
  QListWidgetItem* selected = nullptr;
  const auto pick = [&](QListWidgetItem* line, const TItemLine& from) {
    if (!selected && select && select(*from.Item)) selected = line;
  };
  {
    // The changes the program makes pass for no click on a box.
    const QSignalBlocker quiet(this);
    for (int row = 0; row < kept; ++row) {
      auto* line = static_cast<TLine*>(item(row));
      Fill(line, lines[static_cast<size_t>(row)]);
      pick(line, lines[static_cast<size_t>(row)]);
    }
  }
  for (size_t row = static_cast<size_t>(kept); row < lines.size(); ++row) {
    auto* line = new TLine(FSizes);
    Fill(line, lines[row]);
    addItem(line);
    pick(line, lines[row]);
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
    // Showing a line that shows already would still lay the view out anew.
    const bool hidden = FShown && !FShown(*ItemOf(line));
    if (line->isHidden() != hidden) line->setHidden(hidden);
  }
  // The view is as wide as the widest line it shows.
  SizeLines();
  const QList<QListWidgetItem*> selected = selectedItems();
  if (!selected.isEmpty() && selected.first()->isHidden()) {
    setCurrentItem(nullptr);
    clearSelection();
  }
}

QSize TItemListBox::NaturalSize(TLine* line) {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = indexFromItem(line);
  return itemDelegateForIndex(index)->sizeHint(option, index);
}

void TItemListBox::SizeLines() {
  std::vector<std::pair<int, TLine*>> estimated;  // by estimated width
  std::vector<TLine*> measured, fallback, other;
  TLine* firstOfKind[2] = {nullptr, nullptr};
  // Lines whose other characters come from the same scripts share their
  // fonts, and so their height: the first of them is measured for all, since
  // measuring each would decode every colour emoji's picture.
  std::map<std::pair<uint64_t, bool>, TLine*> firstWithScripts;
  for (int row = 0; row < count(); ++row) {
    auto* line = static_cast<TLine*>(item(row));
    if (line->isHidden()) continue;
    if (!line->Estimate) {
      other.push_back(line);
      continue;
    }
    estimated.emplace_back(line->Estimate->Width, line);
    if (const uint64_t scripts = line->Estimate->FallbackScripts) {
      TLine*& first = firstWithScripts[{scripts, line->HasBox}];
      if (!first) other.push_back(first = line);
      fallback.push_back(line);
      continue;
    }
    TLine*& first = firstOfKind[line->HasBox];
    if (!first) measured.push_back(first = line);
  }
  const size_t widest = std::min(estimated.size(), kWidestMeasured);
  std::partial_sort(estimated.begin(), estimated.begin() + static_cast<std::ptrdiff_t>(widest),
                    estimated.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < widest; ++i) measured.push_back(estimated[i].second);
  FSizes = {};
  FSizes.Measuring = true;
  for (TLine* line : measured) {
    const QSize size = NaturalSize(line);
    FSizes.Width = std::max(FSizes.Width, size.width());
    if (line->Estimate->FallbackScripts) continue;
    int& height = FSizes.PlainHeight[line->HasBox];
    height = std::max(height, size.height());
  }
  for (TLine* line : other) {
    const QSize size = NaturalSize(line);
    FSizes.Width = std::max(FSizes.Width, size.width());
    line->Height = size.height();
  }
  for (TLine* line : fallback)
    line->Height = firstWithScripts[{line->Estimate->FallbackScripts, line->HasBox}]->Height;
  FSizes.Measuring = false;
  scheduleDelayedItemsLayout();
}

void TItemListBox::changeEvent(QEvent* event) {
  TListBox::changeEvent(event);
  if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange) return;
  FWidths.reset();
  for (int row = 0; row < count(); ++row)
    static_cast<TLine*>(item(row))->Estimate = Widths().Estimate(item(row)->text());
  SizeLines();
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

void TItemListBox::ShowItem(const CalDAV::TCDItem* item, ScrollHint hint) {
  if (QListWidgetItem* line = LineOf(item)) scrollToItem(line, hint);
}

void TItemListBox::SetLine(const TItemLine& from) {
  TLine* line = LineOf(from.Item);
  if (!line) return;
  // Each step of the change would otherwise pass for a click on the box.
  const QSignalBlocker quiet(this);
  Fill(line, from);
  SizeLines();
}

void TItemListBox::LineChanged(QListWidgetItem* line) {
  if (!(line->flags() & Qt::ItemIsUserCheckable)) return;
  const bool ticked = line->checkState() == Qt::Checked;
  auto* own = static_cast<TLine*>(line);
  if (ticked == own->Ticked) return;
  own->Ticked = ticked;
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
  // The arrow keys select the line they land on, even when they cannot move
  // (a list of one line), and Space on a line not yet selected selects it:
  // a tick is stored at once, so it never comes as a way of selecting.
  const bool move = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home ||
                    key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  QListWidgetItem* current = currentItem();
  if (plain && key == Qt::Key_Space && current && !current->isSelected()) {
    current->setSelected(true);
    return;
  }
  TListBox::keyPressEvent(event);
  if (plain && move && currentItem() && !currentItem()->isSelected())
    currentItem()->setSelected(true);
}
