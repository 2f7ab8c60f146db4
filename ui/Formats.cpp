#include "Formats.h"

#include "DateParts.h"

namespace {

bool IsSpace(QChar c) {
  return c.isSpace();
}

}  // namespace

QString LongTimeFormat(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString result;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('t')) {
      result += c;
      continue;
    }
    // Drop the zone field and the space that separated it.
    while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t')) ++i;
    while (!result.isEmpty() && IsSpace(result.back())) result.chop(1);
    if (result.isEmpty())
      while (i + 1 < format.size() && IsSpace(format[i + 1])) ++i;
  }
  return result;
}

QString PickerDateFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  if (!format.contains(QStringLiteral("yyyy")))
    format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return format;
}

QString DateTimeText(CalDAV::TDateTime value, const QLocale& locale) {
  const QDate date = DateOf(value);
  const QTime time = TimeOf(value);
  QString text = locale.toString(date, QLocale::ShortFormat);
  if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
    text += QLatin1Char(' ') + locale.toString(time, LongTimeFormat(locale));
  return text;
}
