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

// The copy of FileName made before its first upgrade.
std::string UpgradeCopyFileName(const std::string& FileName);

// Table1AfterOpen's upgrades of the open "data" (Base.Data). Nothing happens
// on a read-only base. True when an upgrade ran; the table is then open
// again on "Primary". Raises when a restructure fails, the table then
// closed and left as the engine left it.
bool UpgradeDataTableLayout(const TNoteBaseComponents& Base);

// Table2AfterOpen: "config" without "Version" gets "Modified", "ReadOnly"
// and "Splitter" (when "Splitter" is missing too), "Version" and
// "CryptData", and its record the values of a new base. True when it ran.
bool UpgradeConfigTable(const TNoteBaseComponents& Base);

// Table3AfterOpen: "attach" without "Note" gets it; a failure is swallowed
// and the base opens without that field.
void UpgradeAttachTable(const TNoteBaseComponents& Base);

}  // namespace qbx
