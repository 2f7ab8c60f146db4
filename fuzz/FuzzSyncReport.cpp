// Reads an arbitrary server reply as a refresh reads its replies: a
// sync-collection or entity-tag listing, and the Depth 0 PROPFIND of the
// collection's marks. Each read in pieces, cut where the input says, must
// read as it does whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "CalDAV.h"
#include "SyncReport.h"

using namespace CalDAV;

namespace {

std::string Listing(const std::string& reply, size_t cutEvery) {
  std::string outcome;
  try {
    TMemberListingReader reader("http://calendar.invalid/cal/");
    for (size_t at = 0; at < reply.size(); at += cutEvery)
      reader.Read(reply.data() + at, std::min(cutEvery, reply.size() - at));
    const TMemberListing listing = reader.Finish();
    for (const auto& member : listing.Members)
      outcome += member.Href + '\0' + member.ETag + '\0' + (member.Gone ? "gone" : "") + '\n';
    outcome += listing.SyncToken + (listing.Truncated ? "\0truncated" : "");
  } catch (const ECalDAVError&) {
    return "failed";
  }
  return outcome;
}

std::string Marks(const std::string& reply, size_t cutEvery) {
  try {
    TCollectionMarksReader reader;
    for (size_t at = 0; at < reply.size(); at += cutEvery)
      reader.Read(reply.data() + at, std::min(cutEvery, reply.size() - at));
    const TCopyMarks marks = reader.Finish();
    return marks.CTag + '\0' + marks.SyncToken + '\0' + (marks.SyncCollection ? "sync" : "");
  } catch (const ECalDAVError&) {
    return "failed";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  // Pieces of 1 to 97 bytes, changing as the input grows and shrinks.
  const size_t piece = size % 97 + 1;
  if (Listing(reply, reply.size() + 1) != Listing(reply, piece)) __builtin_trap();
  if (Marks(reply, reply.size() + 1) != Marks(reply, piece)) __builtin_trap();
  (void)NamesPrecondition(reply, "valid-sync-token");
  return 0;
}
