// The pending changes' files: a few fields a line, then the two texts, with a
// hash over everything so that a garbled file is never taken for a change.
#include "PendingChanges.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "Failures.h"

namespace CalDAV {

namespace {

const char* const kFolderName = "pending";
const char* const kFormat = "caldav-pending-change 1";
const char* const kPrefix = "change-";
const char* const kSetAsidePrefix = "unreadable-";

// The file name depends only on the key's hash, so keeping a second change for the same key
// overwrites the first, and the key's own characters never reach a path.
std::string FileName(const std::string& key) {
  return kPrefix + HexNumber(TextHash(key));
}

// The format line, then ten "name<TAB>value" lines; base and text give the byte lengths of the two
// texts appended raw after the header, which is how ReadChange splits them apart.
std::string Header(const TPendingChange& change) {
  std::ostringstream out;
  out << kFormat << "\n";
  out << "order\t" << change.Order << "\n";
  out << "key\t" << FieldText(change.Key) << "\n";
  out << "href\t" << FieldText(change.Href) << "\n";
  out << "etag\t" << FieldText(change.BaseETag) << "\n";
  out << "kind\t" << static_cast<char>(change.Kind) << "\n";
  out << "deleted\t" << (change.Deleted ? 1 : 0) << "\n";
  out << "problem\t" << FieldText(change.Problem) << "\n";
  out << "stamp\t" << FieldText(change.UnconfirmedStamp) << "\n";
  out << "base\t" << change.BaseText.size() << "\n";
  out << "text\t" << change.Text.size() << "\n";
  return out.str();
}

std::string FileText(const TPendingChange& change) {
  std::string body = Header(change);
  body += change.BaseText;
  body += change.Text;
  // The first line is the hex hash of everything after it; ReadChange recomputes it over the same
  // bytes.
  return HexNumber(TextHash(body)) + "\n" + body;
}

// The change a file holds; throws std::invalid_argument when it holds none.
TPendingChange ReadChange(const std::string& file) {
  const size_t firstEnd = file.find('\n');
  if (firstEnd == std::string::npos) throw std::invalid_argument("no hash");
  const std::string body = file.substr(firstEnd + 1);
  // A mismatch means the file was cut or altered, so it is rejected before any field is read.
  if (StrictNumber(file.substr(0, firstEnd), 16) != TextHash(body))
    throw std::invalid_argument("hash");
  std::istringstream in(body);
  std::string line;
  if (!std::getline(in, line) || line != kFormat) throw std::invalid_argument("format");
  TPendingChange change;
  uint64_t baseLength = 0, textLength = 0;
  // Exactly ten field lines, in any order; an unknown name, a kind other than E or T, or a line
  // that does not split into two fields throws. A repeated name uses up a slot, leaving some other
  // field at its default.
  for (int field = 0; field < 10; ++field) {
    if (!std::getline(in, line)) throw std::invalid_argument("cut");
    const std::vector<std::string> fields = LineFields(line);
    if (fields.size() != 2) throw std::invalid_argument(line);
    const std::string& name = fields[0];
    const std::string& value = fields[1];
    if (name == "order")
      change.Order = StrictNumber(value);
    else if (name == "key")
      change.Key = value;
    else if (name == "href")
      change.Href = value;
    else if (name == "etag")
      change.BaseETag = value;
    else if (name == "kind" && (value == "E" || value == "T"))
      change.Kind = static_cast<TCopyKind>(value[0]);
    else if (name == "deleted")
      change.Deleted = StrictNumber(value) != 0;
    else if (name == "problem")
      change.Problem = value;
    else if (name == "stamp")
      change.UnconfirmedStamp = value;
    else if (name == "base")
      baseLength = StrictNumber(value);
    else if (name == "text")
      textLength = StrictNumber(value);
    else
      throw std::invalid_argument(line);
  }
  // tellg is the offset in body just past the header; the two texts must fill the rest exactly,
  // e.g. header end 200, base 60, text 40, body 300.
  const auto at = static_cast<uint64_t>(in.tellg());
  if (change.Key.empty() || at + baseLength + textLength != body.size())
    throw std::invalid_argument("lengths");
  change.BaseText = body.substr(at, baseLength);
  change.Text = body.substr(at + baseLength, textLength);
  return change;
}

}  // namespace

std::string PendingKey(const std::string& href, const std::string& uid) {
  // An item without an href yet is keyed by its UID, as "new:" + uid; otherwise by CopyKey(href).
  return href.empty() ? "new:" + uid : CopyKey(href);
}

TPendingChanges::TPendingChanges(const std::string& folder) : FFolder(folder + "/" + kFolderName) {}

std::vector<TPendingChange> TPendingChanges::ReadAll(std::vector<std::string>* unreadable) const {
  std::vector<TPendingChange> changes;
  for (const std::string& name : FolderEntries(FFolder)) {
    // Only names starting with "change-" and holding no dot are read; set-aside "unreadable-"
    // files are skipped.
    if (name.rfind(kPrefix, 0) != 0 || name.find('.') != std::string::npos) continue;
    const std::string path = FFolder + "/" + name;
    try {
      const auto text = ReadWholeFile(path);
      if (!text) throw std::invalid_argument("unreadable");
      changes.push_back(ReadChange(*text));
    } catch (const std::exception&) {
      // Kept for whoever wants to look into it, out of the way of every Sync.
      std::rename(path.c_str(), (FFolder + "/" + kSetAsidePrefix + name).c_str());
      if (unreadable) unreadable->push_back(name);
    }
  }
  // Folder order says nothing, so the changes are put back in the order recorded when they were
  // kept.
  std::sort(changes.begin(), changes.end(),
            [](const TPendingChange& a, const TPendingChange& b) { return a.Order < b.Order; });
  return changes;
}

void TPendingChanges::Keep(const TPendingChange& change) {
  MakeUserFolder(FFolder);
  // The folder is made if needed, and synced after the write, as Remove does after an unlink.
  WriteFileAtomically(FFolder, FileName(change.Key), FileText(change), FStep);
  SyncFolder(FFolder);
}

void TPendingChanges::Remove(const std::string& key) {
  const std::string path = FFolder + "/" + FileName(key);
  // A missing file makes unlink fail; nothing is synced and no error is raised.
  if (unlink(path.c_str()) == 0) SyncFolder(FFolder);
}

void TPendingChanges::RemoveAll() {
  // Every entry goes, set-aside files included, so that rmdir finds the folder empty.
  for (const std::string& name : FolderEntries(FFolder)) unlink((FFolder + "/" + name).c_str());
  rmdir(FFolder.c_str());
}

uint64_t TPendingChanges::NextOrder() const {
  uint64_t next = 1;
  // One more than the largest Order on disk, 1 when there is none: orders 3 and 7 give 8. It reads
  // every file and, like ReadAll, sets unreadable ones aside.
  for (const TPendingChange& change : ReadAll()) next = std::max(next, change.Order + 1);
  return next;
}

}  // namespace CalDAV
