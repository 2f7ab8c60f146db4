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
#include <unordered_map>
#include <vector>

class TTextWidths {
 public:
  explicit TTextWidths(const QFont& font);

  struct TEstimate {
    int Width = 0;
    // The scripts of the characters other fonts draw, at their own heights,
    // one bit each (QChar::Script modulo 64); 0 when the font draws them all.
    uint64_t FallbackScripts = 0;
  };
  // The sum of the characters' advances, which kerning may shorten by a pixel
  // or two, and a character another font draws counts by its advance alone;
  // nothing when a character breaks the line or is half of a surrogate pair.
  std::optional<TEstimate> Estimate(const QString& text);

 private:
  QFontMetrics FMetrics;
  // The font itself, without the fonts that stand in for characters it lacks.
  QRawFont FOwnGlyphs;
  // By UTF-16 code unit: the advance, or one of the marks below.
  std::vector<int16_t> FAdvances;
  // The advances of characters another font draws, by code point: measuring a
  // colour emoji decodes its picture each time.
  std::unordered_map<char32_t, int> FFallbackAdvances;
};
