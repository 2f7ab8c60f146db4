// Unfolding an item's text into content lines, and the blocks in them, as
// parsing and merging see them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LineList.h"

namespace CalDAV {

// The text's lines as TLineList::SetText splits them, with folded lines joined
// (RFC 5545 3.1: a line that begins with a space or a tab continues the one
// before), then the soft line breaks of quoted-printable values (RFC 2045 6.7:
// a final "=" continues the value on the next line). One pass, the lines
// kept in one text.
TLineList UnfoldedLineList(const std::string& text);
// The same, made inside the text's own buffer, which the lines then keep.
TLineList UnfoldedLineList(std::string&& text);
// The same lines, one string each.
std::vector<std::string> UnfoldedLines(const std::string& text);
// The same lines as views into the text, without copying it: a line joined
// from pieces is kept in `joined`, which must outlive the views. `check` (may
// be empty) is called every few thousand lines; what it throws ends the reading.
std::vector<std::string_view> UnfoldedViews(const std::string& text,
                                            std::deque<std::string>& joined,
                                            const std::function<void()>& check = {});

// Index of the END line that closes the block opened at `begin`, counting
// nested blocks; `count` when the text ends first. `line(i)` is line i.
int32_t BlockEnd(int32_t begin, int32_t count,
                 const std::function<std::string_view(int32_t)>& line);

}  // namespace CalDAV
