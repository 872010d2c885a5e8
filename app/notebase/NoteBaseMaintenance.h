// NoteBaseMaintenance: the repair and the compaction of the open note base,
// shared by the upgrade of an older layout and the user's commands. Both
// rewrite the whole file through the database component, which builds a
// copy and puts it in the file's place only once it is complete, and open
// the base's tables again afterwards. What the window does around them
// (disabling itself, the progress window, saving the current note, clearing
// and loading the tree) is the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/notebase/NoteBaseSchema.h"

namespace qbx {

// What the maintenance asks of the window; each may be unset.
struct TBaseMaintenanceHooks {
  // Info message N: 18 when a repair found and fixed errors.
  std::function<void(int N)> ShowInfoMsg;
  // The log of a rebuild with new file settings that failed, shown in an
  // error box with an OK button.
  std::function<void(const std::string& Log)> ShowError;
  // A repair ran: the start-up switch /repair is no longer pending.
  std::function<void()> RepairRan;
  // The progress window with language text TextId at 0 (shown when it is
  // not), and closed again once the operation ended or failed.
  std::function<void(int32_t TextId)> ShowProgress;
  std::function<void()> CloseProgress;
};

// The logs of a repair's two rewrites: the rebuild with the base's file
// settings, and the engine's repair.
struct TRepairLogs {
  std::string Settings;
  std::string Repair;
  bool SettingsFailed = false;
};

// RepairBase: the progress window shown with "...repairing database..."
// and closed before the database connects again. The base's database disconnected (its tables closed), its
// file rebuilt with its own password, cipher and connection limit but pages
// of 4096 bytes in extents of 8, past any errors, then repaired by the
// engine; whatever those two did the switch /repair is cleared and the
// database connected again. A rebuild that fails shows its log and the
// repair goes on. Then the attachment bookkeeping, when the base has
// "attach": every note's "Att" says whether an attachment has its "Tag" as
// "Owner", and attachments whose "Owner" no note has are deleted; "data" and
// "attach" are closed afterwards. A base whose "data" does not hold "Tag"
// and "Att" yet (a layout before attachments, on its way to the current one)
// has no bookkeeping to bring in line and keeps its attachments. Info
// message 18 when a log is not empty, also when the bookkeeping raises. The
// tree is neither cleared nor loaded: the caller does that when it reopens.
// Raises when the engine's repair raised (after connecting again), when the
// database cannot be connected again, or when the bookkeeping fails.
TRepairLogs RepairBase(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks);

// CompactBase: the progress window shown with "...compacting database...",
// the buffers flushed, the database closed and its file compacted in
// place, then connected again. Whether or not that worked, "data" is opened
// again on the record it was on, and "config", "attach" and "icons" when
// the base has them, and the progress window is closed; then a failure of
// the compaction (or else of the reopening) passes on.
void CompactBase(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks = {});

}  // namespace qbx
