// Text between the items (UTF-16) and the controls (QString, also UTF-16): both
// hold the same code units, so nothing is lost on the way, not even a lone surrogate.
#pragma once

#include <QString>

#include <string>
#include <vector>

inline QString ToQString(const std::u16string& text) {
  return QString::fromStdU16String(text);
}
inline std::u16string ToWide(const QString& text) {
  return text.toStdU16String();
}

// Text with its line breaks taken out for a control that knows one kind of break.
struct TShownLines {
  QString Text;                        // every break as one `separator`
  std::vector<std::u16string> Breaks;  // the breaks as the text had them (CR LF, CR or LF)
};

// Replaces each CR LF, lone CR and lone LF by `separator`.
TShownLines ShowLineBreaks(const std::u16string& text, QChar separator);

// The edited text with the text's own breaks where the user left the text as
// it was shown, and CR LF where the user edited. `shown` is what the control
// held before editing (separators at the places of `lines.Breaks`); the text
// left unchanged is the longest common start and end of `shown` and `edited`.
// `lineSeparator` is a second break the control may insert (Shift+Enter).
std::u16string RestoreLineBreaks(const TShownLines& lines, const QString& shown,
                                 const QString& edited, QChar separator, QChar lineSeparator);
