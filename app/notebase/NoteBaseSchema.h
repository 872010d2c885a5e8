// NoteBaseSchema: the four tables of a note base and how a new base file is
// made. "data" holds one record per note, "config" the base's own state in
// one record, "attach" the attached files and "icons" the custom node
// icons; "data", "attach" and "icons" are ordered by their unique index
// "Primary" on "Idx". The field order, types, sizes and BLOB compression
// below are the stored layout every reader of a base relies on.
#pragma once

#include <string>

namespace kdr {
class TKDRDatabase;
class TKDRTable;
}  // namespace kdr

namespace qbx {

struct TBaseMaintenanceHooks;

// The main window's database component and its four table components, on
// "data", "config", "attach" and "icons". Not owned: the window owns them.
struct TNoteBaseComponents {
  kdr::TKDRDatabase* Database = nullptr;
  kdr::TKDRTable* Data = nullptr;
  kdr::TKDRTable* Config = nullptr;
  kdr::TKDRTable* Attach = nullptr;
  kdr::TKDRTable* Icons = nullptr;
};

// Names the database DatabaseName in session "Default", shared with other
// programs (multi-user, not exclusive, at most 5 connections), silent on an
// unclean file, its temporary data in memory, and puts the four table
// components on it, on "data", "config", "attach" and "icons".
void NameBaseComponents(const TNoteBaseComponents& Base, const std::string& DatabaseName);

// The value of "Version" in "config" of the current layout.
inline constexpr double NoteBaseVersion = 2.5;

// Each of these closes the table component, deletes the table when it
// exists, defines its fields and creates it, then opens it: "data",
// "attach" and "icons" with index "Primary" added and made current,
// "config" with its one record of a new base. The three support tables do
// nothing while the database is not connected or the base is read-only.
void CreateDataTable(kdr::TKDRTable& Data);
void CreateConfigTable(const TNoteBaseComponents& Base, bool ReadOnlyMode);
void CreateAttachTable(const TNoteBaseComponents& Base, bool ReadOnlyMode);
void CreateIconsTable(const TNoteBaseComponents& Base, bool ReadOnlyMode);

// Makes the file the database component names into a new empty note base
// with its four tables open: no password, pages of 4096 bytes, 8 pages per
// extent, one connection. The file must not exist.
void CreateBase(const TNoteBaseComponents& Base);

// The command New's creation of FileName: the base is built under a
// temporary name beside it and renamed over FileName only when it is
// complete, so that a failed creation leaves an existing file as it was.
// Afterwards the database component names FileName and the four tables are
// open on it; on failure the component is closed and the exception passes.
void CreateBaseFile(const TNoteBaseComponents& Base, const std::string& FileName);

// The temporary name CreateBaseFile builds FileName under.
std::string CreationFileName(const std::string& FileName);

// How the opening of a support table ended.
enum class TSupportTableOpening { stOpened, stCreated, stFailed };

// Opens one of "config", "attach" and "icons"; when that fails the table is
// made anew only when the database soundly reports that it does not exist.
// A table that exists but cannot be opened (locked, damaged) is left as it
// is with its records, and stFailed is returned.
TSupportTableOpening OpenSupportTable(const TNoteBaseComponents& Base, kdr::TKDRTable& Table, bool ReadOnlyMode);

// What opening the four tables of a base found, for the window to show:
// "data" not opened (info message 6, with the engine's reason), opened by
// another program too (25), a support table that exists but would not open
// (13; the base is then to be used read-only), and no notes (2).
struct TBaseOpening {
  bool Opened = false;
  std::string Error;
  bool OtherInstance = false;
  bool Damaged = false;
  bool Empty = false;
  // The file could be opened for reading only (info message 10).
  bool ReadOnlyFile = false;
  // A table of an older layout was brought up to date.
  bool Upgraded = false;
};

// Opens "data" (upgrading an older layout unless the base is read-only),
// then the support tables (a missing one made anew, "config" and "attach"
// upgraded likewise), each of
// the three indexed tables on "Primary", adding a missing "Primary" to
// "attach" and "icons" unless the base is read-only.
// An upgrade's repair reports through Hooks.
TBaseOpening OpenBaseTables(const TNoteBaseComponents& Base, bool ReadOnlyMode);
TBaseOpening OpenBaseTables(const TNoteBaseComponents& Base, bool ReadOnlyMode, const TBaseMaintenanceHooks& Hooks);

}  // namespace qbx
