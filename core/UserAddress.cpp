// The user's own e-mail address as the server knows it: the principal's
// calendar-user-address-set, which e-mail reminders are sent to.
#include <optional>

#include "Calendar.h"
#include "Failures.h"
#include "Propfind.h"
#include "Reminders.h"
#include "Url.h"
#include "WebDAV.h"

namespace CalDAV {
namespace {

// The resource at `url` as a Depth 0 PROPFIND for the user's addresses
// describes it; none when the server has no answer to give.
std::optional<TDavResource> Describe(TIdWebDAV& client, const std::string& url) {
  const std::string body = UserAddressPropfind;
  // The reply is read while it arrives, within the reader's budget.
  TPropfindReader reader(url);
  try {
    client.StreamRequest("PROPFIND", url, &body,
                         [&reader](const char* data, size_t size) { reader.Read(data, size); }, {},
                         {"Depth: 0", "Content-Type: application/xml; charset=\"utf-8\""});
    auto resources = reader.Finish();
    if (!resources.empty()) return std::move(resources.front());
  } catch (const EIdHTTPProtocolException&) {
  } catch (const EDOMParseError&) {
  }
  return std::nullopt;
}

// The first mailto: address among `uris` that can stand in an ATTENDEE line.
std::string MailAddress(const std::vector<std::string>& uris) {
  for (const auto& uri : uris) {
    if (uri.size() <= 7 || (uri.compare(0, 7, "mailto:") != 0 && uri.compare(0, 7, "MAILTO:") != 0))
      continue;
    const std::string address = PercentDecoded(uri.substr(7));
    if (IsMailAddress(address)) return address;
  }
  return {};
}

}  // namespace

std::string TCDCalendar::UserAddressKey() const {
  return FURL + '\n' + FUserName;
}

std::string TCDCalendar::KnownUserAddress() const {
  return FUserAddressFor == UserAddressKey() ? FUserAddress : std::string();
}

std::string TCDCalendar::LookUpUserAddress() {
  if (FUserAddressFor == UserAddressKey()) return FUserAddress;
  std::string address;
  if (const auto collection = Describe(*FWebDAV, FURL)) {
    address = MailAddress(collection->UserAddresses);
    const std::string& principal = collection->CurrentUserPrincipal;
    // The credentials go only to the server the user chose.
    if (address.empty() && !principal.empty() && OriginOf(principal) == OriginOf(FURL))
      if (const auto found = Describe(*FWebDAV, principal))
        address = MailAddress(found->UserAddresses);
  }
  FUserAddress = address;
  FUserAddressFor = UserAddressKey();
  return address;
}

}  // namespace CalDAV
