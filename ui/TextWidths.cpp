#include "TextWidths.h"

namespace {

constexpr int16_t kUnmeasured = -1;
constexpr int16_t kNotPlain = -2;

bool BreaksOrPairs(char16_t unit) {
  return unit < 0x20 || unit == 0x2028 || unit == 0x2029 || (unit >= 0xD800 && unit <= 0xDFFF);
}

}  // namespace

TTextWidths::TTextWidths(const QFont& font)
    : FMetrics(font), FOwnGlyphs(QRawFont::fromFont(font)), FAdvances(0x10000, kUnmeasured) {}

std::optional<int> TTextWidths::Estimate(const QString& text) {
  int width = 0;
  for (const QChar c : text) {
    int16_t& advance = FAdvances[c.unicode()];
    if (advance == kUnmeasured)
      advance = BreaksOrPairs(c.unicode()) || !FOwnGlyphs.supportsCharacter(c)
                    ? kNotPlain
                    : static_cast<int16_t>(FMetrics.horizontalAdvance(c));
    if (advance == kNotPlain) return std::nullopt;
    width += advance;
  }
  return width;
}
