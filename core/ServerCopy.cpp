/*
 * Helpers that read a calendar item's current state from its server, and tie the local item to
 * that state or cut it loose. FetchCopy fetches the resource with GET and returns its text with
 * the cleaned ETag header; CurrentETag asks for the tag alone with a PROPFIND. Both return no
 * value on 404 or 410, so a caller can tell a deleted resource from other refusals, which are
 * rethrown. TakeCopy and ForgetResource set or clear the item's href, tag and stored lines
 * together.
 */
#include "ServerCopy.h"

#include "Failures.h"
#include "HeaderText.h"
#include "Item.h"
#include "ItemKind.h"
#include "Multistatus.h"
#include "Url.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

const char* const ETagPropfind =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop></D:propfind>";

}  // namespace

const char* const PreconditionFailedStatus = "HTTP/1.1 412 Precondition Failed";

bool IsStrong(const std::string& etag) {
  // A tag starting with "W/" is weak and, like an empty one, gets no If-Match header.
  return !etag.empty() && etag.rfind("W/", 0) != 0;
}

std::string IfMatch(const std::string& etag) {
  return IsStrong(etag) ? "If-Match: " + etag : std::string();
}

bool IsGone(int32_t code) {
  return code == 404 || code == 410;
}

std::optional<TServerCopy> FetchCopy(TIdWebDAV& webDAV, const std::string& url) {
  try {
    std::string text = webDAV.Get(url);
    // A copy from another server is not this resource, whatever its text says.
    if (OriginOf(webDAV.Response().URL) != OriginOf(url))
      throw ECalDAVError(
          "The server sent the request for its copy of the item on to another server, so "
          "nothing was changed; check the calendar address.");
    return TServerCopy{std::move(text), CleanETag(webDAV.Response().Header("ETag"))};
  } catch (const EIdHTTPProtocolException& refusal) {
    if (IsGone(refusal.ErrorCode())) return std::nullopt;
    throw;
  }
}

std::optional<std::string> CurrentETag(TIdWebDAV& webDAV, const std::string& url) {
  const std::string body = ETagPropfind;
  std::string reply;
  try {
    webDAV.ExecuteRequest("PROPFIND", url, &body, &reply, {},
                          {"Depth: 0", "Content-Type: application/xml; charset=\"utf-8\""});
  } catch (const EIdHTTPProtocolException& refusal) {
    if (IsGone(refusal.ErrorCode())) return std::nullopt;
    throw;
  }
  // Depth 0 describes the resource alone: its response is the only one.
  const auto resources = ReadMultistatus(reply);
  // An empty reply listing gives an empty tag, not no value: the resource was not reported gone.
  return resources.empty() ? std::string() : resources.front().ETag;
}

void TakeCopy(TCDItem& item, const TServerCopy& copy) {
  if (!ReadsAsItemLike(item, copy.Text)) return;
  item.Parse(copy.Text);
  item.FStoredLines = item.FLines;
  item.FETag = copy.ETag;
}

void ForgetResource(TCDItem& item) {
  item.FHref.clear();
  item.FETag.clear();
  item.FStoredLines.Clear();
  item.FEditBase.Clear();
}

}  // namespace CalDAV
