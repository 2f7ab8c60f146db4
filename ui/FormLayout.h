// Places and fonts shared by the four windows.
#pragma once

#include <QRect>
#include <QString>

#include <initializer_list>

class QLabel;

class QWidget;

// Left, top, width, height relative to the parent, as the windows are drawn.
void Place(QWidget* control, const QRect& place);

// Gives a window its object name, caption and font (Tahoma, 11 pixels high,
// or the nearest font the desktop has).
void SetUpForm(QWidget* form, const QString& name, const QString& caption);

// Creates a control of kind T inside `parent` with its object name and place.
template <class T>
T* NewControl(QWidget* parent, const char* name, const QRect& place) {
  auto* control = new T(parent);
  control->setObjectName(QString::fromLatin1(name));
  Place(control, place);
  return control;
}

// The same for a control with a caption (label, button, check box).
template <class T>
T* NewControl(QWidget* parent, const char* name, const QRect& place, const QString& text) {
  auto* control = NewControl<T>(parent, name, place);
  control->setText(text);
  return control;
}

// A label standing before the field it names. When the desktop's font needs
// more room than the place gives, the label grows to the left, so that it
// still ends where its field begins and shows its whole text.
QLabel* NewLabel(QWidget* parent, const char* name, const QRect& place, const QString& text);

// Controls standing side by side in one row, left to right. When the desktop's
// font needs more room than one of them was given, they split the row's width
// in proportion to what each needs; the row's ends and the gaps stay.
void FitRow(std::initializer_list<QWidget*> controls);

// Sets the tab order to run through `controls` in this order.
void SetTabOrder(std::initializer_list<QWidget*> controls);
