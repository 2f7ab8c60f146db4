// The local copy's folder: the state file's format, reading it back, and
// committing a change as new data files followed by a new state file.
#include "LocalCopy.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <sstream>

#include "ContentLine.h"
#include "Failures.h"
#include "Url.h"

namespace CalDAV {

namespace {

// Open reads only this name; a state file that fails its checks is renamed to the next name, where
// Open never looks.
const char* const kStateName = "state";
const char* const kSetAsideName = "state.unreadable";
// ReadState refuses a file whose first line is not exactly this.
const char* const kFormat = "caldav-local-copy 1";
const char* const kDataPrefix = "data-";
// Old data files are folded into one once there are this many, or once they
// hold more replaced text than text in use.
constexpr size_t kMostDataFiles = 8;

// Data files are named data-1, data-2 and so on; RemoveUnnamedFiles deletes any file with this
// prefix that FData does not list.
std::string DataName(uint32_t index) {
  return kDataPrefix + std::to_string(index);
}

bool IsKind(const std::string& text) {
  return text == "E" || text == "T" || text == "-";
}

}  // namespace

// Entries are keyed by the percent-decoded result of HrefFileName, so hrefs that give the same
// name share one entry.
std::string CopyKey(const std::string& href) {
  return PercentDecoded(HrefFileName(href));
}

const TCopyEntry* TLocalCopy::Find(const std::string& href) const {
  const auto found = FEntries.find(CopyKey(href));
  return found == FEntries.end() ? nullptr : &found->second;
}

void TLocalCopy::Reset() {
  FMarks = {};
  FEntries.clear();
  FData.clear();
  FListed = false;
  FRefreshedAt = 0;
}

// True only when a state file was read, passed its check and names this url. A file for another
// url gives false and stays in place; a garbled one is set aside.
bool TLocalCopy::Open(const std::string& url) {
  Reset();
  FURL = url;
  const auto text = ReadWholeFile(FFolder + "/" + kStateName);
  if (!text) return false;
  if (ReadState(*text)) return FListed;
  SetAside();
  return false;
}

void TLocalCopy::SetAside() {
  // Kept for whoever wants to look into it; the next commit starts afresh.
  std::rename((FFolder + "/" + kStateName).c_str(), (FFolder + "/" + kSetAsideName).c_str());
  Reset();
}

std::string TLocalCopy::StateText() const {
  std::ostringstream out;
  out << kFormat << "\n";
  out << "url\t" << FieldText(FURL) << "\n";
  out << "token\t" << FieldText(FMarks.SyncToken) << "\n";
  out << "ctag\t" << FieldText(FMarks.CTag) << "\n";
  out << "report\t" << (FMarks.SyncCollection ? "1" : "0") << "\n";
  out << "refreshed\t" << FRefreshedAt << "\n";
  for (const auto& [index, data] : FData)
    out << "data\t" << index << "\t" << data.Size << "\t" << HexNumber(data.Hash) << "\n";
  for (const auto& [key, entry] : FEntries)
    out << "item\t" << static_cast<char>(entry.Kind) << "\t" << entry.Data << "\t" << entry.Offset
        << "\t" << entry.Length << "\t" << FieldText(entry.ETag) << "\t" << FieldText(entry.Href)
        << "\n";
  std::string text = out.str();
  // The last line checks all before it: a cut or garbled file is not read.
  return text + "end\t" + HexNumber(TextHash(text)) + "\n";
}

bool TLocalCopy::ReadState(const std::string& text) try {
  // The last "\nend\t" is taken, so an "end" written inside an earlier field cannot cut the body
  // short.
  const size_t endLine = text.rfind("\nend\t");
  if (endLine == std::string::npos || text.back() != '\n') return false;
  // endLine + 1 keeps the newline that StateText hashed; endLine + 5 skips "\nend\t".
  const std::string body = text.substr(0, endLine + 1);
  if (text.substr(endLine + 5) != HexNumber(TextHash(body)) + "\n") return false;
  std::istringstream lines(body);
  std::string line;
  if (!std::getline(lines, line) || line != kFormat) return false;
  std::string url;
  while (std::getline(lines, line)) {
    const auto f = LineFields(line);
    if (f[0] == "url" && f.size() == 2) {
      url = f[1];
    } else if (f[0] == "token" && f.size() == 2) {
      FMarks.SyncToken = f[1];
    } else if (f[0] == "ctag" && f.size() == 2) {
      FMarks.CTag = f[1];
    } else if (f[0] == "report" && f.size() == 2) {
      FMarks.SyncCollection = f[1] == "1";
    } else if (f[0] == "refreshed" && f.size() == 2) {
      // A number that StrictNumber rejects with an exception lands in the catch below, and the
      // file counts as unreadable.
      FRefreshedAt = static_cast<int64_t>(StrictNumber(f[1]));
    } else if (f[0] == "data" && f.size() == 4) {
      FData[static_cast<uint32_t>(StrictNumber(f[1]))] = {StrictNumber(f[2]),
                                                          StrictNumber(f[3], 16)};
    } else if (f[0] == "item" && f.size() == 7 && IsKind(f[1])) {
      TCopyEntry entry{f[6],
                       f[5],
                       static_cast<TCopyKind>(f[1][0]),
                       static_cast<uint32_t>(StrictNumber(f[2])),
                       StrictNumber(f[3]),
                       StrictNumber(f[4])};
      // StateText writes data lines before item lines, so an item names a data file already read.
      // Its range must lie within that file's recorded size, which keeps ReadAll's substr inside
      // the text.
      const auto data = FData.find(entry.Data);
      if (data == FData.end() || entry.Offset + entry.Length > data->second.Size) return false;
      // With two items of one key, the later line wins.
      FEntries[CopyKey(entry.Href)] = std::move(entry);
    } else {
      return false;
    }
  }
  // A copy of another collection is no copy of this one, and stays where it is.
  if (url != FURL) {
    // Returning true with FListed false makes Open return false without setting the file aside.
    Reset();
    return true;
  }
  FListed = true;
  return true;
} catch (const std::exception&) {
  return false;
}

bool TLocalCopy::ReadAll(std::vector<TCopyResource>& resources) {
  resources.clear();
  std::map<uint32_t, std::string> texts;
  for (const auto& [index, data] : FData) {
    auto text = ReadWholeFile(FFolder + "/" + DataName(index));
    // Any file that is missing, or whose size or hash differs from the state, sets the whole copy
    // aside.
    if (!text || text->size() != data.Size || TextHash(*text) != data.Hash) {
      SetAside();
      resources.clear();
      return false;
    }
    texts[index] = std::move(*text);
  }
  resources.reserve(FEntries.size());
  for (const auto& [key, entry] : FEntries)
    resources.push_back(
        {entry.Href, entry.ETag, entry.Kind, texts[entry.Data].substr(entry.Offset, entry.Length)});
  return true;
}

void TLocalCopy::Commit(const TCopyUpdate& update) {
  // Work is done on copies, so this object keeps its old state until the new state file is
  // written.
  std::map<std::string, TCopyEntry> entries = update.ReplaceAll ? decltype(FEntries){} : FEntries;
  std::map<uint32_t, TDataFile> data = update.ReplaceAll ? decltype(FData){} : FData;
  for (const std::string& href : update.Removed) entries.erase(CopyKey(href));
  // Replaced texts are dropped here so that their old length no longer counts as live below.
  for (const TCopyResource& resource : update.Put) entries.erase(CopyKey(resource.Href));

  uint64_t live = 0, stored = 0;
  for (const auto& [key, entry] : entries) live += entry.Length;
  for (const auto& [index, file] : data) stored += file.Size;
  // Example: three files holding 1000 bytes with 400 still in use give 600 > 400, so they are
  // folded.
  const bool fold = !data.empty() && (data.size() >= kMostDataFiles || stored - live > live);

  // One past the highest index in FData, not in data, which ReplaceAll may have emptied: FData {1,
  // 3} gives 4, so no named file is overwritten.
  const uint32_t index = FData.empty() ? 1 : FData.rbegin()->first + 1;
  std::string blob;
  std::vector<TCopyResource> folded;
  if (fold) {
    // Folding reads the texts in use; a copy that cannot be read starts afresh.
    // Without its marks the next refresh lists the collection in full again.
    if (!ReadAll(folded)) {
      TCopyUpdate fresh = update;
      fresh.ReplaceAll = true;
      fresh.NewMarks = true;
      fresh.Marks = {};
      fresh.Removed.clear();
      return Commit(fresh);
    }
    for (auto& resource : folded)
      if (entries.count(CopyKey(resource.Href))) {
        TCopyEntry& entry = entries[CopyKey(resource.Href)];
        entry.Data = index;
        entry.Offset = blob.size();
        blob += resource.Text;
      }
    // Every surviving text now lives in the new file.
    data.clear();
  }
  for (const TCopyResource& resource : update.Put) {
    entries[CopyKey(resource.Href)] = {resource.Href, resource.ETag, resource.Kind,
                                       index,         blob.size(),   resource.Text.size()};
    blob += resource.Text;
  }
  MakeUserFolder(FFolder);
  // With nothing to write, no data file is made and index goes unused.
  if (fold || !update.Put.empty()) {
    WriteFileAtomically(FFolder, DataName(index), blob, FStep);
    data[index] = {blob.size(), TextHash(blob)};
  }
  // Data files whose texts were all replaced are named no more.
  std::set<uint32_t> used;
  for (const auto& [key, entry] : entries) used.insert(entry.Data);
  std::erase_if(data, [&](const auto& file) { return !used.count(file.first); });

  TLocalCopy next(FFolder);
  next.FURL = FURL;
  next.FMarks = update.NewMarks ? update.Marks : FMarks;
  next.FRefreshedAt = update.Refreshed ? static_cast<int64_t>(std::time(nullptr)) : FRefreshedAt;
  next.FEntries = std::move(entries);
  next.FData = std::move(data);
  // Data files are written before the state file, so a state file on disk never names a data file
  // that is not there yet.
  WriteFileAtomically(FFolder, kStateName, next.StateText(), FStep);
  SyncFolder(FFolder);
  FMarks = std::move(next.FMarks);
  FEntries = std::move(next.FEntries);
  FData = std::move(next.FData);
  FRefreshedAt = next.FRefreshedAt;
  FListed = true;
  // Old data files go only after the new state file is on disk.
  RemoveUnnamedFiles();
}

void TLocalCopy::RemoveUnnamedFiles() const {
  for (const std::string& name : FolderEntries(FFolder)) {
    if (name.rfind(kDataPrefix, 0) != 0) continue;
    const std::string digits = name.substr(std::char_traits<char>::length(kDataPrefix));
    bool named = false;
    try {
      // A suffix that is not a number counts as unnamed, and the file is deleted.
      named = FData.count(static_cast<uint32_t>(StrictNumber(digits))) > 0;
    } catch (const std::exception&) {
    }
    if (!named) unlink((FFolder + "/" + name).c_str());
  }
}

void TLocalCopy::Remove() {
  // This also deletes the state file and any set-aside copy.
  for (const std::string& name : FolderEntries(FFolder)) unlink((FFolder + "/" + name).c_str());
  rmdir(FFolder.c_str());
  Reset();
}

}  // namespace CalDAV
