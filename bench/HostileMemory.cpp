// The peak memory of a load or a search against replies built to cost memory:
// each reply is served from the in-process server, and a process of its own
// (this program started again with --load, --discover or --sync) reads it, so that
// only the client's memory counts. Prints one line per reply: its size on the
// wire and decoded, the largest item in it, the peak resident set, and how
// the load ended.
//   caldav-hostile-memory [NAME...]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CalDAV.h"
#include "ScriptedServer.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace {

using CalDAVTest::TScriptedReply;
using CalDAVTest::TScriptedServer;

// Reads the VmHWM line of /proc/self/status, the high-water mark of the resident set in KiB. stol
// skips the spaces after the colon and stops at " kB". Returns 0 when the line is absent.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The child: one load or search, then its peak and the first line of its end.
int RunChild(const std::string& mode, const std::string& url) {
  std::string outcome = "loaded";
  try {
    CalDAV::TCDCalendar calendar;
    calendar.SetURL(url);
    // Each mode talks to the same server URL, and the server returns the one scripted reply
    // whatever the request.
    if (mode == "--discover") {
      outcome = std::to_string(calendar.Discover().size()) + " calendars";
    } else if (mode == "--sync") {
      // The refresh reads the collection's marks and lists it from the same reply.
      char folder[] = "/tmp/caldav-hostile-XXXXXX";
      // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
      // string literal.
      if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
      calendar.SetCacheFolder(std::string(folder) + "/copy");
      const auto result = calendar.Sync();
      outcome = std::to_string(calendar.EventCount()) + " items, " +
                std::to_string(result.Problems.size()) + " problems";
      calendar.ForgetCache();
      ::rmdir(folder);
    } else {
      calendar.LoadEvents();
      outcome = std::to_string(calendar.EventCount()) + " items, " +
                std::to_string(calendar.LoadProblems().size()) + " problems";
    }
  } catch (const std::exception& failure) {
    outcome = failure.what();
    // Only the first line of the message is kept, because the parent reads exactly one line after
    // the number.
    outcome = outcome.substr(0, outcome.find_first_of("\r\n"));
  }
  // Prints "<KiB> <outcome>" on one line, the format main parses; the peak covers the whole life
  // of the child, including the load.
  std::printf("%ld %s\n", PeakResidentKiB(), outcome.c_str());
  return 0;
}

