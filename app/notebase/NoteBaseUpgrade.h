// NoteBaseUpgrade: bases of older layouts brought to the current one when
// they open writable. Which step runs is chosen by the fields a table lacks:
// "data" with a single-byte or short "Name" gets a wide "Name" of 200
// characters (and "Type" when missing), "data" without "Tag", "BColor",
// "Att", "Pwd" or "Time" gets them in that historical order, "config"
// without "Version" gets the fields of the current state record, and
// "attach" without "Note" gets it. Before the first step the base file is
// copied beside itself, so that the notes survive an upgrade that stops
// halfway; note bodies are never rewritten.
#pragma once

#include <string>

#include "app/notebase/NoteBaseSchema.h"

namespace qbx {

struct TBaseMaintenanceHooks;

// The copy of FileName made before its first upgrade.
std::string UpgradeCopyFileName(const std::string& FileName);

// Table1AfterOpen's upgrades of the open "data" (Base.Data). Nothing happens
// on a read-only base. The upgrade of the later fields repairs the base
// first (RepairBase, with Hooks; the other tables are closed then) and ends
// with a compaction of the whole base, after which "data" is open on
// "Primary" with the support tables the base has. True when an upgrade ran.
// Raises when the repair or a restructure fails, "data" then closed and the
// file left as the engine left it.
bool UpgradeDataTableLayout(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks);

// Table2AfterOpen: "config" without "Version" gets "Modified", "ReadOnly"
// and "Splitter" (when "Splitter" is missing too), "Version" and
// "CryptData", and its record the values of a new base. True when it ran.
bool UpgradeConfigTable(const TNoteBaseComponents& Base);

// Table3AfterOpen: "attach" without "Note" gets it; a failure is swallowed
// and the base opens without that field.
void UpgradeAttachTable(const TNoteBaseComponents& Base);

}  // namespace qbx
