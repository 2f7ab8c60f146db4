// A list box whose lines stand for calendar items. Each line keeps the item it
// was made from, so the lines can be sorted and filtered freely: this is the one
// place where a line leads to its item.
#pragma once

#include "ListBox.h"
#include "ListLines.h"
#include "TextWidths.h"

#include <functional>
#include <optional>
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
  // Scrolls the line of `item` into view, where `hint` puts it.
  void ShowItem(const CalDAV::TCDItem* item, ScrollHint hint = EnsureVisible);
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
  // A new font or style changes the lines' sizes.
  void changeEvent(QEvent* event) override;

 private:
  class TLine;
  // The size of every line, worked out for all of them at once: the view
  // would otherwise lay out the text of each line to measure it, which takes
  // a good part of a second for thousands of lines.
  struct TLineSizes {
    int Width = 0;  // every line is as wide as the widest, as the view makes them
    // Of a line the list's font draws alone, without and with a check box.
    int PlainHeight[2] = {0, 0};
    bool Measuring = false;
  };

  TLine* LineOf(const CalDAV::TCDItem* item) const;
  static CalDAV::TCDItem* ItemOf(const QListWidgetItem* line);
  void Fill(TLine* line, const TItemLine& from);
  void ApplyFilter();
  void LineChanged(QListWidgetItem* line);
  // Works out the lines' sizes: the lines that look widest by the widths of
  // their characters, one line of each kind (with a check box or without), and
  // those another font helps to draw, are measured as the view would measure
  // them; every other line takes the height of its kind.
  void SizeLines();
  // The size the view's delegate gives the line.
  QSize NaturalSize(TLine* line);
  TTextWidths& Widths();

  TItemTest FShown;
  TLineSizes FSizes;
  std::optional<TTextWidths> FWidths;  // in the list's font
};
