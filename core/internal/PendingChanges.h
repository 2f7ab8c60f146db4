// Changes made while the server could not be reached, kept in the local copy's
// folder until a Sync sends them: one file per changed resource, each written
// whole (temporary file, fsync, rename) before the change counts as kept, so
// that a program killed at any moment keeps a change whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FolderFiles.h"
#include "LocalCopy.h"

namespace CalDAV {

// One resource's change, with the version it started from.
struct TPendingChange {
  uint64_t Order = 0;  // changes are sent in the order they were first made
  // The resource: its CopyKey for one on the server, "new:" and the UID for
  // an item never stored.
  std::string Key;
  std::string Href, BaseETag;  // empty for an item never stored
  TCopyKind Kind = TCopyKind::Event;
  bool Deleted = false;
  // The server's version the change started from (empty for a new item), and
  // the item as the user left it (empty for a deletion).
  std::string BaseText, Text;
  // Why the server did not take it; a change with a problem waits for the user.
  std::string Problem;
  // A store whose answer never came: the DTSTAMP it carried, so that finding
  // that very copy on the server counts as stored.
  std::string UnconfirmedStamp;
};

class TPendingChanges {
 public:
  // `folder` is the copy's folder; the changes lie in a folder inside it.
  explicit TPendingChanges(const std::string& folder);

  // Every readable change, in the order they were made. A file that cannot
  // be read is set aside and reported in `unreadable`.
  std::vector<TPendingChange> ReadAll(std::vector<std::string>* unreadable = nullptr) const;
  // Keeps `change` in place of any earlier one of its resource; throws
  // ECalDAVError when it cannot, and the earlier one stays.
  void Keep(const TPendingChange& change);
  // The change of that resource was sent or given up.
  void Remove(const std::string& key);
  // Removes every change and the folder.
  void RemoveAll();

  // The next Order number: one above every change kept.
  uint64_t NextOrder() const;

  // For tests: runs between the steps of every write.
  void SetWriteStep(TWriteStep step) { FStep = std::move(step); }

 private:
  std::string FFolder;
  TWriteStep FStep;
};

// The key of the resource an item is or will be.
std::string PendingKey(const std::string& href, const std::string& uid);

}  // namespace CalDAV
