// What storing and deleting an item share: the conditions that guard a request
// by the item's entity tag (RFC 7232), and the item's resource as the server
// holds it now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace CalDAV {

class TCDItem;
class TIdWebDAV;

// The status line of a refused precondition (RFC 7232 4.2), for a change made
// elsewhere that the client found before the server had to refuse anything.
extern const char* const PreconditionFailedStatus;

// A weak entity tag never matches If-Match (RFC 7232 3.1), so it cannot guard a request.
bool IsStrong(const std::string& etag);
// The If-Match line for the tag; empty for a tag that cannot guard.
std::string IfMatch(const std::string& etag);
// A reply status that says the resource is not there.
bool IsGone(int32_t code);

struct TServerCopy {
  std::string Text, ETag;
};

// The resource as the server holds it now; nothing when it is gone.
std::optional<TServerCopy> FetchCopy(TIdWebDAV& webDAV, const std::string& url);

// The resource's current entity tag, read with a PROPFIND of Depth 0
// (RFC 4918 9.1): empty when the server names none; nothing when it is gone.
std::optional<std::string> CurrentETag(TIdWebDAV& webDAV, const std::string& url);

// The item shows the server's copy, when that reads as an item of its kind.
void TakeCopy(TCDItem& item, const TServerCopy& copy);

// The item's resource is gone from the server: the item names none now, and
// no conflict is pending.
void ForgetResource(TCDItem& item);

}  // namespace CalDAV
