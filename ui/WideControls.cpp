/*
 * Both controls keep the text they were given and what they showed right after it, and hand the
 * given text back until what they hold differs.
 */
#include "WideControls.h"

#include <QTextDocument>

#include <limits>

TWideEdit::TWideEdit(QWidget* parent) : QLineEdit(parent) {
  // The default limit of 32767 characters would cut a long summary.
  setMaxLength(std::numeric_limits<int>::max());
}

void TWideEdit::SetWide(const std::u16string& text) {
  FOriginal = text;
  setText(ToQString(text));
  // Read back so that Wide compares against what the control holds, not what was passed in.
  FShown = this->text();
}

std::u16string TWideEdit::Wide() const {
  const QString current = text();
  return current == FShown ? FOriginal : ToWide(current);
}

TWideMemo::TWideMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Enter starts a new line; Tab moves on to the next control.
  setTabChangesFocus(true);
}

void TWideMemo::SetWide(const std::u16string& text) {
  FOriginal = text;
  FLines = ShowLineBreaks(text, QLatin1Char('\n'));
  setPlainText(FLines.Text);
  FShown = RawText();
}

std::u16string TWideMemo::Wide() const {
  const QString current = RawText();
  if (current == FShown) return FOriginal;
  // After an edit, the breaks the user left in place come back from FLines.
  return RestoreLineBreaks(FLines, FShown, current, QChar::ParagraphSeparator,
                           QChar::LineSeparator);
}

QString TWideMemo::RawText() const {
  return document()->toRawText();
}
