// The item list works out the sizes of its lines itself, for speed: every line
// must still take the place, and the list the scroll range, that a plain list
// view gives the same lines.
#include <QtTest>

#include <QListWidget>
#include <QScrollBar>

#include "ItemListBox.h"
#include "UiTestKit.h"

namespace {

struct TLineCase {
  QString Text;
  std::optional<bool> Ticked;
};

// Lines the list's font draws alone, lines of other scripts and emoji drawn
// by other fonts at their own heights, and a line broken in two.
const std::vector<TLineCase> kCases{
    {QStringLiteral("Short"), {}},
    {QStringLiteral("Tue, 5 Mar 2024 10:00 \u2013 11:30  A stand-up that takes its time, "
                    "with a summary long enough for a scroll bar"),
     {}},
    {QStringLiteral("\u65e5\u672c\u8a9e\u306e\u4e88\u5b9a  \u4f1a\u8b70"), {}},
    {QStringLiteral("Party \U0001F389 with cake"), {}},
    // Its height is taken from the line above, whose other font is the same.
    {QStringLiteral("\U0001F382 Birthday \u00e0 la \U0001F389"), {}},
    {QStringLiteral("Two\nlines"), {}},
    {QStringLiteral("Report  (due Fri, 1 Jun 2024 17:00)"), true},
    {QStringLiteral("Buy milk"), false},
};

// The places of the lines shown and the scroll ranges, as the view has them.
QStringList Geometry(QListWidget& list) {
  QCoreApplication::processEvents();
  QStringList places;
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->isHidden()) continue;
    const QRect rect = list.visualItemRect(list.item(row));
    places << QStringLiteral("%1: %2,%3 %4x%5")
                  .arg(row)
                  .arg(rect.x())
                  .arg(rect.y())
                  .arg(rect.width())
                  .arg(rect.height());
  }
  places << QStringLiteral("scroll %1 x %2")
                .arg(list.horizontalScrollBar()->maximum())
                .arg(list.verticalScrollBar()->maximum());
  return places;
}

}  // namespace

class ItemListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void LinesTakeThePlacesAPlainViewGivesThem();
  void FilledAgainItShowsWhatANewListShows();
};

void ItemListBoxTest::LinesTakeThePlacesAPlainViewGivesThem() {
  CalDAV::TCDCalendar calendar;
  std::vector<TItemLine> lines;
  QListWidget plain;
  plain.setUniformItemSizes(false);
  for (const TLineCase& line : kCases) {
    lines.push_back({calendar.AddEvent(), line.Text, line.Text, line.Ticked});
    auto* item = new QListWidgetItem(line.Text, &plain);
    if (!line.Ticked) continue;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(*line.Ticked ? Qt::Checked : Qt::Unchecked);
    QFont font = item->font();
    font.setStrikeOut(*line.Ticked);
    item->setFont(font);
  }
  TItemListBox list(nullptr);
  for (QListWidget* view : {&plain, static_cast<QListWidget*>(&list)}) {
    view->resize(220, 90);
    view->show();
  }
  list.SetLines(lines, {});
  QCOMPARE(Geometry(list), Geometry(plain));

  // Hiding the widest line narrows the scroll range, as it does in the view.
  const CalDAV::TCDItem* longest = lines[1].Item;
  list.SetFilter([longest](const CalDAV::TCDItem& item) { return &item != longest; });
  plain.item(1)->setHidden(true);
  QCOMPARE(Geometry(list), Geometry(plain));

  // A line that grows widens it again.
  list.SetFilter({});
  plain.item(1)->setHidden(false);
  lines[0].Text = lines[0].ToolTip = QStringLiteral("Short no more: ") + lines[1].Text;
  list.SetLine(lines[0]);
  plain.item(0)->setText(lines[0].Text);
  QCOMPARE(Geometry(list), Geometry(plain));

  // The tool tip is the line, unless it says more.
  QCOMPARE(list.item(0)->toolTip(), lines[0].Text);
  lines[2].ToolTip = lines[2].Text + QStringLiteral("\nA recurring event.");
  list.SetLine(lines[2]);
  QCOMPARE(list.item(2)->toolTip(), lines[2].ToolTip);
}

// What a line shows, row by row, and which row is selected.
QStringList Shown(QListWidget& list) {
  QStringList shown;
  for (int row = 0; row < list.count(); ++row) {
    const QListWidgetItem* line = list.item(row);
    shown << QStringLiteral("%1 | %2 | box %3 %4 | struck %5")
                 .arg(line->text(), line->toolTip())
                 .arg(bool(line->flags() & Qt::ItemIsUserCheckable))
                 .arg(line->data(Qt::CheckStateRole).isValid() ? line->checkState() : -1)
                 .arg(line->font().strikeOut());
  }
  shown << QStringLiteral("selected %1").arg(list.currentRow());
  return shown + Geometry(list);
}

// The list gives the lines it has the new texts, tool tips and boxes: a line
// keeps nothing of what it showed before, and the program's changes pass for
// no click on a box.
void ItemListBoxTest::FilledAgainItShowsWhatANewListShows() {
  CalDAV::TCDCalendar calendar;
  std::vector<CalDAV::TCDItem*> items;
  for (int i = 0; i < 5; ++i) items.push_back(calendar.AddEvent());
  const auto line = [&](int item, const char* text, std::optional<bool> ticked = {},
                        const char* more = "") {
    const QString shown = QString::fromUtf8(text);
    return TItemLine{items[static_cast<size_t>(item)], shown, shown + QString::fromUtf8(more),
                     ticked};
  };
  const std::vector<TItemLine> before{line(0, "Report", true), line(1, "Stand-up", {}, "\nagain"),
                                      line(2, "Buy milk", false), line(3, "Party")};
  struct TCase {
    const char* Name;
    std::vector<TItemLine> After;
    int Selected;  // the item `select` picks
  };
  const std::vector<TCase> cases{
      {"fewer lines, boxes gone and changed",
       {line(1, "Stand-up"), line(0, "Report", false), line(3, "Party", true)},
       0},
      {"more lines, the selected one moved",
       {line(4, "A summary long enough for a scroll bar in a narrow list"), line(3, "Party"),
        line(2, "Buy milk", true), line(1, "Stand-up", {}, "\nagain"), line(0, "Report")},
       3},
      {"the same lines, none selected", before, -1},
  };
  for (const TCase& test : cases) {
    const auto select = [&](const CalDAV::TCDItem& item) {
      return test.Selected >= 0 && &item == items[static_cast<size_t>(test.Selected)];
    };
    // Each list is read alone: the one shown last takes the focus.
    TItemListBox again(nullptr);
    again.resize(220, 90);
    again.show();
    again.SetLines(before, [&](const CalDAV::TCDItem& item) { return &item == items[2]; });
    QSignalSpy ticks(&again, &TItemListBox::Ticked);
    again.SetLines(test.After, select);
    const QStringList shown = Shown(again);
    again.hide();
    TItemListBox fresh(nullptr);
    fresh.resize(220, 90);
    fresh.show();
    fresh.SetLines(test.After, select);
    QVERIFY2(shown == Shown(fresh), test.Name);
    QCOMPARE(ticks.count(), 0);
  }
}

QTEST_MAIN(ItemListBoxTest)
#include "ItemListBoxTest.moc"
