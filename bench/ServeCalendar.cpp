// Serves a generated calendar from loopback until interrupted, for trying the
// window with a large calendar or a slow link by hand:
//   caldav-serve-calendar EVENTS [BYTES-PER-SECOND]
// prints the collection URL to type into the Server field (any user name and
// password do), then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CalendarGenerator.h"
#include "ServedCalendar.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: %s EVENTS [BYTES-PER-SECOND]\n", argv[0]);
    return 2;
  }
  const int events = std::atoi(argv[1]);
  const long rate = argc == 3 ? std::atol(argv[2]) : 0;
  // Blocked before the server's thread starts, so that only sigwait below takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const CalDAVBench::TGeneratedCalendar calendar = CalDAVBench::GenerateEvents(events);
  const CalDAVBench::TServedCalendar served(calendar, CalDAVBench::TServedCalendar::TEncoding::Gzip,
                                            rate);
  std::printf("%s\n", served.URL().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
