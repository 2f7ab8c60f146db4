// Names, captions and fonts shared by the four windows, and the pieces their
// layouts are made of. Places come from Qt layouts, so the windows follow the
// desktop's font and scale.
#pragma once

#include <QString>

#include <initializer_list>

class QBoxLayout;
class QLabel;
class QLayout;
class QWidget;

// Gives a window its object name, caption and font: Tahoma or the nearest
// family the desktop has, in the desktop's size.
void SetUpForm(QWidget* form, const QString& name, const QString& caption);

// Creates a control of kind T inside `parent` with its object name.
template <class T>
T* NewControl(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

// The same for a control with a caption (label, button, check box).
template <class T>
T* NewControl(QWidget* parent, const char* name, const QString& text) {
  auto* control = NewControl<T>(parent, name);
  control->setText(text);
  return control;
}

// A label naming `field`, which becomes its buddy (screen readers announce the
// field by it).
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, QWidget* field);

// Controls side by side at their natural widths, left to right, followed by
// what is left of the row.
QBoxLayout* NewRow(std::initializer_list<QWidget*> controls);

// Controls one below the other at the top of a column, e.g. the buttons beside a list.
QBoxLayout* NewColumn(std::initializer_list<QWidget*> controls);

// Sets the tab order to run through `controls` in this order.
void SetTabOrder(std::initializer_list<QWidget*> controls);
