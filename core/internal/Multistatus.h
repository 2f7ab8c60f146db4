// Reading the multistatus reply of a calendar-query REPORT (RFC 4918 13,
// RFC 4791 7.8) into one record per resource, while it arrives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Failures.h"

namespace CalDAV {

// One response element that has a propstat in "DAV:".
struct TMultistatusResource {
  std::string Href;
  std::string ETag;
  TDateTime LastModified = 0;  // 0 when the reply gives none
  std::string CalendarData;    // UTF-8
  // Why the resource cannot be read; empty when it can.
  std::string Problem;
};

// Reads a calendar-query reply while it arrives, in pieces cut anywhere, and
// hands on each resource as soon as its response element has closed; the
// reply is never held whole. A resource whose own elements are malformed only
// gets its Problem set. Bytes that are not UTF-8 spoil only the resource that
// holds them, unless the reply declares another encoding.
class TMultistatusReader {
 public:
  // Called for each response element that has a propstat in "DAV:", in
  // document order; it may take the record's texts. What it throws passes on from Read.
  using TResourceHandler = std::function<void(TMultistatusResource& resource)>;

  explicit TMultistatusReader(TResourceHandler onResource);
  ~TMultistatusReader();
  TMultistatusReader(const TMultistatusReader&) = delete;
  TMultistatusReader& operator=(const TMultistatusReader&) = delete;

  // The next piece of the reply. Throws EDOMParseError as soon as the reply is
  // known to be gzip-compressed or not well-formed XML.
  void Read(const char* data, size_t size);
  // The reply ended. Throws EDOMParseError when it is empty, cut short, not
  // well-formed XML or not a DAV:multistatus document.
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// A whole reply read in pieces, then finished.
void ReadInPieces(const std::string& reply, TMultistatusReader& reader);

// The resources of a whole reply in document order; a multistatus without
// responses has none. Throws as TMultistatusReader does.
std::vector<TMultistatusResource> ReadMultistatus(const std::string& reply);

}  // namespace CalDAV