// Builds a body in pieces, compressed or not, without holding it decoded.
class TBody {
 public:
  // Window bits 15 + 16 make zlib write a gzip header and trailer; level 1 favours speed when
  // compressing hundreds of megabytes.
  explicit TBody(bool gzip) : FGzip(gzip) {
    if (FGzip && deflateInit2(&FStream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2 failed");
  }
  ~TBody() {
    if (FGzip) deflateEnd(&FStream);
  }
  TBody(const TBody&) = delete;
  TBody& operator=(const TBody&) = delete;

  // Each repetition counts toward FDecoded but, when compressing, only the compressed bytes are
  // kept, so a 500 MiB body never exists decoded in this process.
  void Add(const std::string& piece, size_t times = 1) {
    for (size_t i = 0; i < times; ++i) {
      FDecoded += piece.size();
      if (FGzip)
        Deflate(piece, Z_NO_FLUSH);
      else
        FOut += piece;
    }
  }
  // Must be called once, after the last Add: Z_FINISH flushes what deflate still holds and writes
  // the gzip trailer, and FOut is moved out.
  std::string Finish() {
    if (FGzip) Deflate({}, Z_FINISH);
    return std::move(FOut);
  }
  size_t Decoded() const { return FDecoded; }

 private:
  // deflate keeps pointers into `piece`, so all of it is consumed before returning. The loop
  // repeats while a 64 KiB output buffer comes back full, since more output may be pending, or
  // while finishing with input left.
  void Deflate(const std::string& piece, int flush) {
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    FStream.avail_in = static_cast<uInt>(piece.size());
    char buffer[1 << 16];
    do {
      FStream.next_out = reinterpret_cast<Bytef*>(buffer);
      FStream.avail_out = sizeof buffer;
      deflate(&FStream, flush);
      FOut.append(buffer, sizeof buffer - FStream.avail_out);
    } while (FStream.avail_out == 0 || (flush == Z_FINISH && FStream.avail_in > 0));
  }

  bool FGzip;
  z_stream FStream{};
  std::string FOut;
  // Bytes passed to Add before any compression, shown as the "decoded MB" column.
  size_t FDecoded = 0;
};

const std::string Open =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" "
    "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n";
const std::string Close = "</D:multistatus>\n";
// A minimal event; its size is the LargestItem of the scenarios whose only calendar data is this
// text.
const std::string Item =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Meeting\r\n"
    "DTSTART:20240115T093000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

std::string ResponseWith(const std::string& href, const std::string& props) {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
}

// Status is the text after "HTTP/1.1". LargestItem is subtracted from the peak to give the "above
// item" column. Fill writes the whole body into a TBody.
struct TScenario {
  std::string Name;
  std::string Mode;  // --load, --discover or --sync
  std::string Status;
  bool Gzip;
  size_t LargestItem;  // bytes of calendar data in the largest item
  std::function<void(TBody&)> Fill;
};

std::vector<TScenario> Scenarios() {
  constexpr size_t MB = 1 << 20;
  const std::string props =
      "<D:getetag>\"1\"</D:getetag><C:calendar-data>" + Item + "</C:calendar-data>";
  // 100 MB of elements before the properties of the one response.
  const auto elementsInOneResponse = [props](TBody& body) {
    body.Add(Open + "<D:response><D:href>/cal/a.ics</D:href><X:pad xmlns:X=\"urn:x\">");
    body.Add("<X:e/>", 100 * MB / 6);
    body.Add("</X:pad><D:propstat><D:prop>" + props + "</D:prop></D:propstat></D:response>" +
             Close);
  };
  return {
      {"elements-in-one-response", "--load", "207 Multi-Status", true, Item.size(),
       elementsInOneResponse},
      {"sync-elements-in-response", "--sync", "207 Multi-Status", true, Item.size(),
       elementsInOneResponse},
      {"gzip-512MiB-of-elements", "--load", "207 Multi-Status", true, Item.size(),
       [](TBody& body) {
         body.Add(Open + "<D:response><D:href>/cal/a.ics</D:href><X:pad xmlns:X=\"urn:x\">");
         // Twelve-byte elements repeated to about 500 MiB decoded; the repetition compresses to a
         // small wire size. The response carries no propstat.
         body.Add("<X:e>x</X:e>", 500 * MB / 12);
         body.Add("</X:pad></D:response>" + Close);
       }},
      {"comments-beside-the-root", "--load", "207 Multi-Status", true, Item.size(),
       [props](TBody& body) {
         body.Add(Open + ResponseWith("/cal/a.ics", props) + Close);
         // Each piece of about 2 KiB is one comment and one processing instruction, repeated to
         // about 100 MiB after the root element has closed.
         body.Add("<!-- " + std::string(1000, 'c') + " --><?pi " + std::string(1000, 'p') + "?>",
                  100 * MB / 2014);
       }},
      {"gzip-error-body", "--load", "500 Internal Server Error", true, 0,
       [](TBody& body) { body.Add(std::string(MB, 'e'), 500); }},
      {"gzip-redirect-body", "--load", "301 Moved Permanently", true, 0,
       [](TBody& body) { body.Add(std::string(MB, 'r'), 500); }},
      {"discovery-200MB", "--discover", "207 Multi-Status", false, 0,
       [](TBody& body) {
         body.Add(Open);
         for (size_t i = 0; body.Decoded() < 200 * MB; ++i)
           body.Add(ResponseWith("/c" + std::to_string(i) + "/",
                                 "<D:resourcetype><D:collection/><C:calendar "
                                 "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/></D:resourcetype>"
                                 "<D:displayname>Calendar</D:displayname>"));
         body.Add(Close);
       }},
      {"one-400MB-item", "--load", "207 Multi-Status", true, 400 * MB,
       [](TBody& body) {
         body.Add(Open +
                  "<D:response><D:href>/cal/a.ics</D:href><D:propstat><D:prop>"
                  "<D:getetag>\"1\"</D:getetag><C:calendar-data>BEGIN:VCALENDAR\r\n"
                  "VERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240115T093000Z\r\n");
         // Each line is 6 + 94 + 2 = 102 bytes, so 400 MiB / 102 lines fill one calendar-data of
         // about 400 MiB.
         const std::string line = "X-PAD:" + std::string(94, 'x') + "\r\n";
         body.Add(line, 400 * MB / line.size());
         body.Add(
             "END:VEVENT\r\nEND:VCALENDAR\r\n</C:calendar-data></D:prop>"
             "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" +
             Close);
       }},
  };
}

// Starts this program again in `mode` against `url`; returns what it printed.
std::string RunInChild(const std::string& self, const std::string& mode, const std::string& url) {
  // The child's stdout becomes the write end of the pipe, and its copy of the read end is closed.
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  char* const argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(mode.c_str()),
                        const_cast<char*>(url.c_str()), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  std::string printed;
  char buffer[256];
  // Reads until end of file, retrying reads interrupted by a signal; after a failed spawn, neither
  // reading nor waiting happens and the exception comes only after the pipe is closed.
  for (ssize_t n; spawned == 0 && (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    printed.append(buffer, static_cast<size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  // Reaps the child so no zombie remains; the exit status is not used.
  while (spawned == 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (spawned != 0) throw std::runtime_error("could not start " + self);
  return printed;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly two arguments, the first beginning with '-', mark a child started by RunInChild; any
  // other command line is the parent.
  if (argc == 3 && argv[1][0] == '-') return RunChild(argv[1], argv[2]);
  // Scenario names to run; when none is given, every scenario runs.
  const std::vector<std::string> wanted(argv + 1, argv + argc);
  std::printf("%-26s %10s %10s %10s %10s %12s  %s\n", "reply", "wire MB", "decoded MB", "item MB",
              "peak MB", "above item", "outcome");
  for (const auto& scenario : Scenarios()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), scenario.Name) == wanted.end())
      continue;
    // The parent builds the whole wire body before serving it, so its own memory holds the
    // compressed bytes and never reaches the child's measurement.
    TBody body(scenario.Gzip);
    scenario.Fill(body);
    const size_t decoded = body.Decoded();
    std::vector<std::string> headers{"Content-Type: application/xml"};
    if (scenario.Gzip) headers.push_back("Content-Encoding: gzip");
    if (scenario.Status.rfind("301", 0) == 0) headers.push_back("Location: /elsewhere/");
    const TScriptedReply reply{TScriptedServer::Reply(scenario.Status, headers, body.Finish())};
    const size_t wire = reply.Raw.size();
    // The handler ignores the request and returns the same reply every time.
    TScriptedServer server(
        [&reply](const CalDAVTest::TRecordedRequest&) -> const TScriptedReply& { return reply; });
    // /proc/self/exe restarts this same binary, whatever path it was started from.
    const std::string printed = RunInChild("/proc/self/exe", scenario.Mode, server.URL("/cal/"));
    long peakKiB = 0;
    char outcome[512] = {};
    // When the child printed nothing, for example because it was killed, the peak stays 0 and the
    // outcome is empty.
    std::sscanf(printed.c_str(), "%ld %511[^\n]", &peakKiB, outcome);
    // KiB divided by 1024 gives MiB. For "one-400MB-item", a peak of 900 MiB would show 500.0
    // above the item.
    const double peak = static_cast<double>(peakKiB) / 1024;
    const double item = static_cast<double>(scenario.LargestItem) / (1 << 20);
    std::printf("%-26s %10.2f %10.1f %10.1f %10.1f %12.1f  %s\n", scenario.Name.c_str(),
                static_cast<double>(wire) / (1 << 20), static_cast<double>(decoded) / (1 << 20),
                item, peak, peak - item, outcome);
    // Flushed so each line appears before the next scenario, which may run for a long time.
    std::fflush(stdout);
  }
  return 0;
}
