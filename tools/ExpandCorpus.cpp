// Prints the occurrences of every recurring event in the .ics files given, one
// line each ("file<TAB>UID<TAB>start"), starts in UTC (TZ=UTC0 makes local
// time UTC) or as dates, over 1970 to 2040: the input of
// tools/compare-expansion.py, which sets them beside another implementation's.
#include "CalDAV.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace CalDAV;

int main(int argc, char** argv) {
  const TDateTime from = EncodeDate(1970, 1, 1), to = EncodeDate(2040, 1, 1);
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> resources;
    try {
      resources = SplitICalendar(text.str());
    } catch (const std::exception&) {
      continue;  // a calendar whose blocks do not nest is not compared
    }
    for (const std::string& resource : resources) {
      TCDEvent event(nullptr, TCDItem::TEmpty{});
      try {
        event.Parse(resource);
      } catch (const std::exception&) {
        continue;
      }
      if (!IsRecurring(event) || event.FStart == 0) continue;
      for (const TSeriesOccurrence& occurrence : ExpandEvent(event, from, to)) {
        const std::string start = FormatWallClockValue(occurrence.Start);
        std::cout << argv[i] << '\t' << event.FUID << '\t'
                  << (occurrence.AllDay ? start.substr(0, 8) : start) << '\n';
      }
    }
  }
}
