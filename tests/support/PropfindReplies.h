// Building PROPFIND replies for tests that find calendars on the scripted server.
#pragma once

#include <string>
#include <vector>

#include "MultistatusReplies.h"
#include "ScriptedServer.h"

namespace CalDAVTest {

inline const std::string CollectionType = "<D:resourcetype><D:collection/></D:resourcetype>";
inline const std::string CalendarType =
    "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>";

inline std::string DisplayName(const std::string& name) {
  return "<D:displayname>" + name + "</D:displayname>";
}

inline std::string UserPrincipal(const std::string& href) {
  return "<D:current-user-principal><D:href>" + href + "</D:href></D:current-user-principal>";
}

inline std::string CalendarHome(const std::string& href) {
  return "<C:calendar-home-set><D:href>" + href + "</D:href></C:calendar-home-set>";
}

// supported-calendar-component-set with these components ("VEVENT", "VTODO").
inline std::string Components(const std::vector<std::string>& names) {
  std::string set = "<C:supported-calendar-component-set>";
  for (const auto& name : names) set += "<C:comp name=\"" + name + "\"/>";
  return set + "</C:supported-calendar-component-set>";
}

// A 207 reply holding the response elements.
inline std::string PropfindReply(const std::vector<std::string>& responses) {
  std::string all;
  for (const auto& response : responses) all += response;
  return TScriptedServer::Reply(
      "207 Multi-Status", {"Content-Type: application/xml; charset=\"utf-8\""}, Multistatus(all));
}

// The reply to the Depth 0 PROPFIND that finds `href` to be a calendar.
inline std::string CalendarFoundReply(const std::string& href, const std::string& name) {
  return PropfindReply({Response(href, CalendarType + DisplayName(name))});
}

}  // namespace CalDAVTest
