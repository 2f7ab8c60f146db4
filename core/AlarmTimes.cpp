// The moments the reminders of events and tasks fall due.
#include "AlarmTimes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "AlarmBlocks.h"
#include "Failures.h"

namespace CalDAV {
namespace {

// More repetitions than anyone sets by hand: a hostile REPEAT stops here.
constexpr int64_t kMostRepetitions = 10000;

// Where an alarm counts from, and what every moment of it shares.
struct TAlarmBase {
  TDateTime Start = 0, End = 0;
  TDateTime LastAck = 0;
  TCDDueAlarm Template;
};

// Every moment of `alarm` in [from, to), the first at `first`, as `base` names them.
void AddMoments(const TAlarmBlock& alarm, TDateTime first, const TAlarmBase& base, TDateTime from,
                TDateTime to, std::vector<TCDDueAlarm>& out) {
  const TDateTime acknowledged = std::max(alarm.Acknowledged, base.LastAck);
  const double step = alarm.Interval.Days + alarm.Interval.Exact;
  int64_t repetition = 0;
  // Far repetitions before `from` are stepped over in one go; a day of 23
  // hours is why the guess stays two short.
  if (alarm.Repeat > 0 && step > 0 && first < from)
    repetition =
        std::clamp<int64_t>(static_cast<int64_t>((from - first) / step) - 2, 0, alarm.Repeat);
  for (int64_t tried = 0; repetition <= alarm.Repeat && tried < kMostRepetitions;
       ++repetition, ++tried) {
    const TDateTime at = repetition == 0 ? first : Shifted(first, alarm.Interval, repetition);
    if (at >= to) break;
    if (at < from || at <= acknowledged) continue;
    TCDDueAlarm due = base.Template;
    due.Alarm.At = at;
    due.Index = alarm.Index;
    due.Repetition = static_cast<int32_t>(repetition);
    due.Action = alarm.Action;
    due.Description = alarm.Description;
    out.push_back(std::move(due));
  }
}

// The relative alarms of `component` for an occurrence that `base` describes.
void AddRelative(const TComponentAlarms& component, const TAlarmBase& base, TDateTime from,
                 TDateTime to, std::vector<TCDDueAlarm>& out) {
  if (component.Cancelled) return;
  for (const TAlarmBlock& alarm : component.Alarms) {
    if (alarm.Absolute) continue;
    const TDateTime related = alarm.FromEnd ? base.End : base.Start;
    if (related == 0) continue;
    AddMoments(alarm, Shifted(related, alarm.Offset), base, from, to, out);
  }
}

void AddAbsolute(const TComponentAlarms& component, const TAlarmBase& base, TDateTime from,
                 TDateTime to, std::vector<TCDDueAlarm>& out) {
  if (component.Cancelled) return;
  for (const TAlarmBlock& alarm : component.Alarms)
    if (alarm.Absolute) AddMoments(alarm, alarm.At, base, from, to, out);
}

bool SameMoment(TDateTime a, TDateTime b) {
  return std::llround(a * 86400000.0) == std::llround(b * 86400000.0);
}

// The override of the occurrence: the one whose RECURRENCE-ID is written as
// the occurrence names it (in the series' own form), or names the same UTC
// moment; failing both, the one that starts when the occurrence does (the
// occurrences give an override's own start).
const TComponentAlarms* OverrideOf(const std::vector<TComponentAlarms>& components,
                                   const TCDOccurrence& occurrence) {
  const std::string& id = occurrence.RecurrenceID;
  const auto overrides = [](const TComponentAlarms& c) {
    return !c.Main && !c.RecurrenceValue.empty();
  };
  for (const TComponentAlarms& component : components)
    if (overrides(component) && component.RecurrenceValue == id) return &component;
  if (IsUTCValue(id)) {
    try {
      const TDateTime moment = ParseDateTimeValue(id);
      for (const TComponentAlarms& component : components)
        if (overrides(component) && SameMoment(component.Recurrence, moment)) return &component;
    } catch (const EConvertError&) {
    }
  }
  for (const TComponentAlarms& component : components)
    if (overrides(component) && SameMoment(component.Start, occurrence.Start)) return &component;
  return nullptr;
}

const TComponentAlarms* ComponentOf(const std::vector<TComponentAlarms>& components,
                                    const TCDOccurrence& occurrence) {
  if (!occurrence.RecurrenceID.empty())
    if (const TComponentAlarms* found = OverrideOf(components, occurrence)) return found;
  for (const TComponentAlarms& component : components)
    if (component.Main) return &component;
  return nullptr;
}

TAlarmBase OccurrenceBase(const TCDOccurrence& occurrence, const TComponentAlarms& component) {
  TAlarmBase base;
  base.Start = occurrence.Start;
  base.End = occurrence.End;
  base.LastAck = component.LastAck;
  base.Template.Alarm = {occurrence.Event, 0, occurrence.Start};
  base.Template.OccurrenceEnd = occurrence.End;
  base.Template.RecurrenceID = occurrence.RecurrenceID;
  base.Template.Summary = occurrence.Summary;
  base.Template.AllDay = occurrence.AllDay;
  return base;
}

std::vector<TCDDueAlarm> AlarmsOfOccurrence(const std::vector<TComponentAlarms>& components,
                                            const TCDOccurrence& occurrence, TDateTime from,
                                            TDateTime to) {
  std::vector<TCDDueAlarm> result;
  if (const TComponentAlarms* component = ComponentOf(components, occurrence))
    AddRelative(*component, OccurrenceBase(occurrence, *component), from, to, result);
  return result;
}

std::vector<TCDDueAlarm> AbsoluteOf(TCDEvent& event,
                                    const std::vector<TComponentAlarms>& components, TDateTime from,
                                    TDateTime to) {
  std::vector<TCDDueAlarm> result;
  for (const TComponentAlarms& component : components) {
    TAlarmBase base;
    base.LastAck = component.LastAck;
    base.Template.Alarm = {&event, 0, component.Start};
    base.Template.RecurrenceID = component.RecurrenceValue;
    base.Template.Summary = event.FSummary;
    base.Template.AllDay = event.FAllDay;
    AddAbsolute(component, base, from, to, result);
  }
  return result;
}

// The furthest any relative alarm of the components lies from its start or
// end, repetitions included, in days.
double Reach(const std::vector<TComponentAlarms>& components) {
  double reach = 0;
  for (const TComponentAlarms& component : components)
    for (const TAlarmBlock& alarm : component.Alarms)
      if (!alarm.Absolute)
        reach = std::max(reach, alarm.Offset.Reach() + alarm.Repeat * alarm.Interval.Reach());
  return reach;
}

}  // namespace

std::vector<TCDDueAlarm> OccurrenceAlarms(const TCDOccurrence& occurrence, TDateTime from,
                                          TDateTime to) {
  if (!occurrence.Event) return {};
  return AlarmsOfOccurrence(ReadComponentAlarms(*occurrence.Event, "VEVENT"), occurrence, from, to);
}

std::vector<TCDDueAlarm> AbsoluteAlarms(TCDEvent& event, TDateTime from, TDateTime to) {
  return AbsoluteOf(event, ReadComponentAlarms(event, "VEVENT"), from, to);
}

std::vector<TCDDueAlarm> TaskAlarms(TCDTask& task, TDateTime from, TDateTime to) {
  std::vector<TCDDueAlarm> result;
  if (task.FCompleted) return result;
  for (const TComponentAlarms& component : ReadComponentAlarms(task, "VTODO")) {
    if (!component.Main) continue;
    TAlarmBase base;
    base.Start = task.FStart != 0 ? task.FStart : task.Due();
    base.End = task.Due() != 0 ? task.Due() : task.FStart;
    base.LastAck = component.LastAck;
    base.Template.Alarm = {&task, 0, base.Start};
    base.Template.OccurrenceEnd = task.Due();
    base.Template.Summary = task.FSummary;
    AddRelative(component, base, from, to, result);
    AddAbsolute(component, base, from, to, result);
  }
  return result;
}

std::vector<TCDDueAlarm> DueAlarms(const TCDCalendar& calendar, TDateTime from, TDateTime to) {
  std::vector<TCDDueAlarm> result;
  const auto append = [&result](std::vector<TCDDueAlarm> more) {
    result.insert(result.end(), std::make_move_iterator(more.begin()),
                  std::make_move_iterator(more.end()));
  };
  // The events' alarms are read once each; events without any need no occurrences.
  std::map<const TCDEvent*, std::vector<TComponentAlarms>> eventAlarms;
  double reach = 0;
  for (int32_t i = 0; i < calendar.EventCount(); ++i) {
    TCDEvent* event = calendar.GetEvent(i);
    std::vector<TComponentAlarms> components = ReadComponentAlarms(*event, "VEVENT");
    const bool any = std::any_of(components.begin(), components.end(),
                                 [](const TComponentAlarms& c) { return !c.Alarms.empty(); });
    if (!any) continue;
    reach = std::max(reach, Reach(components));
    append(AbsoluteOf(*event, components, from, to));
    eventAlarms.emplace(event, std::move(components));
  }
  // An occurrence starting or ending up to `reach` outside the range may have
  // an alarm inside it; a day more covers days of 23 or 25 hours.
  if (!eventAlarms.empty()) {
    for (const TCDOccurrence& occurrence : calendar.Occurrences(from - reach - 1, to + reach + 1)) {
      const auto found = eventAlarms.find(occurrence.Event);
      if (found != eventAlarms.end())
        append(AlarmsOfOccurrence(found->second, occurrence, from, to));
    }
  }
  for (int32_t i = 0; i < calendar.TaskCount(); ++i)
    append(TaskAlarms(*calendar.GetTask(i), from, to));
  std::stable_sort(result.begin(), result.end(), [](const TCDDueAlarm& a, const TCDDueAlarm& b) {
    return a.Alarm.At < b.Alarm.At;
  });
  return result;
}

}  // namespace CalDAV
