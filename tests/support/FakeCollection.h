// A calendar collection served by the scripted server's responder, for the
// tests of refreshing a local copy: it keeps its resources and a log of their
// changes, answers PROPFIND (CTag, sync-token, supported reports),
// sync-collection, calendar-query, calendar-multiget, GET, PUT (with its
// preconditions, RFC 7232) and DELETE as RFC 4791 and RFC 6578 say, and can be
// told to misbehave in the ways real servers do, or to hold a reply until the
// test lets it go.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedServer.h"

namespace CalDAVTest {

class TFakeCollection {
 public:
  // How the collection behaves; tests change it between requests.
  struct TBehaviour {
    bool SyncCollection = true;  // offers sync-collection
    bool CTag = true;            // gives a getctag
    // A sync-collection reply names at most this many members, then says 507; 0: no limit.
    size_t TruncateAfter = 0;
    // The next sync-collection is refused with this status and body; 0: none.
    int RefuseSync = 0;
    std::string RefuseBody;
    // Every PUT is refused with this status and RefuseBody; 0: none.
    int RefusePut = 0;
    // The next PUT is stored, but the connection closes before its answer.
    bool LoseNextPutReply = false;
    // Multiget replies leave these resource names out, and add this extra one.
    std::vector<std::string> MultigetLeavesOut;
    std::string MultigetAdds;
  };

  // The collection lives at `path` (ending in "/") on `server`'s port.
  explicit TFakeCollection(std::string path = "/cal/");
  ~TFakeCollection();

  // The responder to give the scripted server.
  TResponder Responder();

  // Changes made on the server side, each a new change in the log.
  void Put(const std::string& name, const std::string& text);
  void Remove(const std::string& name);
  // A new token and CTag without any change of a member.
  void Touch();

  // The next request whose log entry is `entry` (e.g. "REPORT sync-collection")
  // waits, before it is answered, until Release, or ten seconds at most.
  void HoldNext(const std::string& entry);
  // A request waits now.
  bool Holding() const;
  void Release();

  TBehaviour& Behaviour() { return FBehaviour; }
  // The member names and their texts, as the server holds them now.
  std::map<std::string, std::string> Texts() const;
  // The requests' methods and first words of their bodies, e.g. "REPORT sync-collection".
  std::vector<std::string> Log() const;
  void ClearLog();
  // The bytes of every reply sent so far, headers included.
  size_t SentBytes() const;

 private:
  struct TMember {
    std::string Text;
    int ETag = 0;
    int Changed = 0;  // the log version of its last change
    bool Gone = false;
  };
  std::string Answer(const TRecordedRequest& request);
  std::string Propfind() const;
  std::string SyncReport(const std::string& body);
  std::string Query(bool withData) const;
  std::string Multiget(const std::string& body) const;
  std::string Token(int version) const;
  std::string Href(const std::string& name) const { return FPath + name; }
  std::string ResponseOf(const std::string& name, const TMember& member, bool withData) const;

  const std::string FPath;
  mutable std::mutex FMutex;
  TBehaviour FBehaviour;
  std::map<std::string, TMember> FMembers;
  int FVersion = 1;
  int FNextETag = 1;
  std::vector<std::string> FLog;
  std::string FHold;
  bool FHolding = false;
  std::condition_variable FReleased;
  // Every reply sent, kept whole: the server sends from where it lies.
  std::vector<std::unique_ptr<TScriptedReply>> FReplies;
};

}  // namespace CalDAVTest
