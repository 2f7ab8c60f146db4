// A generated calendar on the in-process server, held as a CalDAV server holds
// a collection: it answers the PROPFIND that finds the collection and the two
// calendar-queries of a load (RFC 4791 7.8), as often as they come.
#pragma once

#include <cstddef>
#include <string>

#include "CalendarGenerator.h"
#include "ScriptedServer.h"

namespace CalDAVBench {

class TServedCalendar {
 public:
  enum class TEncoding {
    Identity,  // the reply as it is
    Gzip,      // compressed (RFC 9110 8.4.1.3) when the query accepts gzip, as it is otherwise
  };

  // The events of `calendar`, no tasks. `bytesPerSecond` limits the rate the
  // replies go out at, as a slow link would; 0 sends as fast as loopback goes.
  explicit TServedCalendar(const TGeneratedCalendar& calendar,
                           TEncoding encoding = TEncoding::Identity, long bytesPerSecond = 0);

  // The collection's URL.
  std::string URL() const;
  // The events reply's body as it goes out when compressed; the plain one's
  // size when the reply is not compressed.
  size_t SentEventsSize() const { return FSentSize; }
  // The last calendar-query the server read accepted a gzip reply.
  bool LastQueryAcceptedGzip() const;

 private:
  const CalDAVTest::TScriptedReply& Answer(const CalDAVTest::TRecordedRequest& request) const;

  // The events reply's body compressed; empty when the replies go out as they are.
  std::string FCompressedBody;
  CalDAVTest::TScriptedReply FEvents, FCompressedEvents, FTasks, FFound, FNotFound;
  size_t FSentSize = 0;
  // Last, so that it stops before the replies it sends go.
  CalDAVTest::TScriptedServer FServer;
};

// The calendar-query for every VEVENT, as a client sends it.
std::string EventsQuery();

}  // namespace CalDAVBench
