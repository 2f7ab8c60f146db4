// Reading a server's reason for a refusal.
#include "ServerReason.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "FailureText.h"
#include "XmlReply.h"

namespace CalDAV {

namespace {

// A body larger than this is a page, not a reason: it is not read.
constexpr size_t kMaxReasonBody = 64 * 1024;
// How much of the server's own words the first sentence shows.
constexpr size_t kShownReason = 300;

// One precondition element a refusal body can name, with the sentence shown for it; Known matches
// Namespace without letter case and Name exactly.
struct TCondition {
  const char* Namespace;
  const char* Name;
  const char* Sentence;  // without its final full stop
};

// Several conditions share a sentence, such as the two lock conditions; only the element's
// namespace and name pick the row.
constexpr TCondition kConditions[] = {
    {CalDAVNamespace, "supported-calendar-data",
     "The server does not take calendar data of this type"},
    {CalDAVNamespace, "valid-calendar-data", "The server found the calendar data not valid"},
    {CalDAVNamespace, "valid-calendar-object-resource",
     "The server found the item not valid for a calendar"},
    {CalDAVNamespace, "supported-calendar-component",
     "This calendar does not take items of this kind (events or tasks)"},
    {CalDAVNamespace, "no-uid-conflict", "Another item on the server already has this item's UID"},
    {CalDAVNamespace, "calendar-collection-location-ok",
     "A calendar cannot be made at this address"},
    {CalDAVNamespace, "max-resource-size", "The item is larger than the server accepts"},
    {CalDAVNamespace, "min-date-time", "The item's dates are earlier than the server accepts"},
    {CalDAVNamespace, "max-date-time", "The item's dates are later than the server accepts"},
    {CalDAVNamespace, "max-instances", "The item repeats more often than the server accepts"},
    {CalDAVNamespace, "max-attendees-per-instance",
     "The item has more attendees than the server accepts"},
    {CalDAVNamespace, "supported-filter", "The server does not support this calendar query"},
    {CalDAVNamespace, "valid-filter", "The server found the calendar query not valid"},
    {CalDAVNamespace, "supported-collation", "The server does not support this calendar query"},
    {DAVNamespace, "need-privileges", "This account is not allowed to do this"},
    {DAVNamespace, "lock-token-submitted", "The item is locked on the server"},
    {DAVNamespace, "no-conflicting-lock", "The item is locked on the server"},
    {DAVNamespace, "cannot-modify-protected-property",
     "The server does not let this property be changed"},
    {DAVNamespace, "propfind-finite-depth",
     "The server does not list a whole tree of folders at once"},
    {DAVNamespace, "no-external-entities", "The server refused the request's XML"},
    {DAVNamespace, "valid-sync-token", "The server no longer knows the calendar's last state"},
    {DAVNamespace, "number-of-matches-within-limits",
     "The calendar holds more items than the server lists at once"},
    {DAVNamespace, "quota-not-exceeded", "The account's storage space on the server is full"},
    {DAVNamespace, "sufficient-disk-space", "The server has no storage space left"},
};

// Null for any element not in the table; ErrorElementSentence then names such a condition by its
// own element name.
const TCondition* Known(const xmlNode* element) {
  const std::string ns = NamespaceOf(element);
  const char* name = reinterpret_cast<const char*>(element->name);
  for (const auto& condition : kConditions)
    if (strcasecmp(ns.c_str(), condition.Namespace) == 0 && std::strcmp(name, condition.Name) == 0)
      return &condition;
  return nullptr;
}

// All the text within the element, white space collapsed, shown safely.
std::string TextOf(const xmlNode* element) {
  xmlChar* content = xmlNodeGetContent(element);
  if (!content) return {};
  std::string text;
  // Each run of spaces, tabs and line breaks becomes one space, and leading ones are dropped: "\n
  // Bad  date\n" gives "Bad date ", and the loop after xmlFree removes the last space.
  for (const char* c = reinterpret_cast<const char*>(content); *c; ++c) {
    const bool space = *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n';
    if (!space)
      text += *c;
    else if (!text.empty() && text.back() != ' ')
      text += ' ';
  }
  // The content is allocated by libxml2 and must be released with xmlFree.
  xmlFree(content);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return ShownText(text, kShownReason);
}

// Elements that carry a description beside the condition itself.
bool IsDescription(const xmlNode* element) {
  // Matched by local name, in any namespace.
  for (const char* name : {"responsedescription", "message", "description"})
    if (std::strcmp(reinterpret_cast<const char*>(element->name), name) == 0) return true;
  return false;
}

// "Sentence: words." with one final full stop.
std::string Joined(const std::string& sentence, const std::string& words) {
  if (words.empty()) return sentence + ".";
  // For example ("X", "") gives "X.", ("X", "bad date") gives "X: bad date.", and ("X", "Stop!")
  // keeps its own mark as "X: Stop!".
  const char last = words.back();
  return sentence + ": " + words + (last == '.' || last == '!' || last == '?' ? "" : ".");
}

std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

std::string ErrorElementSentence(const std::string& body) {
  // Only a body whose first non-blank character is '<' is parsed as XML; any other body is left to
  // PlainTextLine.
  if (Trim(body).rfind('<', 0) != 0) return {};
  TXmlDoc doc;
  try {
    doc = ParseXmlReply(body);
  } catch (const ECalDAVError&) {
    return {};
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // A root other than DAV:error, such as a multistatus, gives no sentence.
  if (!root || !Matches(root, "error", DAVNamespace)) return {};
  const xmlNode* condition = nullptr;
  const TCondition* known = nullptr;
  std::string description;
  // The first description element is kept. The first known condition wins over any other, and an
  // unknown element counts only while none is chosen: in <error><foo/><C:max-instances/></error>,
  // foo is chosen first and then replaced by max-instances.
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (IsDescription(child)) {
      if (description.empty()) description = TextOf(child);
    } else if (const TCondition* match = Known(child); match && !known) {
      condition = child;
      known = match;
    } else if (!condition) {
      condition = child;
    }
  }
  // Without a condition, a description alone still gives a general sentence.
  if (!condition)
    return description.empty() ? "" : Joined("The server refused the request", description);
  std::string words = TextOf(condition);
  // The condition's own text comes before the description.
  if (words.empty()) words = description;
  if (known) return Joined(known->Sentence, words);
  // An unknown condition is named by its element name, passed through ShownText with a limit of
  // 100.
  const std::string name = ShownText(reinterpret_cast<const char*>(condition->name), 100);
  return Joined("The server refused the request: its condition \"" + name + "\" was not met",
                words);
}

std::string PlainTextLine(const std::string& body, const std::string& statusLine) {
  const std::string text = Trim(body);
  // Text that starts with '<' never becomes a line here, even when it held no DAV:error.
  if (text.empty() || text[0] == '<') return {};
  std::string line = Trim(text.substr(0, text.find_first_of("\r\n")));
  // Control characters mean a binary body, such as a compressed one.
  if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 && c != '\t'; }))
    return {};
  // A body that only repeats "Forbidden" adds nothing to the status line.
  const size_t reason = statusLine.find(' ', statusLine.find(' ') + 1);
  // The reason phrase starts after the second space: for "HTTP/1.1 403 Forbidden" it is
  // "Forbidden", which a body line "forbidden" matches without letter case. A status line with
  // fewer than two spaces has no reason phrase.
  if (reason != std::string::npos && strcasecmp(line.c_str(), statusLine.c_str() + reason + 1) == 0)
    return {};
  return ShownText(line, kShownReason);
}

}  // namespace

std::string ServerReason(const std::string& body, const std::string& statusLine,
                         const std::string& lead) {
  if (body.size() > kMaxReasonBody) return {};
  // An empty string means no reason was found. A DAV:error sentence takes precedence; otherwise a
  // plain first line is joined after `lead` as "<lead>: <line>.".
  if (std::string sentence = ErrorElementSentence(body); !sentence.empty()) return sentence;
  const std::string line = PlainTextLine(body, statusLine);
  return line.empty() ? std::string() : Joined(lead, line);
}

}  // namespace CalDAV
