/*
 * Gives the spin box one parser for the value it shows and the value it confirms. The validator
 * lets any optional sign followed by digits through, whatever its size, and valueFromText then
 * clamps it.
 */
#include "NumberEdit.h"

int ReadWholeNumber(const QString& text, int minimum, int maximum) {
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  const bool negative = i < trimmed.size() && trimmed[i] == QLatin1Char('-');
  if (i < trimmed.size() && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+'))) ++i;
  if (i == trimmed.size()) return minimum;
  long long value = 0;
  // The value stops growing once it passes maximum, so a long run of digits cannot overflow. For
  // example, with range -10..10, "-123" builds 1, then 12, stays 12, is negated to -12 and clamps
  // to -10.
  for (; i < trimmed.size(); ++i) {
    const QChar c = trimmed[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return minimum;
    // Stop growing once past every bound; the digits still have to be digits.
    if (value <= maximum) value = value * 10 + (c.unicode() - u'0');
  }
  if (negative) value = -value;
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return static_cast<int>(value);
}

TNumberEdit::TNumberEdit(QWidget* parent) : QSpinBox(parent) {}

// Goes through the same parser as valueFromText, so both give one number for one text.
int TNumberEdit::Value() const {
  return ReadWholeNumber(text(), minimum(), maximum());
}

// Empty input and a lone sign are Acceptable too, and both read as the minimum.
QValidator::State TNumberEdit::validate(QString& input, int&) const {
  for (qsizetype i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!sign && !digit) return QValidator::Invalid;
  }
  // Any number may be typed; it is brought into range when confirmed.
  return QValidator::Acceptable;
}

int TNumberEdit::valueFromText(const QString& text) const {
  return ReadWholeNumber(text, minimum(), maximum());
}
