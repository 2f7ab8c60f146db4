#include "FormLayout.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <vector>

void Place(QWidget* control, const QRect& place) {
  control->setGeometry(place);
}

void SetUpForm(QWidget* form, const QString& name, const QString& caption) {
  form->setObjectName(name);
  form->setWindowTitle(caption);
  // Where Tahoma is missing, fonts of about its width keep the texts inside
  // the places drawn for it.
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans Condensed")});
  font.setPixelSize(11);
  form->setFont(font);
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

QLabel* NewLabel(QWidget* parent, const char* name, const QRect& place, const QString& text) {
  auto* label = NewControl<QLabel>(parent, name, place, text);
  const int needed = label->sizeHint().width();
  if (needed > place.width()) {
    QRect wider = place;
    wider.setLeft(place.right() + 1 - needed);
    Place(label, wider);
  }
  return label;
}

void FitRow(std::initializer_list<QWidget*> controls) {
  int given = 0, needed = 0;
  bool fits = true;
  for (const QWidget* control : controls) {
    const int hint = control->sizeHint().width();
    given += control->width();
    needed += hint;
    fits = fits && hint <= control->width();
  }
  if (fits) return;
  std::vector<int> gaps;
  int previousEnd = (*controls.begin())->x();
  for (const QWidget* control : controls) {
    gaps.push_back(control->x() - previousEnd);
    previousEnd = control->geometry().right() + 1;
  }
  int x = (*controls.begin())->x();
  int handedOut = 0;
  size_t i = 0;
  for (QWidget* control : controls) {
    x += gaps[i];
    // The last one takes what rounding left over.
    const int width =
        i + 1 == controls.size() ? given - handedOut : given * control->sizeHint().width() / needed;
    control->setGeometry(x, control->y(), width, control->height());
    x += width;
    handedOut += width;
    ++i;
  }
}
