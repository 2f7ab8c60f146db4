// The calendar item both item kinds share: the complete iCalendar text of one
// resource as a line list, the property search and line editing every setter
// goes through, and the parsing steps both kinds share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "LineList.h"
#include "ResourceZones.h"
#include "RuleMove.h"

namespace CalDAV {

class TCDCalendar;

class TCDItem {
 public:
  // Picks the constructors that leave the text empty, for an item that Parse
  // fills next (a loaded one): the template of a new item would only be thrown away.
  struct TEmpty {};

  // A new item: the template of its kind with a fresh UID.
  explicit TCDItem(TCDCalendar* calendar);
  TCDItem(TCDCalendar* calendar, TEmpty);
  virtual ~TCDItem();
  TCDItem(const TCDItem&) = delete;
  TCDItem& operator=(const TCDItem&) = delete;

  TCDCalendar* FCalendar;  // not owned
  TLineList FLines;
  std::string FUID, FHref;
  std::u16string FSummary, FDescription, FLocation;
  TDateTime FStart = 0, FEnd = 0, FLastModified = 0;
  uint8_t FClass = 0;
  std::string FRRule;
  // The main component has an RDATE line (RFC 5545 3.8.5.2). Like FRRule, as
  // the last parse found it: a list of thousands of events asks for it
  // without reading every line again.
  bool FHasRDate = false;
  int32_t FCompIndex = 2, FSequence = 0;
  // Entity tag of the server's copy; empty for an item never stored or loaded.
  std::string FETag;
  // The server's copy as last loaded or stored (the version FETag names), as
  // unfolded lines: what Revert returns to, and the base a conflicting change
  // is merged against. Empty for an item with no copy on the server. Until an
  // edit it shares the item's own lines.
  TLineList FStoredLines;
  std::string StoredText() const { return FStoredLines.Text(); }
  // The version the edit started from, while the server holds a newer one
  // whose changes overlap the edit (after ECalDAVConflict): FStoredLines is
  // then that newer version, and the next store merges the edit with it
  // against this base rather than storing the edit over it. Empty otherwise.
  TLineList FEditBase;
  // A store whose outcome is unknown (cancelled, or cut off once the request
  // was out) may have reached the server: the DTSTAMP value it carried and the
  // edit it held. A copy on the server with that UID and stamp is the item's
  // own, not a change made elsewhere. Empty when every store had an answer.
  struct TUnconfirmedStore {
    std::string Stamp, Edit;
  };
  TUnconfirmedStore FUnconfirmed;
  // The resource a server that ignores If-Match re-created when a store met it
  // deleted, and that copy's tag: it stays only when the item is stored again
  // (which goes there), and DeleteResource removes it otherwise. Empty while
  // there is none; the item's FHref is empty meanwhile.
  std::string FRecreatedHref, FRecreatedETag;

  virtual void Parse(const std::string& text) = 0;
  // Parse, taking the text over: its lines are made inside its own buffer,
  // so that a large item is held once, not twice, while it is read.
  void ParseTaking(std::string&& text);
  virtual void SetStart(TDateTime value) = 0;

  // Index of the first matching property line of the main component, or -1.
  int32_t FindProp(const std::string& name, const std::vector<std::string>& filter) const;
  void SetProp(const std::string& name, const std::vector<std::string>& filter,
               const std::u16string& value, const std::string& fullName = {});
  // SetProp for a value that is UTF-8 already.
  void SetPropUTF8(const std::string& name, const std::vector<std::string>& filter,
                   const std::string& value, const std::string& fullName = {});
  void RemoveProp(const std::string& name);
  std::string GetText() const;
  void SetSummary(const std::u16string& value);
  void SetLocation(const std::u16string& value);
  void SetDescription(const std::u16string& value);
  // Uploads the item with PUT: TCDCalendar::Store of its calendar.
  void Save();
  // The zones the resource's TZID parameters name, read at Parse.
  const TResourceZones& Zones() const { return FZones; }
  // Why the start cannot move to `newStart` (local time), as a sentence for
  // the user; empty when it can: the item does not recur, or its rules move
  // with it (RuleMove.h). A setter asked to make such a move throws
  // ECalDAVSeriesMove with this sentence and changes nothing.
  std::string SeriesMoveProblem(TDateTime newStart) const;
  // `rule` (an RRULE value) moved as this item's DTSTART would move to
  // `newStart`, its UNTIL in its own form; for the split of a series and the
  // change of one occurrence, which move a rule of their own.
  TRuleMove MoveRule(const std::string& rule, TDateTime newStart) const;
  // Gives up what was not stored: the text and the fields become those of
  // FStoredLines again, and a pending conflict is over. An item with no copy
  // on the server keeps what it holds.
  void Revert();

