// The certificate a server shows in the TLS handshake: which one the client
// trusts for an origin, and what a person sees of it when it is not trusted.
#pragma once

#include <string>

#include "Failures.h"
#include "HttpSettings.h"

namespace CalDAV {

// The leaf certificate of the last handshake (DER), caught while OpenSSL
// verifies it, so that it is known even when the handshake fails.
struct TPeerCertificate {
  std::string Der;
};

// Sets the TLS trust of the next request to `url` on the libcurl handle: the
// key pinned for that origin alone, else the chain checked against the trusted
// authorities. The handshake fills `peer`, which must outlive the request.
void SetTrust(void* curl, const THttpSettings& settings, const std::string& url,
              TPeerCertificate* peer);

// The pin that was in force for `url` ("sha256//BASE64"); empty when none.
std::string PinFor(const THttpSettings& settings, const std::string& url);

// "sha256//" and the base64 of the SHA-256 of the DER SubjectPublicKeyInfo:
// the form libcurl pins. Empty when `der` is no certificate.
std::string PublicKeyPin(const std::string& der);

// Subject, issuer, validity and the SHA-256 fingerprints of the certificate and
// of its public key, one per line.
std::string CertificateDescription(const std::string& der);

// The failure of a handshake with `url`'s server, whose certificate `der` was not trusted:
// `pinInForce` is the key pinned for the origin (empty for none), so that a
// changed key shows the trusted one beside the new one. `libraryText` is
// libcurl's wording, for the details.
ECalDAVUntrustedCertificate UntrustedCertificate(const std::string& url,
                                                 const std::string& pinInForce,
                                                 const std::string& der,
                                                 const std::string& libraryText);

}  // namespace CalDAV
