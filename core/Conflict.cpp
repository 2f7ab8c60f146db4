/*
 * Chooses the text to store after a conflict: a merge of the edit base, the edit and the server's
 * version, or one whole side when merging cannot be done.
 */
#include "Conflict.h"

#include "Item.h"
#include "ItemKind.h"
#include "Merge.h"

namespace CalDAV {

std::string ConflictResolution(const TCDItem& item, TConflictSide side) {
  const std::string edit = item.GetText();
  // An empty base or stored version leaves nothing to merge against.
  if (item.FEditBase.Count() == 0 || item.FStoredLines.Count() == 0)
    return side == TConflictSide::Mine ? edit : item.StoredText();
  const TMergeResult merge =
      MergeItemTexts(item.FEditBase.Text(), edit, item.StoredText(), ComponentOf(item),
                     side == TConflictSide::Mine ? TOverlapSide::Mine : TOverlapSide::Theirs);
  if (merge.Merged) return merge.Text;
  // Texts that cannot be compared line by line go whole.
  return side == TConflictSide::Mine ? edit : item.StoredText();
}

}  // namespace CalDAV
