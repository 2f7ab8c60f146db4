// A whole-number field with up and down arrows whose value is its text read as
// a whole decimal number and brought into range; text that is no number reads
// as the minimum. A typed value out of range is replaced by the nearer bound
// when the field is confirmed or loses the focus.
#pragma once

#include <QSpinBox>

// `text` read as a whole decimal number (optional sign, digits) and brought into
// minimum..maximum; anything else (empty, a lone sign) reads as `minimum`.
int ReadWholeNumber(const QString& text, int minimum, int maximum);

class TNumberEdit : public QSpinBox {
 public:
  explicit TNumberEdit(QWidget* parent);
  // The value the text stands for now, also before it was confirmed.
  int Value() const;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
};
