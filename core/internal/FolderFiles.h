// Files of the local copy's folder: read whole, written atomically (a
// temporary file, fsync, rename, then fsync of the folder), readable by the
// user alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CalDAV {

// Called between the steps of every write (after each half of the bytes, the
// fsync, the rename); a test makes it throw to leave the folder as a program
// killed at that moment would.
using TWriteStep = std::function<void()>;

// Creates the folder and its missing parents, each readable by the user alone.
// Throws ECalDAVError when it cannot.
void MakeUserFolder(const std::string& folder);

// Replaces `folder`/`name` with `data`: the old file or the new one is there
// at every moment, never a part of one. Throws ECalDAVError when it fails.
void WriteFileAtomically(const std::string& folder, const std::string& name, std::string_view data,
                         const TWriteStep& step);

// Makes the renames done in `folder` durable.
void SyncFolder(const std::string& folder);

// The file's whole content; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The names of the folder's entries (no "." or ".."); empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// FNV-1a: a check that the bytes read are those written.
uint64_t TextHash(std::string_view text);

// The folder's small state files hold one record a line, fields between tabs.
// A field's "%", tabs and line breaks are written as %XX, so that no value can
// end its field or its line; LineFields splits a line and decodes its fields.
std::string FieldText(const std::string& text);
std::vector<std::string> LineFields(const std::string& line);
// A whole string of digits; throws std::invalid_argument for anything else.
uint64_t StrictNumber(const std::string& text, int base = 10);
std::string HexNumber(uint64_t value);

}  // namespace CalDAV
