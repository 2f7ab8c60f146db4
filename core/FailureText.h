// A failure as a person reads it: one plain sentence of what happened and what
// to try, and the technical detail (status line, the server's text, the
// library's wording) for a Show Details part.
#pragma once

#include <exception>
#include <string>

namespace CalDAV {

struct TFailureText {
  std::string Summary;
  std::string Details;
};

// The server's text, or any other untrusted text, cut to `limit` bytes (never
// inside a UTF-8 character) with control characters other than line breaks
// and tabs shown escaped (\x1B).
std::string ShownText(const std::string& text, size_t limit = 2000);

TFailureText DescribeFailure(const std::exception& failure);

}  // namespace CalDAV
