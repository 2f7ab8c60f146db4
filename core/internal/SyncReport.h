// The requests that bring a local copy up to date and the reading of their
// replies: the collection's own marks (a Depth 0 PROPFIND for the CTag, the
// sync-token and the supported reports), sync-collection (RFC 6578),
// calendar-query listings and calendar-multiget (RFC 4791 7.8, 7.9).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Collection.h"
#include "LocalCopy.h"

namespace CalDAV {

// The body of the Depth 0 PROPFIND for the collection's marks.
extern const char* const CollectionMarksPropfind;
// Reads the reply to that PROPFIND while it arrives: the marks of the
// collection it describes are those of its first response with properties. A
// response past the budget of one response gives none, and nothing of the
// reply is kept but that first response while it is read.
class TCollectionMarksReader {
 public:
  TCollectionMarksReader();
  ~TCollectionMarksReader();
  TCollectionMarksReader(const TCollectionMarksReader&) = delete;
  TCollectionMarksReader& operator=(const TCollectionMarksReader&) = delete;

  void Read(const char* data, size_t size);
  // Throws EDOMParseError when the reply is cut short or is no multistatus.
  TCopyMarks Finish();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// The same over a whole reply.
TCopyMarks ReadCollectionMarks(const std::string& reply);

// A sync-collection REPORT from `token` (empty for the first), asking for
// each changed member's entity tag.
std::string SyncCollectionBody(const std::string& token);
// A calendar-query over every calendar resource: entity tags alone, or with
// the calendar data and last change too.
std::string ListingQueryBody(bool withData);
// A calendar-multiget of the resources these hrefs name, with their data.
std::string MultigetBody(const std::vector<std::string>& hrefs);

// True when a refused REPORT's body names the precondition (RFC 4918 16):
// "valid-sync-token" for a token the server no longer takes.
bool NamesPrecondition(const std::string& body, const char* name);

// A member of the collection as a listing names it.
struct TListedMember {
  std::string Href, ETag;
  bool Gone = false;  // a 404 in a sync-collection reply
};

// What a sync-collection or entity-tag listing reply said.
struct TMemberListing {
  std::vector<TListedMember> Members;
  std::string SyncToken;
  bool Truncated = false;  // 507: more changes wait for the next request
};

// Reads such a reply while it arrives; responses that name no member of the
// collection (the collection itself, another path) are left out.
class TMemberListingReader {
 public:
  explicit TMemberListingReader(const std::string& collectionURL);
  ~TMemberListingReader();
  TMemberListingReader(const TMemberListingReader&) = delete;
  TMemberListingReader& operator=(const TMemberListingReader&) = delete;

  void Read(const char* data, size_t size);
  // Throws EDOMParseError when the reply is cut short or is no multistatus.
  TMemberListing Finish();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

}  // namespace CalDAV
