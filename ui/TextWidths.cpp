/*
 * Sums per-character advances instead of laying the text out: each UTF-16 unit's advance sits in a
 * 65536-entry table filled on first sight, and characters the font lacks are measured by code
 * point through the full metrics, cached in a map, with their scripts set as bits.
 */
#include "TextWidths.h"

namespace {

// The marks are negative, so any value of zero or more is a measured advance.
constexpr int16_t kUnmeasured = -1;
constexpr int16_t kNotPlain = -2;
constexpr int16_t kBreaks = -3;

bool Breaks(char16_t unit) {
  return unit < 0x20 || unit == 0x2028 || unit == 0x2029;
}

}  // namespace

TTextWidths::TTextWidths(const QFont& font)
    : FMetrics(font), FOwnGlyphs(QRawFont::fromFont(font)), FAdvances(0x10000, kUnmeasured) {}

std::optional<TTextWidths::TEstimate> TTextWidths::Estimate(const QString& text) {
  TEstimate estimate;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    int16_t& advance = FAdvances[c.unicode()];
    if (advance == kUnmeasured)
      advance = Breaks(c.unicode()) ? kBreaks
                : c.isSurrogate() || !FOwnGlyphs.supportsCharacter(c)
                    ? kNotPlain
                    : static_cast<int16_t>(FMetrics.horizontalAdvance(c));
    if (advance == kBreaks) return std::nullopt;
    if (advance >= 0) {
      estimate.Width += advance;
      continue;
    }
    // A character of another font: a code point of one or two units.
    qsizetype length = 1;
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, text[i + 1]);
      length = 2;
    } else if (c.isSurrogate()) {
      return std::nullopt;
    }
    auto found = FFallbackAdvances.find(code);
    if (found == FFallbackAdvances.end())
      found =
          FFallbackAdvances.emplace(code, FMetrics.horizontalAdvance(text.mid(i, length))).first;
    estimate.Width += found->second;
    estimate.FallbackScripts |= uint64_t{1} << (QChar::script(code) % 64);
    // Skips the low half of a pair already measured with its high half.
    i += length - 1;
  }
  return estimate;
}
