// A list box as the windows use it: one selected line or none, and a
// double-click signal also for a click below the last line.
#pragma once

#include <QListWidget>

class TListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TListBox(QWidget* parent);
  // The selected line, or -1.
  int ItemIndex() const;
  // Removes a line; no line is selected afterwards (the view would otherwise
  // select the line that takes its place).
  void DeleteLine(int index);

 signals:
  void DblClick();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
