#include "Formats.h"

#include <functional>

namespace {

bool IsSpace(QChar c) {
  return c.isSpace();
}

// Rewrites each run of one field letter outside quotes ("dddd", "MMMM", "t")
// with `rewrite`, which gets the text so far and returns the run's new text.
QString RewriteFields(
    const QString& format,
    const std::function<QString(QString& result, QChar letter, int length)>& rewrite) {
  QString result;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || !c.isLetter()) {
      result += c;
      continue;
    }
    int length = 1;
    while (i + 1 < format.size() && format[i + 1] == c) ++i, ++length;
    result += rewrite(result, c, length);
  }
  return result;
}

QString WithoutZone(const QString& format) {
  QString result = RewriteFields(format, [](QString& result, QChar letter, int length) {
    if (letter != QLatin1Char('t')) return QString(length, letter);
    // Drop the zone field and the space that separated it.
    while (!result.isEmpty() && IsSpace(result.back())) result.chop(1);
    return QString();
  });
  while (!result.isEmpty() && IsSpace(result.front())) result.remove(0, 1);
  return result;
}

}  // namespace

QString LongTimeFormat(const QLocale& locale) {
  return WithoutZone(locale.timeFormat(QLocale::LongFormat));
}

QString ShortTimeFormat(const QLocale& locale) {
  // Some locales (C among them) put seconds into the short form as well.
  return RewriteFields(
      WithoutZone(locale.timeFormat(QLocale::ShortFormat)),
      [](QString& result, QChar letter, int length) {
        if (letter != QLatin1Char('s') && letter != QLatin1Char('z'))
          return QString(length, letter);
        while (!result.isEmpty() && !result.back().isLetter() && !IsSpace(result.back()))
          result.chop(1);
        return QString();
      });
}

QString MediumDateFormat(const QLocale& locale) {
  return RewriteFields(
      locale.dateFormat(QLocale::LongFormat), [](QString&, QChar letter, int length) {
        const bool name = (letter == QLatin1Char('d') || letter == QLatin1Char('M')) && length == 4;
        return QString(name ? 3 : length, letter);
      });
}

QString PickerDateFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  if (!format.contains(QStringLiteral("yyyy")))
    format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return format;
}
