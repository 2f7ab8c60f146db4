// What the event and task editors hold, and the one routine that writes it into
// an item on OK. The editors, the round-trip tests and the corpus check all go
// through ApplyFields, so that "an OK with untouched fields changes no line" is
// checked on the sequence the editors really run.
#pragma once

#include <string>

namespace CalDAV {

using TDateTime = double;  // the same type as in CalDAV.h
class TCDEvent;
class TCDTask;

// The texts both editors hold; they reach the setters exactly as given.
struct TItemTexts {
  std::u16string Summary, Location, Description;
  friend bool operator==(const TItemTexts&, const TItemTexts&) = default;
};

struct TEventFields : TItemTexts {
  bool AllDay = false;
  TDateTime Start = 0, End = 0;
  friend bool operator==(const TEventFields&, const TEventFields&) = default;
};

// Start and Due are 0 when the task has none.
struct TTaskFields : TItemTexts {
  TDateTime Start = 0, Due = 0;
  bool Completed = false;
  friend bool operator==(const TTaskFields&, const TTaskFields&) = default;
};

// The setters in the order of the event editor's OK: summary, all-day flag,
// start, end, location, description. The flag goes before the dates so that
// they are written in the form it asks for. Nothing is stored: the caller
// saves. A failing setter ends the sequence; the fields set before it keep
// their new values.
void ApplyFields(TCDEvent& event, const TEventFields& fields);
// The same for the task editor: summary, start, due, completed, location,
// description.
void ApplyFields(TCDTask& task, const TTaskFields& fields);

// Why OK must not write `fields` into the item, as a sentence the editor shows
// beside the dates; empty when it may. An event that ends before it starts, a
// task due before it starts, and a series whose start cannot move there
// (TCDItem::SeriesMoveProblem) are refused, and nothing is written or stored.
std::string FieldsProblem(const TCDEvent& event, const TEventFields& fields);
std::string FieldsProblem(const TCDTask& task, const TTaskFields& fields);

// The item's own values, as the editors show them. Untouched controls hand
// them back unchanged (to the millisecond, also dates the pickers cannot show),
// so ApplyFields(item, FieldsOf(item)) is an OK with nothing changed, for every
// task and for every event with a start; for an event without one the event
// editor proposes the current hour instead.
TEventFields FieldsOf(const TCDEvent& event);
TTaskFields FieldsOf(const TCDTask& task);

}  // namespace CalDAV
