/*
 * ShowLineBreaks turns each break into one separator and records its form in order;
 * RestoreLineBreaks gives those forms back where the text is unchanged.
 */
#include "WideText.h"

#include <algorithm>

namespace {

const std::u16string kCRLF = u"\r\n";

}  // namespace

TShownLines ShowLineBreaks(const std::u16string& text, QChar separator) {
  TShownLines lines;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      lines.Text += QChar(c);
      continue;
    }
    // "a\r\nb\rc" gives a, b and c split by two separators, recorded as CR LF and then CR.
    const bool crlf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
    lines.Breaks.push_back(crlf ? kCRLF : std::u16string(1, c));
    if (crlf) ++i;
    lines.Text += separator;
  }
  return lines;
}

std::u16string RestoreLineBreaks(const TShownLines& lines, const QString& shown,
                                 const QString& edited, QChar separator, QChar lineSeparator) {
  const qsizetype limit = std::min(shown.size(), edited.size());
  qsizetype head = 0;
  while (head < limit && shown[head] == edited[head]) ++head;
  qsizetype tail = 0;
  // The tail may not overlap the head: shown "ab" and edited "abb" give head 2 and tail 0.
  while (tail < limit - head && shown[shown.size() - 1 - tail] == edited[edited.size() - 1 - tail])
    ++tail;

  // The ordinal of every separator of `shown`, to find the break it stands for.
  std::vector<size_t> ordinal(static_cast<size_t>(shown.size()), 0);
  size_t count = 0;
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (shown[i] == separator) ordinal[static_cast<size_t>(i)] = count++;
  // When the separator count differs from the recorded breaks, none is mapped and each separator
  // becomes CR LF.
  const bool mapped = count == lines.Breaks.size();

  std::u16string result;
  result.reserve(static_cast<size_t>(edited.size()) + 16);
  for (qsizetype i = 0; i < edited.size(); ++i) {
    const QChar c = edited[i];
    const bool kept = i < head || i >= edited.size() - tail;
    if (kept && c == separator && mapped) {
      // A tail position keeps its distance from the end, so it shifts by the difference in length.
      const qsizetype at = i < head ? i : i - edited.size() + shown.size();
      result += lines.Breaks[ordinal[static_cast<size_t>(at)]];
    } else if (c == separator || (!kept && c == lineSeparator)) {
      result += kCRLF;
    } else {
      result += c.unicode();
    }
  }
  return result;
}
