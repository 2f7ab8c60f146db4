// The width of a line of text in a font, worked out from the widths of its
// characters, each measured once. Laying out the text itself, as a list view
// does for every line, takes some ten microseconds a line: a good part of a
// second for a list of thousands.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TTextWidths {
 public:
  explicit TTextWidths(const QFont& font);

  // The sum of the characters' advances, which kerning may shorten by a pixel
  // or two; nothing when a character is not in the font (another font draws
  // it, at its own height), breaks the line, or is half of a surrogate pair.
  std::optional<int> Estimate(const QString& text);

 private:
  QFontMetrics FMetrics;
  // The font itself, without the fonts that stand in for characters it lacks.
  QRawFont FOwnGlyphs;
  // By UTF-16 code unit: the advance, or one of the marks below.
  std::vector<int16_t> FAdvances;
};
