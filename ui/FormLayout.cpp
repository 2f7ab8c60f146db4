#include "FormLayout.h"

#include <QFont>
#include <QWidget>

void Place(QWidget* control, const QRect& place) { control->setGeometry(place); }

void SetUpForm(QWidget* form, const QString& name, const QString& caption) {
  form->setObjectName(name);
  form->setWindowTitle(caption);
  QFont font(QStringLiteral("Tahoma"));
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
