// The failures the core raises. Each is an exception whose what() is the
// message the user sees.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace CalDAV {

// Base of every failure the core raises; what() is the message for the user.
class ECalDAVError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "List index out of bounds (%d)".
class EListError : public ECalDAVError {
 public:
  explicit EListError(int32_t index);
};

// "'%s' is not a valid integer value", "Invalid argument to date encode",
// "Invalid argument to time encode".
class EConvertError : public ECalDAVError {
 public:
  using ECalDAVError::ECalDAVError;
};

// A server reply that is not well-formed XML: reason, "Line: n" and the start of that line.
class EDOMParseError : public ECalDAVError {
 public:
  using ECalDAVError::ECalDAVError;
};

// A reply status that ends a request; what() is the status line as received.
class EIdHTTPProtocolException : public ECalDAVError {
 public:
  EIdHTTPProtocolException(const std::string& statusLine, int32_t code, std::string body);
  int32_t ErrorCode() const { return FErrorCode; }
  // The reply body: servers explain a refusal there.
  const std::string& ErrorMessage() const { return FErrorMessage; }

 private:
  int32_t FErrorCode;
  std::string FErrorMessage;
};

// Save: the resource changed on the server since it was loaded, and the changes
// overlap, so no merge of the two was stored. The item keeps the user's edit;
// its stored version is now the server's, so that another Save deliberately
// stores the edit over it (still guarded by the server's entity tag).
// DeleteEvent, DeleteTask: the resource changed on the server; the item now
// holds the server's version, and another delete removes that version.
class ECalDAVConflict : public EIdHTTPProtocolException {  // ErrorCode() == 412
 public:
  ECalDAVConflict(const std::string& statusLine, std::string body, std::string serverText);
  const std::string& ServerText() const;  // the server's current iCalendar text

 private:
  std::string FServerText;
};

// Save: the resource was deleted on the server since it was loaded. The item
// keeps the user's edit and no longer names a resource (FHref is empty), so
// that another Save stores it as a new one.
class ECalDAVGone : public EIdHTTPProtocolException {
 public:
  using EIdHTTPProtocolException::EIdHTTPProtocolException;
};

// A series' start cannot move to the day or time asked for: its rule would
// then name other days than the moved ones. what() says why.
class ECalDAVSeriesMove : public ECalDAVError {
 public:
  using ECalDAVError::ECalDAVError;
};

// Connection, TLS and time-out failures ("Connect timed out.", "Read timed out.", ...).
class EIdConnectionError : public ECalDAVError {
 public:
  using ECalDAVError::ECalDAVError;
};

// The server's certificate could not be verified. Nothing of the request was
// sent; the user may trust the certificate by its public key for this origin
// (THttpSettings::PinnedKeys).
class ECalDAVUntrustedCertificate : public EIdConnectionError {
 public:
  ECalDAVUntrustedCertificate(const std::string& message, std::string pin, std::string description,
                              std::string origin = {});
  const std::string& PublicKeyPin() const { return FPin; }  // "sha256//BASE64"
  // Subject, issuer, validity and fingerprints: lines a person reads.
  const std::string& Description() const { return FDescription; }
  // The origin ("https://host:port") that showed the certificate: the one a
  // pin of it is for.
  const std::string& Origin() const { return FOrigin; }

 private:
  std::string FPin, FDescription, FOrigin;
};

// Finding a calendar led to another server (another scheme, host or port)
// than the address the user typed; the password would go there as well, so
// the user decides. Target() is the URL to go on with; Server() is its scheme,
// host and port alone, which is what the user is asked about: a path or a user
// name could make another host look like the typed one.
class ECalDAVOtherOrigin : public ECalDAVError {
 public:
  explicit ECalDAVOtherOrigin(std::string target);
  const std::string& Target() const { return FTarget; }
  const std::string& Server() const { return FServer; }

 private:
  std::string FTarget, FServer;
};

// An address typed without a scheme was tried over https, and the server
// there speaks plain HTTP: the password would travel readable, so the user
// decides. Nothing secret was sent. Target() is the address over http.
class ECalDAVUnencrypted : public ECalDAVError {
 public:
  explicit ECalDAVUnencrypted(std::string target);
  const std::string& Target() const { return FTarget; }

 private:
  std::string FTarget;
};

}  // namespace CalDAV
