// An edit box and a memo that hand back exactly the text they were given as
// long as the user has not changed it.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

#include "WideText.h"

class TWideEdit : public QLineEdit {
 public:
  explicit TWideEdit(QWidget* parent);
  void SetWide(const std::u16string& text);
  std::u16string Wide() const;

 private:
  std::u16string FOriginal;
  QString FShown;
};

// Shows every line break as a new line; hands back the text's own breaks where
// the user did not edit and CR LF where the user did.
class TWideMemo : public QPlainTextEdit {
 public:
  explicit TWideMemo(QWidget* parent);
  void SetWide(const std::u16string& text);
  std::u16string Wide() const;

 private:
  // The document's own text, with a paragraph separator between lines and
  // no-break spaces kept (the plain text turns them into spaces).
  QString RawText() const;

  std::u16string FOriginal;
  TShownLines FLines;
  QString FShown;
};
