// A failure as a person reads it.
#include "FailureText.h"

#include <cstdio>
#include <new>

#include "Failures.h"
#include "ServerReason.h"

namespace CalDAV {

namespace {

// With no CR or LF the whole text is returned.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

// Every CR and LF after the first line is skipped, so blank lines between it and the rest are
// dropped; a single-line text gives an empty string.
std::string AfterFirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos) return {};
  const size_t rest = text.find_first_not_of("\r\n", end);
  return rest == std::string::npos ? std::string() : text.substr(rest);
}

// The first sentence of a refusal the server explained in its body; the
// refused login, the missing address and redirects keep the client's own
// words, which say better what to do.
std::string ExplainedRefusal(int32_t code, const std::string& statusLine, const std::string& body) {
  // An empty result lets RefusalSummary give its fixed wording for a refused login, a missing
  // address or a redirect.
  if (code == 401 || code == 404 || (code >= 300 && code < 400)) return {};
  const char* lead = code >= 500   ? "The server could not carry out the request"
                     : code == 403 ? "The server does not allow this"
                                   : "The server refused the request";
  return ServerReason(body, statusLine, lead);
}

// A server explanation wins; the fixed sentences below apply only when ExplainedRefusal found none
// or declined, as for 401, 404 and 3xx.
std::string RefusalSummary(int32_t code, const std::string& statusLine, const std::string& body) {
  if (std::string explained = ExplainedRefusal(code, statusLine, body); !explained.empty())
    return explained;
  if (code == 401)
    return "The server did not accept the user name or password. Check them and try again.";
  if (code == 403) return "The server does not allow this for this account.";
  if (code == 404) return "The address does not point to a calendar. Check the URL.";
  if (code == 412)
    return "The item was changed on the server since it was loaded. Refresh and make the change "
           "again.";
  if (code >= 300 && code < 400)
    return "The server sent the request on more than once. Check the calendar address.";
  if (code >= 500) return "The server could not carry out the request. Try again later.";
  return "The server refused the request.";
}

TFailureText Refusal(const EIdHTTPProtocolException& refusal) {
  // The exception's own message is capped at 200 bytes; the body, when readable, is added with the
  // default limit.
  std::string details = ShownText(refusal.what(), 200);
  const std::string& body = refusal.ErrorMessage();
  // RFC 1952 2.3.1: the gzip magic number; the client asks for no compression.
  if (body.size() >= 2 && body[0] == '\x1f' && body[1] == '\x8b')
    details += "\nThe server's text is gzip-compressed, which the client did not ask for.";
  else if (!body.empty())
    details += "\n" + ShownText(body);
  return {RefusalSummary(refusal.ErrorCode(), refusal.what(), body), details};
}

TFailureText ConnectionFailure(const std::string& wording) {
  // Timeouts are recognised only by these exact wordings.
  if (wording == "Connect timed out.")
    return {"The server could not be reached in time. Check the address and the network.", wording};
  if (wording == "Read timed out.")
    return {"The server stopped answering. Try again later.", wording};
  // The client's own messages start with a plain sentence already.
  if (wording.rfind("The ", 0) == 0 || wording.rfind("There ", 0) == 0 ||
      wording.rfind("Refused ", 0) == 0)
    return {FirstLine(wording), ShownText(AfterFirstLine(wording))};
  return {"The server could not be reached. Check the address and the network.",
          ShownText(wording)};
}

}  // namespace

// Control bytes other than tab, LF and CR, and DEL, become \xNN, so 0x07 shows as \x07. The limit
// counts the output, and the text is cut only before a byte that starts a UTF-8 character, so no
// multibyte character is split.
std::string ShownText(const std::string& text, size_t limit) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (shown.size() >= limit && (c & 0xC0) != 0x80) return shown + " ...";
    if ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The gone and conflict cases are passed to Refusal, so they are refusals too; they are tested
// before the general refusal so that their own sentence is used.
TFailureText DescribeFailure(const std::exception& failure) {
  const std::string what = failure.what();
  if (dynamic_cast<const std::bad_alloc*>(&failure))
    return {"There was not enough memory to finish. Close other programs and try again.", what};
  // A change made elsewhere meanwhile: the item, not the calendar, is what changed.
  if (const auto* gone = dynamic_cast<const ECalDAVGone*>(&failure))
    return {"The item was deleted on the server since it was loaded.", Refusal(*gone).Details};
  if (const auto* conflict = dynamic_cast<const ECalDAVConflict*>(&failure))
    return {
        "The item was changed on the server since it was loaded, and the changes overlap. "
        "It now shows the server's version.",
        Refusal(*conflict).Details};
  if (const auto* refusal = dynamic_cast<const EIdHTTPProtocolException*>(&failure))
    return Refusal(*refusal);
  if (dynamic_cast<const EIdConnectionError*>(&failure)) return ConnectionFailure(what);
  if (dynamic_cast<const EDOMParseError*>(&failure)) {
    // A parse error whose message starts with "The " is taken as already written for a person.
    if (what.rfind("The ", 0) == 0) return {FirstLine(what), ShownText(AfterFirstLine(what))};
    return {"The server's reply could not be read: it is not well-formed XML.", ShownText(what)};
  }
  // Any other failure shows its message as the summary, with no details.
  return {what, {}};
}

}  // namespace CalDAV
