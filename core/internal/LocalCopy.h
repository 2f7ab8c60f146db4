// The local copy of one calendar collection in a folder of its own: each
// resource's text exactly as the server sent it, and a state file with the
// collection's sync-token and CTag and every resource's href, entity tag and
// kind. The texts lie in data files ("data-N") that are only ever written
// whole and never changed; the state file names where each text lies, so that
// replacing the state file (atomically) is the one step that changes the copy.
// A program killed at any moment leaves the old copy or the new one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FolderFiles.h"

namespace CalDAV {

// What a resource holds, as its list needs to know: the lists take events and
// tasks; any other resource is kept so that it is not downloaded again.
enum class TCopyKind : char { Event = 'E', Task = 'T', Other = '-' };

// One resource as the copy knows it.
struct TCopyEntry {
  std::string Href, ETag;
  TCopyKind Kind = TCopyKind::Other;
  uint32_t Data = 0;  // the data file that holds the text
  uint64_t Offset = 0, Length = 0;
};

// A resource with its text, going into the copy or read from it.
struct TCopyResource {
  std::string Href, ETag;
  TCopyKind Kind = TCopyKind::Other;
  std::string Text;
};

// What the collection said of itself at the last refresh.
struct TCopyMarks {
  std::string SyncToken, CTag;
  bool SyncCollection = false;  // its supported-report-set holds sync-collection
};

// One change of the copy, made whole or not at all.
struct TCopyUpdate {
  bool ReplaceAll = false;  // a full listing: resources not in Put leave
  TCopyMarks Marks;
  bool NewMarks = false;  // Marks replace the copy's
  std::vector<TCopyResource> Put;
  std::vector<std::string> Removed;  // hrefs
  bool Refreshed = false;            // the server was asked: the copy's age starts again
};

// The key of a resource: the last segment of its href, percent-decoded. A load
// names resources by path, a store by the whole URL.
std::string CopyKey(const std::string& href);

class TLocalCopy {
 public:
  explicit TLocalCopy(std::string folder) : FFolder(std::move(folder)) {}

  // Reads the state file: false when the folder holds no copy of `url`, or
  // one that cannot be read (then it is set aside, and the copy is empty).
  bool Open(const std::string& url);
  // Every resource with its text; false (and the copy set aside) when a data
  // file is missing or garbled.
  bool ReadAll(std::vector<TCopyResource>& resources);
  // ReadAll in two steps, so that the check can run beside other work: the
  // texts, from data files of the sizes the state names, then (on any thread,
  // while the copy does not change) the check of those files' contents. When
  // the check fails the caller sets the copy aside.
  bool ReadUnchecked(std::vector<TCopyResource>& resources, std::vector<std::string>& files);
  bool Check(const std::vector<std::string>& files) const;
  // Keeps the state file for whoever wants to look into it; the copy is empty.
  void SetAside();
  // Writes the change; throws ECalDAVError when it cannot, and the copy on
  // disk and in memory stays as it was.
  void Commit(const TCopyUpdate& update);
  // Deletes the copy's files and its folder.
  void Remove();

  const std::string& URL() const { return FURL; }
  const TCopyMarks& Marks() const { return FMarks; }
  const std::map<std::string, TCopyEntry>& Entries() const { return FEntries; }
  const TCopyEntry* Find(const std::string& href) const;
  // The copy holds something (a listing was written).
  bool Listed() const { return FListed; }
  // When the server was last asked, in seconds since 1970; 0 for never.
  int64_t RefreshedAt() const { return FRefreshedAt; }

  // For tests: runs between the steps of every write.
  void SetWriteStep(TWriteStep step) { FStep = std::move(step); }

 private:
  struct TDataFile {
    uint64_t Size = 0, Hash = 0;
  };
  void Reset();
  std::string StateText() const;
  bool ReadState(const std::string& text);
  // Old data files no state names any more.
  void RemoveUnnamedFiles() const;

  std::string FFolder, FURL;
  TCopyMarks FMarks;
  std::map<std::string, TCopyEntry> FEntries;  // by CopyKey
  std::map<uint32_t, TDataFile> FData;
  bool FListed = false;
  int64_t FRefreshedAt = 0;
  TWriteStep FStep;
};

}  // namespace CalDAV