 protected:
  // Visits a line directly inside a block; returning true ends the walk there.
  using TLineVisitor = std::function<bool(int32_t index, const std::string& name)>;

  // The text of a new item: a VCALENDAR holding one `component` with this UID.
  void SetTemplate(const std::string& component);
  // The parsing steps both item kinds share: unfold, locate the main component
  // named `component`, then hand each line directly inside it to ParseLine
  // (nested components are skipped unless ParseLine reads them). Returns false
  // when the component was not found.
  bool ParseCommon(const std::string& text, const std::string& component);
  // Reads one property line of the main component, or the BEGIN line of a
  // nested component.
  virtual void ParseLine(int32_t index, const std::string& name);
  // Walks the lines directly inside the block opened at `begin`: property lines
  // and the BEGIN lines of nested blocks, whose insides are stepped over; the
  // walk ends at the block's END line. Returns the index where `visit` returned
  // true, or -1.
  int32_t FindChild(int32_t begin, const TLineVisitor& visit) const;
  // Index of the END line that closes the block opened at `begin`, counting
  // nested blocks; Count() when the text ends first.
  int32_t BlockEnd(int32_t begin) const;
  // Index of the main component's END line; Count() when it has none.
  int32_t CompEndIndex() const { return BlockEnd(FCompIndex); }
  // Replaces the line FindProp finds, or inserts `line` after the main BEGIN line.
  void PutProp(const std::string& name, const std::vector<std::string>& filter,
               const std::string& line);
  void SetTextProp(std::u16string& field, const std::string& name, const std::u16string& value);
  // FStart plus the value of the DURATION line, or `otherwise` without one.
  TDateTime StartPlusDuration(TDateTime otherwise) const;
  // The same with the DURATION line's index (-1 for none) known.
  TDateTime StartPlusDuration(TDateTime otherwise, int32_t duration) const;
  // The line of a timed date property `name` (DTSTART, DTEND, DUE) holding
  // `value`, local time. When the line it replaces carried TZID=X for a zone X
  // that Zones() knows, the value is written as wall-clock time in X with that
  // TZID as written (RFC 5545 3.3.5, form 3); otherwise in UTC.
  std::string DateTimeLine(const std::string& name, TDateTime value) const;
  // Keeps a recurring item whole when its start moves to `newStart`: the day
  // parts of its RRULE and EXRULE move with the start's day, and the RDATE and
  // EXDATE values of the main component and the RECURRENCE-ID of the other
  // components with its UID move by as much as the start, each in the zone and
  // form it is written in, so that they still name their occurrences. Throws
  // ECalDAVSeriesMove, changing nothing, when a rule cannot move (see
  // SeriesMoveProblem). Call before the DTSTART line is rewritten.
  void MoveExceptions(TDateTime newStart);
  // Writes the line of an end property (DTEND, DUE). RFC 5545 3.6.1 and 3.6.2
  // allow the end or a DURATION, never both: the line takes the duration's place.
  void PutEndProp(const std::string& name, const std::string& line);

  // The component whose BEGIN line is at `begin` has a RECURRENCE-ID: it
  // overrides an occurrence of a series (RFC 5545 3.8.4.4).
  bool OverridesOccurrence(int32_t begin) const;
  // "BEGIN:<component>", by name and exact value (UTF-8).
  static bool IsBegin(std::string_view line, const std::string& component);
  // A copy of line `index`, read without making every line a string of its own.
  std::string LineAt(int32_t index) const { return std::string(FLines.View(index)); }
  // The line carries VALUE=DATE (RFC 5545 3.2.20; any letter case).
  static bool IsDateValued(const std::string& line);
  // Equal to the millisecond, the precision values are written with.
  static bool SameMoment(TDateTime a, TDateTime b);

  TResourceZones FZones;
  // The first line of each of these properties directly inside the main
  // component, as the last parse met them (FindProp's answer), -1 for none:
  // what a parse reads after its scan needs no search of its own. ParseLine
  // notes Start and Duration, the event its End.
  struct TScannedLines {
    int32_t Start = -1, End = -1, Duration = -1;
  };
  TScannedLines FScanned;

 private:
  // The text ParseTaking hands to Parse, for ParseCommon to take over.
  std::string FTakenText;
};

}  // namespace CalDAV
