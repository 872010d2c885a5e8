// NoteBaseLife: the rules of the note base's life cycle that do not need the
// window: the file name New creates, the recent list, the caption of the
// tree's top item, and what a failed database operation reports.
#pragma once

#include <string>
#include <vector>

namespace qbx {

// The recent list holds at most this many names, the most recent first.
inline constexpr size_t RecentFileCount = 10;

// The name New creates for the chosen Name: ".vqx" appended unless the
// name already ends in exactly ".vqx" ("notes.VQX" becomes "notes.VQX.vqx").
std::string NewBaseFileName(const std::string& Name);

// Puts FileName first in Recent, dropping the eleventh. Nothing happens
// while DontStoreRecent is on, for an empty name, or when the name already
// stands in the list (compared exactly): the entry keeps its place.
void AddRecentFile(std::vector<std::string>& Recent, const std::string& FileName, bool DontStoreRecent);

// The entries the Recent submenu shows: from the first, up to the first
// empty one, at most ten.
std::vector<std::string> RecentMenuEntries(const std::vector<std::string>& Recent);

// The caption of the tree's top item: "Quillbox" without a file name,
// otherwise the file name without its folder and without the part from the
// last "." on ("a.b.vqx" gives "a.b", "base" stays "base").
std::string TopItemCaption(const std::string& FileName);

// The info message a failed database operation on the base FileName shows:
// 13 (damaged) while the file still exists, 14 (gone, the base is closed)
// otherwise.
enum class TBaseLoss { blDamaged = 13, blGone = 14 };
TBaseLoss CheckDatabaseLost(const std::string& FileName);

}  // namespace qbx
