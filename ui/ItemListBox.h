// A list box whose lines stand for calendar items. Each line keeps the item it
// was made from, so the lines can be sorted and filtered freely: this is the one
// place where a line leads to its item.
#pragma once

#include "ListBox.h"
#include "ListLines.h"

#include <functional>
#include <vector>

class TItemListBox : public TListBox {
  Q_OBJECT
 public:
  // Picks an item: the one whose line is to be selected, or those to be shown.
  using TItemTest = std::function<bool(const CalDAV::TCDItem& item)>;

  explicit TItemListBox(QWidget* parent);

  // Replaces every line by `lines`, in their order, keeping the scroll position;
  // the line whose item `select` picks becomes the selected one.
  void SetLines(const std::vector<TItemLine>& lines, const TItemTest& select);
  // Shows only the lines whose item `shown` picks, now and after every
  // SetLines; a selected line that is hidden loses the selection.
  void SetFilter(TItemTest shown);

  // The item of the selected line; null when no line is selected.
  CalDAV::TCDItem* SelectedItem() const;
  // The item whose line is to take the selection when the selected line goes:
  // the next line shown, else the one before; null when there is none.
  CalDAV::TCDItem* NeighbourOfSelected() const;
  // Scrolls the line of `item` into view.
  void ShowItem(const CalDAV::TCDItem* item);
  // Gives the line of `item` new text and a new tick, without a Ticked signal.
  void SetLine(const TItemLine& line);

 signals:
  // The user ticked or cleared the check box on the line of `item`.
  void Ticked(CalDAV::TCDItem* item, bool ticked);
  // Enter or Delete pressed while a line is selected.
  void OpenKey();
  void DeleteKey();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QListWidgetItem* LineOf(const CalDAV::TCDItem* item) const;
  static CalDAV::TCDItem* ItemOf(const QListWidgetItem* line);
  static void Fill(QListWidgetItem* line, const TItemLine& from);
  void ApplyFilter();
  void LineChanged(QListWidgetItem* line);

  TItemTest FShown;
};
