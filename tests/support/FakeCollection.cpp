/*
 * Serves a calendar collection to the scripted server's responder from an in-memory map of
 * members, keyed by resource name. Every request goes through the responder closure, which takes
 * the mutex, may park on a hold, then lets Answer log the request and route it by method and by
 * the root element of its body. Each change, whether from a test, a PUT or a DELETE, raises one
 * version counter that feeds the sync tokens, the CTag and the members' change marks, while ETags
 * come from a separate counter. Deleted members stay in the map as tombstones so that sync reports
 * can name them.
 */
#include "FakeCollection.h"

#include <algorithm>
#include <chrono>

#include "MultistatusReplies.h"

namespace CalDAVTest {

namespace {

// The first element name after the XML declaration, without its prefix.
std::string RootName(const std::string& body) {
  // The first '<' may open the XML declaration, and then the name is taken from the next tag; a
  // body with no '<' at all, such as an iCalendar text, gives an empty name. Example: "<?xml
  // ...?>" followed by "<D:sync-collection xmlns:D=...>" yields "sync-collection".
  size_t at = body.find('<');
  if (at == std::string::npos) return {};
  if (body.compare(at, 5, "<?xml") == 0) at = body.find('<', at + 1);
  if (at == std::string::npos) return {};
  const size_t end = body.find_first_of(" >\r\n/", at);
  std::string name = body.substr(at + 1, end - at - 1);
  const size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    size_t& from) {
  // Finds the first text between `open` and `close` at or after `from` and moves `from` past
  // `close`, so repeated calls walk through every occurrence; when no `open` is left, `from`
  // becomes npos, which tells callers to stop.
  const size_t start = text.find(open, from);
  if (start == std::string::npos) return from = std::string::npos, std::string();
  const size_t end = text.find(close, start + open.size());
  from = end + close.size();
  return text.substr(start + open.size(), end - start - open.size());
}

std::string NameOf(const std::string& href) {
  // Takes the last path segment: "/cal/a.ics" gives "a.ics", and a target with no slash comes back
  // whole because rfind's npos plus one wraps to zero.
  return href.substr(href.rfind('/') + 1);
}

// What the log calls a request: its method and the first element of its body.
std::string LogEntry(const TRecordedRequest& request) {
  const std::string root = RootName(request.Body);
  // A PUT of an iCalendar body has no root element, so it is logged as plain "PUT".
  return request.Method() + (root.empty() ? "" : " " + root);
}

// Bounds how long a held request waits if the test never calls Release.
constexpr std::chrono::seconds kLongestHold{10};

}  // namespace

TFakeCollection::TFakeCollection(std::string path) : FPath(std::move(path)) {}

TFakeCollection::~TFakeCollection() {
  // Wakes a responder that may still be held, so it is not left waiting on this object's condition
  // variable while the object is destroyed.
  Release();
}

TResponder TFakeCollection::Responder() {
  // The returned reference must outlive the closure call, so each reply is heap-allocated and kept
  // in FReplies; when that vector grows, only the pointers move.
  return [this](const TRecordedRequest& request) -> const TScriptedReply& {
    std::unique_lock lock(FMutex);
    // Only the first matching request waits, because the entry is cleared before waiting; wait_for
    // gives up FMutex during the wait, so Holding, Release and the test's other calls can proceed.
    if (!FHold.empty() && LogEntry(request) == FHold) {
      FHold.clear();
      FHolding = true;
      FReleased.wait_for(lock, kLongestHold, [this] { return !FHolding; });
      FHolding = false;
    }
    auto reply = std::make_unique<TScriptedReply>();
    reply->Raw = Answer(request);
    // The flag is one-shot and is cleared here, so only one PUT loses its reply; the emptied Raw
    // adds nothing to SentBytes.
    if (request.Method() == "PUT" && FBehaviour.LoseNextPutReply) {
      // Stored, but the connection ends before the answer.
      FBehaviour.LoseNextPutReply = false;
      reply->Raw.clear();
      reply->After = TScriptedReply::TAfter::Close;
    }
    FReplies.push_back(std::move(reply));
    return *FReplies.back();
  };
}

void TFakeCollection::Put(const std::string& name, const std::string& text) {
  std::lock_guard lock(FMutex);
  // ETag numbers and versions advance independently: on a new collection the first Put gets ETag 1
  // and change mark 2, since FVersion starts at 1.
  FMembers[name] = {text, FNextETag++, ++FVersion, false};
}

void TFakeCollection::Remove(const std::string& name) {
  std::lock_guard lock(FMutex);
  // Removing an unknown name inserts a tombstone with empty text and ETag 0, so sync reports still
  // list it as 404.
  TMember& member = FMembers[name];
  member.Gone = true;
  member.Changed = ++FVersion;
}

void TFakeCollection::Touch() {
  std::lock_guard lock(FMutex);
  // Raises the token and CTag without lifting any member's change mark, so a sync from the
  // previous token finds no members but gets the new token.
  ++FVersion;
}

void TFakeCollection::HoldNext(const std::string& entry) {
  std::lock_guard lock(FMutex);
  FHold = entry;
}

bool TFakeCollection::Holding() const {
  std::lock_guard lock(FMutex);
  return FHolding;
}

void TFakeCollection::Release() {
  {
    std::lock_guard lock(FMutex);
    // Clearing the flag under the lock before notifying means the waiter's predicate sees the
    // release whether it is already waiting or not yet.
    FHolding = false;
  }
  FReleased.notify_all();
}

std::map<std::string, std::string> TFakeCollection::Texts() const {
  std::lock_guard lock(FMutex);
  std::map<std::string, std::string> texts;
  for (const auto& [name, member] : FMembers)
    if (!member.Gone) texts[name] = member.Text;
  return texts;
}

std::vector<std::string> TFakeCollection::Log() const {
  std::lock_guard lock(FMutex);
  return FLog;
}

void TFakeCollection::ClearLog() {
  std::lock_guard lock(FMutex);
  FLog.clear();
}

size_t TFakeCollection::SentBytes() const {
  std::lock_guard lock(FMutex);
  size_t bytes = 0;
  for (const auto& reply : FReplies) bytes += reply->Raw.size();
  return bytes;
}

std::string TFakeCollection::Token(int version) const {
  // The version is the whole suffix of the token; SyncReport reads it back by stripping the text
  // that Token(0) has before its final digit.
  return "http://fake.example/sync/" + std::to_string(version);
}

std::string TFakeCollection::ResponseOf(const std::string& name, const TMember& member,
                                        bool withData) const {
  // A tombstone is answered with a status-only response and no propstat, the form sync-collection
  // uses for removed members.
  if (member.Gone)
    return "  <D:response><D:href>" + Href(name) +
           "</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>\n";
  // ETag 3 is sent as "e3" in quotes, the same form that GET and PUT put in their ETag headers, so
  // a client can compare the two.
  std::string props = ETag("\"e" + std::to_string(member.ETag) + "\"");
  if (withData) props += Data(member.Text);
  return Response(Href(name), props);
}

std::string TFakeCollection::Answer(const TRecordedRequest& request) {
  const std::string method = request.Method();
  const std::string root = RootName(request.Body);
  // Every request is logged before routing, including those that end in a refusal or a 405.
  FLog.push_back(LogEntry(request));
  const std::string name = NameOf(request.Target());
  // PROPFIND is answered the same way whatever its body or Depth header.
  if (method == "PROPFIND") return MultistatusReply(Propfind());
  if (method == "REPORT" && root == "sync-collection") return SyncReport(request.Body);
  if (method == "REPORT" && root == "calendar-query")
    return MultistatusReply(Query(request.Body.find("calendar-data") != std::string::npos));
  if (method == "REPORT" && root == "calendar-multiget")
    return MultistatusReply(Multiget(request.Body));
  // Resources are matched by their last path segment only; the collection part of the target is
  // not checked.
  const auto found = FMembers.find(name);
  const bool exists = found != FMembers.end() && !found->second.Gone;
  if (method == "GET") {
    if (!exists) return TScriptedServer::Reply("404 Not Found");
    return TScriptedServer::Reply(
        "200 OK", {"ETag: \"e" + std::to_string(found->second.ETag) + "\""}, found->second.Text);
  }
  if (method == "PUT") {
    // Unlike RefuseSync, this setting is never reset here, so every PUT is refused until the test
    // clears it.
    if (FBehaviour.RefusePut)
      return TScriptedServer::Reply(std::to_string(FBehaviour.RefusePut) + " Refused", {},
                                    FBehaviour.RefuseBody);
    // RFC 7232: a new resource must not replace one, an edit only its version.
    const std::string tag = exists ? "\"e" + std::to_string(found->second.ETag) + "\"" : "";
    const std::string ifMatch = request.Header("If-Match");
    // The tag is empty for a missing or removed member, so any If-Match fails for it; for a member
    // with ETag 3, only If-Match "e3" in quotes passes.
    if ((request.Header("If-None-Match") == "*" && exists) || (!ifMatch.empty() && ifMatch != tag))
      return TScriptedServer::Reply("412 Precondition Failed");
    // A removed name becomes live again with a fresh ETag and gets 201, since it did not count as
    // existing.
    FMembers[name] = {request.Body, FNextETag++, ++FVersion, false};
    return TScriptedServer::Reply(exists ? "204 No Content" : "201 Created",
                                  {"ETag: \"e" + std::to_string(FMembers[name].ETag) + "\""});
  }
  if (method == "DELETE") {
    if (!exists) return TScriptedServer::Reply("404 Not Found");
    // The member is kept as a tombstone with a new change mark, so the next sync-collection
    // reports it as 404.
    found->second.Gone = true;
    found->second.Changed = ++FVersion;
    return TScriptedServer::Reply("204 No Content");
  }
  return TScriptedServer::Reply("405 Method Not Allowed");
}

std::string TFakeCollection::Propfind() const {
  // A calendar, for the search a Connect starts with.
  std::string props = "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>\n";
  // The CTag is "c" followed by the current version, so any change or Touch alters it.
  if (FBehaviour.CTag)
    props += "<CS:getctag xmlns:CS=\"http://calendarserver.org/ns/\">c" + std::to_string(FVersion) +
             "</CS:getctag>\n";
  if (FBehaviour.SyncCollection) {
    props += "<D:sync-token>" + Token(FVersion) + "</D:sync-token>\n";
    props +=
        "<D:supported-report-set><D:supported-report><D:report><D:sync-collection/>"
        "</D:report></D:supported-report></D:supported-report-set>\n";
  }
  return Response(FPath, props);
}

std::string TFakeCollection::SyncReport(const std::string& body) {
  if (!FBehaviour.SyncCollection)
    return TScriptedServer::Reply("403 Forbidden", {"Content-Type: application/xml"},
                                  "<D:error xmlns:D=\"DAV:\"><D:supported-report/></D:error>");
  if (FBehaviour.RefuseSync) {
    const int status = FBehaviour.RefuseSync;
    // One-shot: the status is reset before answering, so the client's retry is served normally.
    FBehaviour.RefuseSync = 0;
    return TScriptedServer::Reply(std::to_string(status) + " Refused",
                                  {"Content-Type: application/xml"}, FBehaviour.RefuseBody);
  }
  size_t at = 0;
  const std::string token = Between(body, "<D:sync-token>", "</D:sync-token>", at);
  // Token(0) ends in the single digit "0", so dropping its last character leaves the prefix that
  // every token shares.
  const std::string prefix = Token(0).substr(0, Token(0).size() - 1);
  // A token without that prefix, including an empty one, is refused with the valid-sync-token
  // error.
  if (token.rfind(prefix, 0) != 0)
    return TScriptedServer::Reply("403 Forbidden", {"Content-Type: application/xml"},
                                  "<D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>");
  // Example: a token ending "/3" gives since 3; members with change marks 4 and 5 are reported in
  // that order, and the reply carries the token of the current version.
  const int since = std::stoi(token.substr(prefix.size()));
  std::vector<std::pair<int, std::string>> changes;
  for (const auto& [name, member] : FMembers)
    if (member.Changed > since) changes.emplace_back(member.Changed, name);
  // Pairs sort by change mark first, so members come out in the order in which they changed.
  std::sort(changes.begin(), changes.end());
  std::string responses;
  int reached = FVersion;
  // Example: TruncateAfter 2 with marks 4, 5 and 6 keeps 4 and 5, sets reached to 5 and adds a 507
  // response for the collection itself, so the next sync from token 5 fetches 6.
  if (FBehaviour.TruncateAfter && changes.size() > FBehaviour.TruncateAfter) {
    changes.resize(FBehaviour.TruncateAfter);
    reached = changes.back().first;
    responses += "  <D:response><D:href>" + FPath +
                 "</D:href><D:status>HTTP/1.1 507 Insufficient Storage</D:status></D:response>\n";
  }
  // Each name here comes from FMembers, so operator[] never inserts.
  for (const auto& [version, name] : changes) responses += ResponseOf(name, FMembers[name], false);
  responses += "  <D:sync-token>" + Token(reached) + "</D:sync-token>\n";
  return MultistatusReply(responses);
}

std::string TFakeCollection::Query(bool withData) const {
  std::string responses;
  for (const auto& [name, member] : FMembers)
    if (!member.Gone) responses += ResponseOf(name, member, withData);
  return responses;
}

std::string TFakeCollection::Multiget(const std::string& body) const {
  std::string responses;
  for (size_t at = 0;;) {
    const std::string href = Between(body, "<D:href>", "</D:href>", at);
    // Between sets `at` to npos when no href is left, which ends the loop.
    if (at == std::string::npos) break;
    const std::string name = NameOf(href);
    const auto& leftOut = FBehaviour.MultigetLeavesOut;
    // Left-out names get no response at all, not even a 404.
    if (std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end()) continue;
    const auto found = FMembers.find(name);
    // An unknown href is echoed as given in a 404 response; a removed member also gets 404,
    // through ResponseOf.
    if (found == FMembers.end())
      responses += "  <D:response><D:href>" + href +
                   "</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>\n";
    else
      responses += ResponseOf(name, found->second, true);
  }
  // The extra member is appended once, after the requested ones, whenever MultigetAdds names a
  // member in the map, removed or not.
  const auto extra = FMembers.find(FBehaviour.MultigetAdds);
  if (extra != FMembers.end()) responses += ResponseOf(extra->first, extra->second, true);
  return responses;
}

}  // namespace CalDAVTest
