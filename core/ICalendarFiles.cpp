/*
 * Splits an .ics text into one resource text per UID, and joins stored items back into a single
 * calendar. SplitICalendar unfolds the lines, keeping their line numbers for messages. It then
 * walks each VCALENDAR, putting calendar properties into one shared header and separating time
 * zones from the other top-level components. Components are grouped by UID in order of first
 * appearance, and each group is written with the header, only the zones its TZID parameters name,
 * and its components. JoinICalendar copies each item's nested components, writes each zone once by
 * TZID ahead of the events and tasks, and folds every line.
 */
#include "ICalendarFiles.h"

#include <cstdint>
#include <map>
#include <set>

#include "ContentLine.h"
#include "Failures.h"
#include "Item.h"

namespace CalDAV {
namespace {

// A content line with the number of the text line it starts on, for messages.
struct TNumberedLine {
  std::string Text;
  int32_t Number = 0;
};

// The text's content lines, folded lines joined (RFC 5545 3.1).
std::vector<TNumberedLine> NumberedLines(const std::string& text) {
  std::vector<TNumberedLine> lines;
  int32_t number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++number;
    pos = end + 1;
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
      lines.back().Text.append(line, 1);
    else if (!line.empty())
      lines.push_back({std::move(line), number});
  }
  return lines;
}

// Only the first 80 bytes of the line are shown.
std::string LineAt(const TNumberedLine& line) {
  return "Line " + std::to_string(line.Number) + ": " + line.Text.substr(0, 80);
}

// The value of a BEGIN or END line, as written.
std::string BlockName(const std::string& line) {
  const size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

// A component of the calendar: its lines, BEGIN and END included.
struct TComponent {
  std::string Name;
  std::vector<std::string> Lines;
};

// The zones the lines' TZID parameters name, quoted or not, in any letter case.
std::set<std::string> NamedZones(const std::vector<std::string>& lines) {
  std::set<std::string> zones;
  for (const std::string& line : lines) {
    std::string zone = ParamValue(line, "TZID");
    if (!zone.empty()) zones.insert(std::move(zone));
  }
  return zones;
}

// The zone's TZID, a TEXT value whose escapes ("\,") the parameters do not carry.
std::string ZoneId(const TComponent& zone) {
  for (const std::string& line : zone.Lines)
    if (PropName(line) == "TZID") return PropValueUTF8(line);
  return {};
}

// A UID for a component that has none, made from its text (FNV-1a).
std::string MadeUID(const TComponent& component) {
  uint64_t hash = 1469598103934665603ull;
  for (const std::string& line : component.Lines)
    for (unsigned char c : line + "\n") hash = (hash ^ c) * 1099511628211ull;
  static const char digits[] = "0123456789abcdef";
  std::string uid;
  for (int i = 0; i < 16; ++i) uid += digits[(hash >> (60 - 4 * i)) & 15];
  return uid + "@imported";
}

// The first piece is 75 octets and later pieces 74, since each continuation's leading space
// counts. A 200-byte ASCII line folds as 75, 74 and 51. A cut that lands on a UTF-8 continuation
// byte moves back to the start of its character.
void AppendFolded(std::string& out, const std::string& line) {
  // Fold before 75 octets, never inside a UTF-8 sequence.
  size_t start = 0, limit = 75;
  while (line.size() - start > limit) {
    size_t cut = start + limit;
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, start, cut - start);
    out += "\r\n ";
    start = cut;
    limit = 74;
  }
  out.append(line, start);
  out += "\r\n";
}

}  // namespace

