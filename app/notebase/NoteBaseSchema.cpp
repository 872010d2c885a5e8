// NoteBaseSchema: the definitions of the note base's tables, the creation
// of a new base and the opening of its support tables.
#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteBaseMaintenance.h"
#include "app/notebase/NoteBaseUpgrade.h"

#include <filesystem>
#include <system_error>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "platform/DateTime.h"

namespace qbx {

namespace {

using kdr::TKDRAdvFieldDefs;

// Used for each index on "Idx", both when a table is made and when OpenBaseTables adds a missing
// one, so no two records of such a table share an Idx.
constexpr plat::TIndexOptions PrimaryOptions = plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique;

void DefineDataFields(TKDRAdvFieldDefs& f) {
  f.Add("Idx", kdr::aftInteger);
  f.Add("Level", kdr::aftInteger);
  f.Add("Pic", kdr::aftInteger);
  f.Add("Name", kdr::aftWideString, 200);
  f.Add("Exp", kdr::aftBoolean);
  f.Add("Type", kdr::aftByte);
  f.Add("Time", kdr::aftDateTime);
  // This is the level ReadBaseProperties reports for a new base, and the field ChangeCompression
  // restructures when another level is wanted.
  f.Add("Data", kdr::aftBlob, 0, false, kdr::caBZIP, 7);
  f.Add("CP", kdr::aftInteger);
  f.Add("SP", kdr::aftInteger);
  f.Add("FName", kdr::aftString, 50);
  f.Add("FSize", kdr::aftInteger);
  f.Add("FStyle", kdr::aftByte);
  f.Add("FColor", kdr::aftInteger);
  f.Add("BColor", kdr::aftInteger);
  f.Add("Tag", kdr::aftInteger);
  f.Add("Att", kdr::aftBoolean);
  f.Add("Pwd", kdr::aftBoolean);
}

// The table holds a single record, appended by CreateConfigTable, and so needs no "Idx" and no
// index.
void DefineConfigFields(TKDRAdvFieldDefs& f) {
  f.Add("RecNo", kdr::aftInteger);
  f.Add("Splitter", kdr::aftInteger);
  f.Add("Modified", kdr::aftDateTime);
  f.Add("ReadOnly", kdr::aftBoolean);
  f.Add("Version", kdr::aftDouble);
  f.Add("CryptData", kdr::aftString, 255);
}

void DefineAttachFields(TKDRAdvFieldDefs& f) {
  f.Add("Idx", kdr::aftInteger);
  f.Add("Owner", kdr::aftInteger);
  f.Add("FName", kdr::aftWideString, 250);
  // A large integer, as aftInteger would end at the 32-bit range.
  f.Add("Size", kdr::aftLargeint);
  f.Add("Attrib", kdr::aftString, 4);
  f.Add("Date", kdr::aftDateTime);
  f.Add("DateAdd", kdr::aftDateTime);
  f.Add("Note", kdr::aftWideString, 250);
  f.Add("Data", kdr::aftBlob, 0, false, kdr::caBZIP, 9);
}

void DefineIconsFields(TKDRAdvFieldDefs& f) {
  f.Add("Idx", kdr::aftInteger);
  f.Add("Img", kdr::aftBlob, 0, false, kdr::caBZIP, 9);
}

// Closes Table, drops the table when the database has it, and creates it
// from the fields Define adds, without index.
template <typename TDefine>
void RemakeTable(kdr::TKDRTable& Table, TDefine Define) {
  // The table is closed before it is dropped. Its old contents are lost, so callers must be sure
  // that nothing in it is still wanted.
  Table.Close();
  if (Table.GetExists()) Table.DeleteTable();
  // The component may still hold the definitions of a table it had open before; without clearing
  // them, Define would add its fields to the old ones.
  Table.GetFieldDefs().Clear();
  Table.GetIndexDefs().Clear();
  Table.GetAdvFieldDefs().Clear();
  Table.GetAdvIndexDefs().Clear();
  Define(Table.GetAdvFieldDefs());
  Table.CreateTable();
}

// Adds "Primary" on "Idx", opens the table and makes that its index.
void OpenOnPrimary(kdr::TKDRTable& Table) {
  Table.AddIndex("Primary", "Idx", PrimaryOptions);
  Table.Open();
  Table.SetIndexName("Primary");
}

// The creators that ask this return silently when it says no. A caller learns the outcome from the
// table's active state, as OpenSupportTable does.
bool MayCreate(const TNoteBaseComponents& Base, bool ReadOnlyMode) {
  return Base.Database != nullptr && Base.Database->GetConnected() && !ReadOnlyMode;
}

// The four tables closed, then the database component.
void CloseAll(const TNoteBaseComponents& Base) noexcept {
  // Each table has its own try, so one that fails to close does not keep the others or the
  // database open. CreateBaseFile relies on this while it handles another exception.
  for (kdr::TKDRTable* t : {Base.Data, Base.Config, Base.Attach, Base.Icons}) {
    try {
      t->Close();
    } catch (const std::exception&) {
    }
  }
  try {
    Base.Database->Close();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Unlike the other three creators, this one does not ask MayCreate; the caller has to see that the
// database can be written.
void CreateDataTable(kdr::TKDRTable& Data) {
  RemakeTable(Data, DefineDataFields);
  OpenOnPrimary(Data);
}

void CreateConfigTable(const TNoteBaseComponents& Base, bool ReadOnlyMode) {
  if (!MayCreate(Base, ReadOnlyMode)) return;
  kdr::TKDRTable& config = *Base.Config;
  RemakeTable(config, DefineConfigFields);
  // Opened before the append, since the defaults below are written as the table's one record.
  config.Open();
  config.Append();
  config.FieldByName("RecNo")->SetAsInteger(0);
  config.FieldByName("Splitter")->SetAsInteger(0);
  config.FieldByName("Modified")->SetAsDateTime(plat::Now());
  config.FieldByName("ReadOnly")->SetAsBoolean(false);
  config.FieldByName("Version")->SetAsFloat(NoteBaseVersion);
  config.FieldByName("CryptData")->SetAsString("");
  config.Post();
}

void CreateAttachTable(const TNoteBaseComponents& Base, bool ReadOnlyMode) {
  if (!MayCreate(Base, ReadOnlyMode)) return;
  RemakeTable(*Base.Attach, DefineAttachFields);
  OpenOnPrimary(*Base.Attach);
}

void CreateIconsTable(const TNoteBaseComponents& Base, bool ReadOnlyMode) {
  if (!MayCreate(Base, ReadOnlyMode)) return;
  RemakeTable(*Base.Icons, DefineIconsFields);
  OpenOnPrimary(*Base.Icons);
}

void CreateBase(const TNoteBaseComponents& Base) {
  kdr::TKDRDatabase& db = *Base.Database;
  // The settings that follow describe the file CreateDatabase is about to write, so the previous
  // file is let go first.
  db.Close();
  db.SetPassword("");
  db.SetPageSize(4096);
  db.SetPageCountInExtent(8);
  // Replaces the limit of 5 that NameBaseComponents gives the component; a new base is for one
  // connection until ChangeConnections rebuilds it.
  db.SetMaxConnections(1);
  db.CreateDatabase();
  // Opening "data" leaves the database connected, as MayCreate demands for the three tables after
  // it.
  CreateDataTable(*Base.Data);
  CreateConfigTable(Base, false);
  CreateAttachTable(Base, false);
  CreateIconsTable(Base, false);
}

// The name stays in the target's folder, so the later rename does not cross file systems:
// "three.vqx" is built as "three.vqx.creating".
std::string CreationFileName(const std::string& FileName) { return FileName + ".creating"; }

// Builds the whole base under the creation name and gives it its real name only when it is
// complete. A failure before the rename leaves an existing FileName as it was; on success the four
// tables are open on the new file.
void CreateBaseFile(const TNoteBaseComponents& Base, const std::string& FileName) {
  const std::string building = CreationFileName(FileName);
  std::error_code ignored;
  CloseAll(Base);
  // Clears what an interrupted creation may have left; usually there is nothing, so the error is
  // ignored.
  std::filesystem::remove(building, ignored);
  try {
    Base.Database->SetDatabaseFileName(building);
    CreateBase(Base);
    // The file has to be fully written and no longer in use before it is renamed.
    CloseAll(Base);
    // Replaces an existing file in one step.
    std::filesystem::rename(building, FileName);
    Base.Database->SetDatabaseFileName(FileName);
    Base.Data->Open();
    Base.Data->SetIndexName("Primary");
    Base.Config->Open();
    for (kdr::TKDRTable* t : {Base.Attach, Base.Icons}) {
      t->Open();
      t->SetIndexName("Primary");
    }
  } catch (...) {
    // Closed first, so that the unfinished file can be removed. The component is then set to
    // FileName, not to the file it had before the call, and the failure passes on.
    CloseAll(Base);
    std::filesystem::remove(building, ignored);
    Base.Database->SetDatabaseFileName(FileName);
    throw;
  }
}

// Tells a table that is missing, which is created empty, from one that is there but does not open,
// which is left alone and reported as stFailed.
TSupportTableOpening OpenSupportTable(const TNoteBaseComponents& Base, kdr::TKDRTable& Table, bool ReadOnlyMode) {
  try {
    Table.Open();
    return TSupportTableOpening::stOpened;
  } catch (const std::exception&) {
  }
  // The database's own answer, which fails rather than says no when it
  // cannot tell.
  bool exists = true;
  try {
    exists = Base.Database->GetConnected() && Base.Database->TableExists(Table.GetTableName());
  } catch (const std::exception&) {
    // Doubt counts as "exists": creating goes through RemakeTable, which would drop a damaged
    // table together with its records.
    exists = true;
  }
  // Without a connection exists is false as well, so the connection is asked for again here before
  // anything is created.
  if (exists || !Base.Database->GetConnected()) return TSupportTableOpening::stFailed;
  if (&Table == Base.Config)
    CreateConfigTable(Base, ReadOnlyMode);
  else if (&Table == Base.Attach)
    CreateAttachTable(Base, ReadOnlyMode);
  else if (&Table == Base.Icons)
    CreateIconsTable(Base, ReadOnlyMode);
  else
    return TSupportTableOpening::stFailed;
  // In read-only mode the creators return without doing anything, so a missing table stays closed
  // and counts as failed.
  return Table.GetActive() ? TSupportTableOpening::stCreated : TSupportTableOpening::stFailed;
}

void NameBaseComponents(const TNoteBaseComponents& Base, const std::string& DatabaseName) {
  // Shared with other programs, silent, temporary data in memory.
  Base.Database->SetDatabaseName(DatabaseName);
  Base.Database->SetSessionName("Default");
  Base.Database->SetExclusive(false);
  Base.Database->SetMaxConnections(5);
  Base.Database->SetMultiUser(true);
  Base.Database->SetSilentMode(true);
  Base.Database->SetDisableTempFiles(true);
  // Names and tables are paired by position, so both arrays have to keep the same order.
  const char* names[] = {"data", "config", "attach", "icons"};
  kdr::TKDRTable* tables[] = {Base.Data, Base.Config, Base.Attach, Base.Icons};
  for (int i = 0; i < 4; ++i) {
    tables[i]->SetDatabaseName(DatabaseName);
    tables[i]->SetTableName(names[i]);
  }
}

TBaseOpening OpenBaseTables(const TNoteBaseComponents& Base, bool ReadOnlyMode) {
  return OpenBaseTables(Base, ReadOnlyMode, TBaseMaintenanceHooks{});
}

TBaseOpening OpenBaseTables(const TNoteBaseComponents& Base, bool ReadOnlyMode, const TBaseMaintenanceHooks& Hooks) {
  TBaseOpening opening;
  try {
    // Only "data" is essential. If it cannot be opened the base is not opened and Error holds the
    // reason; trouble with the other tables merely sets Damaged.
    Base.Data->Open();
  } catch (const std::exception& e) {
    opening.Error = e.what();
    return opening;
  }
  if (!Base.Data->GetActive()) return opening;
  opening.Opened = true;
  // The program's own connection is one of those counted, so 2 means that somebody else has the
  // file open.
  opening.OtherInstance = Base.Database->GetDBFileConnectionsCount() >= 2;
  // A file that can only be read (write-protected) connects read-only:
  // nothing is made or added in it.
  opening.ReadOnlyFile = Base.Database->GetReadOnly();
  // From here on a write-protected file and a requested read-only mode are treated alike, so no
  // later step tries to write.
  ReadOnlyMode = ReadOnlyMode || opening.ReadOnlyFile;
  // Older layouts are brought up to date; a read-only base opens as it is.
  if (!ReadOnlyMode) opening.Upgraded = UpgradeDataTableLayout(Base, Hooks);
  // The loop goes on after a failure, so one damaged table does not keep the others closed.
  for (kdr::TKDRTable* t : {Base.Config, Base.Attach, Base.Icons})
    if (OpenSupportTable(Base, *t, ReadOnlyMode) == TSupportTableOpening::stFailed) opening.Damaged = true;
  if (!ReadOnlyMode) {
    try {
      if (UpgradeConfigTable(Base)) opening.Upgraded = true;
    } catch (const std::exception&) {
      // Reported as damage; the table keeps what it holds.
      opening.Damaged = true;
    }
    UpgradeAttachTable(Base);
  }
  Base.Data->SetIndexName("Primary");
  for (kdr::TKDRTable* t : {Base.Attach, Base.Icons}) {
    // A table that could not be opened has already been reported as damage.
    if (!t->GetActive()) continue;
    // The definitions are refreshed from the table first, so that the search below sees the
    // indexes it really has.
    t->GetIndexDefs().Update();
    if (t->GetAdvIndexDefs().Find("Primary") == nullptr) {
      // The index cannot be added here, so the table keeps its present order and SetIndexName is
      // not called with a name it lacks.
      if (ReadOnlyMode) continue;
      t->AddIndex("Primary", "Idx", PrimaryOptions);
    }
    t->SetIndexName("Primary");
  }
  // Counted last, after the upgrades; only notes matter, so a base with attachments or icons but
  // no notes is still Empty.
  opening.Empty = Base.Data->GetRecordCount() == 0;
  return opening;
}

}  // namespace qbx
