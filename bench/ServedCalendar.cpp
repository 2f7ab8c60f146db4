/*
 * Builds every reply once, in the constructor, and lets the scripted server choose one for each
 * request through Answer. A PROPFIND of the collection finds it, and a REPORT naming VTODO gets an
 * empty multistatus. Any other REPORT gets the events, compressed only when a compressed body was
 * built and the request accepts gzip. Any other method or path gets a 404.
 */
#include "ServedCalendar.h"

#include "Gzip.h"
#include "MultistatusReplies.h"
#include "PropfindReplies.h"

namespace CalDAVBench {

namespace {

const char* const kCollectionPath = "/calendars/anna/home/";
const char* const kXmlType = "Content-Type: application/xml; charset=\"utf-8\"";

CalDAVTest::TScriptedReply Reply(std::string raw, long bytesPerSecond) {
  CalDAVTest::TScriptedReply reply{std::move(raw)};
  reply.BytesPerSecond = bytesPerSecond;
  return reply;
}

bool AcceptsGzip(const CalDAVTest::TRecordedRequest& request) {
  // A substring test: "deflate, gzip" matches, and so does any value that contains "gzip".
  return request.Header("Accept-Encoding").find("gzip") != std::string::npos;
}

}  // namespace

// Members start in their declared order, so FCompressedBody is ready before FCompressedEvents and
// FSentSize read it.
TServedCalendar::TServedCalendar(const TGeneratedCalendar& calendar, TEncoding encoding,
                                 long bytesPerSecond)
    : FCompressedBody(encoding == TEncoding::Gzip ? CalDAVTest::Gzipped(calendar.Multistatus)
                                                  : std::string()),
      FEvents(Reply(
          CalDAVTest::TScriptedServer::Reply("207 Multi-Status", {kXmlType}, calendar.Multistatus),
          bytesPerSecond)),
      FCompressedEvents(
          Reply(CalDAVTest::TScriptedServer::Reply(
                    "207 Multi-Status", {kXmlType, "Content-Encoding: gzip"}, FCompressedBody),
                bytesPerSecond)),
      FTasks(Reply(CalDAVTest::MultistatusReply(""), bytesPerSecond)),
      FFound(Reply(CalDAVTest::CalendarFoundReply(kCollectionPath, "Home"), 0)),
      FNotFound(Reply(CalDAVTest::TScriptedServer::Reply("404 Not Found"), 0)),
      FSentSize(FCompressedBody.empty() ? calendar.Multistatus.size() : FCompressedBody.size()),
      FServer([this](const CalDAVTest::TRecordedRequest& request) -> const auto& {
        return Answer(request);
      }) {}

std::string TServedCalendar::URL() const {
  return FServer.URL(kCollectionPath);
}

bool TServedCalendar::LastQueryAcceptedGzip() const {
  // Walks from the newest request back; the first REPORT found decides, whichever query it was.
  // With no REPORT at all, the result is false.
  const auto requests = FServer.Requests();
  for (auto request = requests.rbegin(); request != requests.rend(); ++request)
    if (request->Method() == "REPORT") return AcceptsGzip(*request);
  return false;
}

const CalDAVTest::TScriptedReply& TServedCalendar::Answer(
    const CalDAVTest::TRecordedRequest& request) const {
  if (request.Target() != kCollectionPath) return FNotFound;
  if (request.Method() == "PROPFIND") return FFound;
  if (request.Method() != "REPORT") return FNotFound;
  // Checked before the events cases, so the tasks query never gets the events body.
  if (request.Body.find("\"VTODO\"") != std::string::npos) return FTasks;
  // With Identity, FCompressedBody is empty, so even a gzip-accepting query gets the plain reply.
  if (!FCompressedBody.empty() && AcceptsGzip(request)) return FCompressedEvents;
  return FEvents;
}

std::string EventsQuery() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
         "<C:calendar-query xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
         "  <D:prop "
         "xmlns:D=\"DAV:\"><D:getetag/><D:getlastmodified/><C:calendar-data/></D:prop>\r\n"
         "  <C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VEVENT\"/>"
         "</C:comp-filter></C:filter>\r\n"
         "</C:calendar-query>";
}

}  // namespace CalDAVBench
