#include "FormLayout.h"

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QWidget>

void SetUpForm(QWidget* form, const QString& name, const QString& caption) {
  form->setObjectName(name);
  form->setWindowTitle(caption);
  // Only the family is set: the size stays the desktop's, so that its font
  // settings and dots per inch reach the windows, and the layouts make room for it.
  QFont font;
  font.setFamilies(
      {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  form->setFont(font);
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, QWidget* field) {
  auto* label = NewControl<QLabel>(parent, name, text);
  label->setBuddy(field);
  return label;
}

QBoxLayout* NewRow(std::initializer_list<QWidget*> controls) {
  auto* row = new QHBoxLayout;
  for (QWidget* control : controls) row->addWidget(control);
  row->addStretch(1);
  return row;
}

QBoxLayout* NewColumn(std::initializer_list<QWidget*> controls) {
  auto* column = new QVBoxLayout;
  for (QWidget* control : controls) column->addWidget(control);
  column->addStretch(1);
  return column;
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}
