// How the calendar's HTTP client connects: its time limits and the certificates
// it trusts. The defaults are the program's own settings.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace CalDAV {

struct THttpSettings {
  // Opening a connection, TLS handshake included, fails after this long.
  long ConnectTimeoutMs = 20000;
  // Once connected, a request fails when no byte moved in either direction for this long.
  long ReadTimeoutMs = 15000;
  // Between the request's last byte and the first byte of its final reply the
  // wait may last this long instead: a server may put a large calendar together
  // before it sends anything. Interim (1xx) replies do not end the wait.
  long FirstByteTimeoutMs = 120000;
  // A transfer fails when fewer than SlowTransferBytesPerSecond moved on average
  // over any SlowTransferWindowMs once connected, the wait for the first byte
  // aside: a server dripping its reply byte by byte never trips the idle
  // time-out. 1 kB/s over 30 s.
  long SlowTransferBytesPerSecond = 1024;
  long SlowTransferWindowMs = 30000;
  // More interim (1xx) replies than this before the final one fail the request.
  int MaxInterimReplies = 20;
  // A reply body larger than this fails ("The reply is too large") before it
  // is held whole: 512 MiB, far above any calendar a person keeps.
  int64_t MaxReplyBytes = int64_t{512} << 20;
  // A calendar listing (REPORT) may come compressed: the request offers every
  // encoding libcurl decodes (Accept-Encoding), which saves most of the bytes
  // over a real link. Other requests ask for none: a server may give a
  // compressed copy an entity tag of its own, which a later If-Match would not name.
  bool CompressedListings = true;
  // A PEM file of certificates to trust in place of the system's store, for a
  // server whose certificate a private authority signed; empty for the system's store.
  std::string TrustedCertificates{};
  // Origins ("https://host:port") whose certificate the user chose to trust,
  // each with the public key it must carry ("sha256//BASE64").
  std::map<std::string, std::string> PinnedKeys{};
};

}  // namespace CalDAV