std::vector<std::string> SplitICalendar(const std::string& text) {
  const std::vector<TNumberedLine> lines = NumberedLines(text);
  // Across every calendar in the text, only the first line of each property name is kept, and
  // METHOD is never kept.
  std::vector<std::string> header;  // VERSION, PRODID, CALSCALE of the first calendar
  std::vector<TComponent> zones, components;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = PropName(lines[i].Text);
    // Each top-level line must open a VCALENDAR, so stray text after an END:VCALENDAR also throws.
    if (name != "BEGIN" || BlockName(lines[i].Text) != "VCALENDAR")
      throw EConvertError("The file is not an iCalendar file.\n" + LineAt(lines[i]));
    // Inside one VCALENDAR: its properties and its components.
    for (++i;; ++i) {
      if (i >= lines.size())
        throw EConvertError("The file ends inside a calendar.\n" + LineAt(lines.back()));
      const std::string& line = lines[i].Text;
      const std::string prop = PropName(line);
      if (prop == "END") {
        if (BlockName(line) != "VCALENDAR")
          throw EConvertError("The file's blocks do not nest.\n" + LineAt(lines[i]));
        break;
      }
      if (prop != "BEGIN") {
        bool known = false;
        for (const std::string& h : header) known = known || PropName(h) == prop;
        if (!known && prop != "METHOD") header.push_back(line);
        continue;
      }
      TComponent component{BlockName(line), {line}};
      // A stack of open block names; each END must name the top one. BEGIN:VEVENT, BEGIN:VALARM,
      // END:VEVENT throws at that END.
      std::vector<std::string> open{component.Name};
      while (!open.empty()) {
        if (++i >= lines.size())
          throw EConvertError("The file ends inside a " + open.back() + " block.\n" +
                              LineAt(lines.back()));
        const std::string& inner = lines[i].Text;
        const std::string innerName = PropName(inner);
        if (innerName == "BEGIN") open.push_back(BlockName(inner));
        if (innerName == "END") {
          if (BlockName(inner) != open.back())
            throw EConvertError("The file's blocks do not nest.\n" + LineAt(lines[i]));
          open.pop_back();
        }
        component.Lines.push_back(inner);
      }
      (component.Name == "VTIMEZONE" ? zones : components).push_back(std::move(component));
    }
  }

  // Group the components by UID, in the order the UIDs first appear.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const TComponent*>> byUID;
  std::vector<TComponent> named;  // components given a UID
  named.reserve(components.size());
  for (TComponent& component : components) {
    std::string uid;
    // Depth 1 is the component's own level, so a UID inside a nested block such as a VALARM is not
    // taken. The value is everything after the first colon, as written.
    int depth = 0;
    for (const std::string& line : component.Lines) {
      const std::string name = PropName(line);
      if (name == "BEGIN") ++depth;
      if (name == "END") --depth;
      if (depth == 1 && name == "UID") uid = line.substr(line.find(':') + 1);
    }
    if (uid.empty()) {
      uid = MadeUID(component);
      // The made UID goes straight after the BEGIN line.
      component.Lines.insert(component.Lines.begin() + 1, "UID:" + uid);
    }
    if (!byUID.count(uid)) order.push_back(uid);
    // The pointers point into components, which is not resized afterwards, so they stay valid
    // while resources are written.
    byUID[uid].push_back(&component);
  }

  std::vector<std::string> resources;
  for (const std::string& uid : order) {
    std::string out = "BEGIN:VCALENDAR\r\n";
    bool hasVersion = false, hasProdId = false;
    for (const std::string& h : header) {
      hasVersion = hasVersion || PropName(h) == "VERSION";
      hasProdId = hasProdId || PropName(h) == "PRODID";
    }
    // VERSION and PRODID are added only when no calendar in the text gave one.
    if (!hasVersion) out += "VERSION:2.0\r\n";
    if (!hasProdId) out += "PRODID:-//caldav-client//EN\r\n";
    for (const std::string& h : header) out += h + "\r\n";
    std::set<std::string> wanted;
    for (const TComponent* component : byUID[uid])
      for (const std::string& zone : NamedZones(component->Lines)) wanted.insert(zone);
    // erase succeeds only the first time a TZID matches, so a zone repeated in the file is written
    // once. A named zone that the file lacks is left out.
    for (const TComponent& zone : zones)
      if (wanted.erase(ZoneId(zone)))
        for (const std::string& line : zone.Lines) out += line + "\r\n";
    for (const TComponent* component : byUID[uid])
      for (const std::string& line : component->Lines) out += line + "\r\n";
    out += "END:VCALENDAR\r\n";
    resources.push_back(std::move(out));
  }
  return resources;
}

// Only lines at depth 2 or deeper are copied, which skips each item's own BEGIN and END:VCALENDAR
// and its calendar properties. Item lines are expected to start with BEGIN:VCALENDAR.
std::string JoinICalendar(const std::vector<const TCDItem*>& items) {
  std::string out;
  AppendFolded(out, "BEGIN:VCALENDAR");
  AppendFolded(out, "VERSION:2.0");
  AppendFolded(out, "PRODID:-//caldav-client//EN");
  std::set<std::string> zonesWritten;
  std::string body;
  for (const TCDItem* item : items) {
    const TLineList& lines = item->FLines;
    const int32_t count = lines.Count();
    int depth = 0;
    bool inZone = false, skipZone = false;
    for (int32_t i = 0; i < count; ++i) {
      const std::string& line = lines[i];
      const std::string name = PropName(line);
      if (name == "BEGIN") ++depth;
      if (depth >= 2) {
        if (depth == 2 && name == "BEGIN") {
          inZone = BlockName(line) == "VTIMEZONE";
          skipZone = false;
          if (inZone) {
            TComponent zone;
            // The zone's lines up to its first END are enough for ZoneId to find the TZID when it
            // comes before any nested block.
            for (int32_t j = i; j < count && PropName(lines[j]) != "END"; ++j)
              zone.Lines.push_back(lines[j]);
            // A zone whose TZID was already written is skipped for all of its lines.
            skipZone = !zonesWritten.insert(ZoneId(zone)).second;
          }
        }
        if (inZone) {
          if (!skipZone) AppendFolded(out, line);
        } else {
          AppendFolded(body, line);
        }
      }
      if (name == "END") --depth;
    }
  }
  // Zones go before the events and tasks that name them.
  out += body;
  AppendFolded(out, "END:VCALENDAR");
  return out;
}

}  // namespace CalDAV
