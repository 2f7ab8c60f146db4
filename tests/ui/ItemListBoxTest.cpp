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

QTEST_MAIN(ItemListBoxTest)
#include "ItemListBoxTest.moc"
