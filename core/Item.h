// The calendar item both item kinds share: the complete iCalendar text of one
// resource as a line list, the property search and line editing every setter
// goes through, and the parsing steps both kinds share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "LineList.h"

namespace CalDAV {

class TCDCalendar;

class TCDItem {
 public:
  explicit TCDItem(TCDCalendar* calendar);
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
  int32_t FCompIndex = 2, FSequence = 0;
  // Entity tag of the server's copy; empty for an item never stored or loaded.
  std::string FETag;
  // The server's copy as last loaded or stored (the version FETag names): what
  // Revert returns to, and the base a conflicting change is merged against.
  // Empty for an item with no copy on the server.
  std::string FStoredText;

  virtual void Parse(const std::string& text) = 0;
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
  // Gives up what was not stored: the text and the fields become those of
  // FStoredText again. An item with no copy on the server keeps what it holds.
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
  // Writes the line of an end property (DTEND, DUE). RFC 5545 3.6.1 and 3.6.2
  // allow the end or a DURATION, never both: the line takes the duration's place.
  void PutEndProp(const std::string& name, const std::string& line);

  // "BEGIN:<component>", by name and exact value.
  static bool IsBegin(const std::string& line, const std::u16string& component);
  // The line carries VALUE=DATE (RFC 5545 3.2.20; any letter case).
  static bool IsDateValued(const std::string& line);
  // Equal to the millisecond, the precision values are written with.
  static bool SameMoment(TDateTime a, TDateTime b);
};

}  // namespace CalDAV
