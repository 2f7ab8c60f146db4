// The failures whose message is built from their details.
#include "Failures.h"

#include <utility>

#include "Url.h"

namespace CalDAV {

// The index goes into the message in decimal: index 7 gives "List index out of bounds (7)".
EListError::EListError(int32_t index)
    : ECalDAVError("List index out of bounds (" + std::to_string(index) + ")") {}

EIdHTTPProtocolException::EIdHTTPProtocolException(const std::string& statusLine, int32_t code,
                                                   std::string body)
    : ECalDAVError(statusLine), FErrorCode(code), FErrorMessage(std::move(body)) {}

// The code is fixed at 412. The reply body becomes ErrorMessage(), and the server's current text
// is kept apart in ServerText() for the caller to offer.
ECalDAVConflict::ECalDAVConflict(const std::string& statusLine, std::string body,
                                 std::string serverText)
    : EIdHTTPProtocolException(statusLine, 412, std::move(body)),
      FServerText(std::move(serverText)) {}

const std::string& ECalDAVConflict::ServerText() const {
  return FServerText;
}

ECalDAVUntrustedCertificate::ECalDAVUntrustedCertificate(const std::string& message,
                                                         std::string pin, std::string description,
                                                         std::string origin)
    : EIdConnectionError(message),
      FPin(std::move(pin)),
      FDescription(std::move(description)),
      FOrigin(std::move(origin)) {}

// The message and Server() carry only OriginText of the target's origin, so a path or user info in
// the URL is never shown as the server. Target() holds the URL after WithoutUserInfo.
ECalDAVOtherOrigin::ECalDAVOtherOrigin(std::string target)
    : ECalDAVError("The server sends this address on to another server.\n" +
                   OriginText(OriginOf(target))),
      FTarget(WithoutUserInfo(target)),
      FServer(OriginText(OriginOf(target))) {}

// The target goes into the message unchanged, on its own line after the explanation.
ECalDAVUnencrypted::ECalDAVUnencrypted(std::string target)
    : ECalDAVError(
          "The server answers only without encryption: the password would travel readable.\n" +
          target),
      FTarget(std::move(target)) {}

}  // namespace CalDAV
