// Loads the events of one calendar collection, prints how many there are and
// the process's peak resident set in KiB, and ends: the process whose peak
// memory the load benchmark measures, so that nothing of the benchmark's own
// (the server, the generated calendar) counts.
//   caldav-load-once COLLECTION-URL
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "CalDAV.h"

namespace {

// VmHWM of /proc/self/status: the peak since the program started. The
// parent's getrusage would count the peak of the process that started this
// one as well, since the kernel carries it over when a program is started.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s COLLECTION-URL\n", argv[0]);
    return 2;
  }
  try {
    CalDAV::TCDCalendar calendar;
    calendar.SetURL(argv[1]);
    calendar.LoadEvents();
    std::printf("%d %ld\n", calendar.EventCount(), PeakResidentKiB());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "The events could not be loaded.\n%s\n", failure.what());
    return 1;
  }
}
