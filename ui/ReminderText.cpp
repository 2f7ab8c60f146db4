/*
 * Turns a reminder into a list line: the method, named from its action or method index, then when
 * it comes, from the parsed trigger when there is one and from the count, period and relation
 * fields otherwise.
 */
#include "ReminderText.h"

#include "ListLines.h"

namespace {

// An index outside the list shows as its number: index 7 of three names gives "7".
QString NameAt(const QStringList& names, int index) {
  return index >= 0 && index < names.size() ? names[index] : QString::number(index);
}

// A count and its unit, "1 day", "2 days"; English has one form for one and
// another for every other count, zero included.
QString CountOf(int64_t count, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// When the reminder comes, as its own fields say.
QString FieldsText(const CalDAV::TCDReminder& reminder) {
  // Seconds per unit in the order of PeriodNames; a period above 3 gives 0 seconds, shown as "0
  // minutes". Count 2 with period 1 gives 7200 seconds, "2 hours".
  constexpr int64_t unitSeconds[] = {60, 3600, 86400, 604800};
  const int64_t seconds =
      reminder.Period <= 3 ? int64_t{reminder.Count} * unitSeconds[reminder.Period] : 0;
  return LengthText(seconds);
}

}  // namespace

const QStringList& MethodNames() {
  static const QStringList names{QStringLiteral("Pop-up"), QStringLiteral("Email"),
                                 QStringLiteral("Sound")};
  return names;
}

const QStringList& PeriodNames() {
  static const QStringList names{QStringLiteral("minutes"), QStringLiteral("hours"),
                                 QStringLiteral("days"), QStringLiteral("weeks")};
  return names;
}

const QStringList& RelationNames() {
  static const QStringList names{QStringLiteral("before the start"),
                                 QStringLiteral("after the start"),
                                 QStringLiteral("before the end"), QStringLiteral("after the end")};
  return names;
}

QString LengthText(int64_t seconds) {
  seconds = seconds < 0 ? -seconds : seconds;
  // Weeks are used only when they divide the whole length: 14 days reads "2 weeks", but 8 days
  // stays "8 days".
  if (seconds > 0 && seconds % 604800 == 0) return CountOf(seconds / 604800, "week", "weeks");
  struct TUnit {
    int64_t Seconds;
    const char *One, *Many;
  };
  static constexpr TUnit units[] = {{86400, "day", "days"},
                                    {3600, "hour", "hours"},
                                    {60, "minute", "minutes"},
                                    {1, "second", "seconds"}};
  QStringList parts;
  for (const TUnit& unit : units) {
    // Each unit takes its share and passes the rest on, and a unit with a count of zero is left
    // out: 90000 seconds reads "1 day 1 hour".
    if (seconds >= unit.Seconds) parts << CountOf(seconds / unit.Seconds, unit.One, unit.Many);
    seconds %= unit.Seconds;
  }
  return parts.isEmpty() ? CountOf(0, "minute", "minutes") : parts.join(QLatin1Char(' '));
}

QString ReminderLine(const CalDAV::TCDReminder& reminder) {
  // An action no method stands for is named as written.
  const QString action = QString::fromStdString(reminder.Action).toUpper();
  // An empty action counts as known and is named by the method index.
  const bool known = action.isEmpty() || action == QStringLiteral("DISPLAY") ||
                     action == QStringLiteral("EMAIL") || action == QStringLiteral("AUDIO");
  const QString method =
      known ? NameAt(MethodNames(), reminder.Method) : QString::fromStdString(reminder.Action);
  const std::optional<CalDAV::TCDTrigger>& trigger = reminder.Trigger;
  // A block read without a trigger that reads: its fields say nothing true.
  if (!trigger && !reminder.Exact) return method + QStringLiteral(" without a time");
  if (trigger && trigger->Absolute)
    return method + QStringLiteral(" at ") + TLineFormat().DateAndTime(trigger->At);
  // A parsed trigger overrides the fields; its relation is 2 for the end plus 1 for after, the
  // order of RelationNames, so a trigger after the end gives 3.
  uint8_t relation = reminder.Relation;
  QString when = FieldsText(reminder);
  if (trigger) {
    when = LengthText(CalDAV::TriggerSeconds(*trigger));
    relation = static_cast<uint8_t>((trigger->FromEnd ? 2 : 0) + (trigger->After ? 1 : 0));
  }
  if (relation == CalDAV::BeforeStart) return method + QLatin1Char(' ') + when;
  // Any other relation, even one past the end of the list, appends its name or its number.
  return method + QLatin1Char(' ') + when + QLatin1Char(' ') + NameAt(RelationNames(), relation);
}
