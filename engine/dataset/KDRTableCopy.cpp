// TKDRTable: whole-table copies. ImportTable makes this table from another
// dataset's structure and fills it, ExportTable gives another dataset this
// table's structure and fills it, CopyTable copies this table into its own,
// the in-memory or another database. The records move through the record
// copier of the dataset base; these routines make the receiving table and
// leave the tables as they found them.
#include <exception>
#include <memory>
#include <string>

#include "engine/dataset/KDRDataSetCursorHelpers.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Both texts are widened from UTF-8 before the compare, so the case folding works on whole
// characters and not on single bytes. "DATA" and "data" count as equal.
bool SameTextNoCase(const std::string& A, const std::string& B) {
  return plat::CompareWideText(plat::Utf8ToWide(A), plat::Utf8ToWide(B), true) == 0;
}

// Where an open table was, so that it can go back there: its bookmark while
// open, else nothing.
class TTablePlace {
public:
  // The bookmark is taken at construction, so this object must be made before the table is closed.
  // FWasOpen is copied then too, since the copy routines close and reopen the table afterwards.
  explicit TTablePlace(TKDRTable& Table) : FTable(Table), FWasOpen(Table.GetActive()) {
    if (FWasOpen) FBookmark = Table.GetBookmark();
  }
  bool GetWasOpen() const { return FWasOpen; }
  // Back on the remembered record when the table was open, else closed.
  void Restore() {
    // The copy routines open the table even if the caller had it closed, so going back can mean
    // closing it.
    if (!FWasOpen) {
      FTable.Close();
      return;
    }
    if (!FTable.GetActive()) FTable.Open();
    // The bookmark is checked first because the table may have been closed and opened since it was
    // taken. An unusable one leaves the table open on whatever record it is on.
    if (!FBookmark.empty() && FTable.BookmarkValid(FBookmark)) FTable.GotoBookmark(FBookmark);
  }

private:
  TKDRTable& FTable;
  bool FWasOpen;
  plat::TBookmark FBookmark;
};

}  // namespace

// ---------------------------------------------------------------- ImportTable

bool TKDRTable::ImportTable(plat::TDataSet& SourceTable) {
  std::string log;
  return ImportTable(SourceTable, log, nullptr);
}

// Returns true only if Log has the same text at the end as at entry, so text the caller already
// had in it does not count as a failure. A skipped index adds text and makes the result false
// although the table is made and filled. This table must be closed on entry and is closed again at
// the end.
bool TKDRTable::ImportTable(plat::TDataSet& SourceTable, std::string& Log, const plat::TIndexDefs* aIndexDefs) {
  SetFiltered(false);
  const std::string logAtEntry = Log;
  CheckInactive();
  // All four lists are emptied because only one pair is filled below. Definitions left from
  // earlier use would otherwise end up in the new table.
  GetIndexDefs().Clear();
  GetAdvIndexDefs().Clear();
  GetFieldDefs().Clear();
  GetAdvFieldDefs().Clear();
  // A dataset of this engine hands over its own field and index definitions, and aIndexDefs is not
  // looked at. Any other dataset gives only its general field definitions, so its indexes have to
  // come from the caller.
  if (auto* source = dynamic_cast<TKDRDataSet*>(&SourceTable)) {
    GetAdvFieldDefs().Assign(source->GetAdvFieldDefs());
    GetAdvIndexDefs().Assign(source->GetAdvIndexDefs(), true);
  } else {
    GetFieldDefs().Assign(SourceTable.GetFieldDefs());
    if (aIndexDefs != nullptr) {
      for (int32_t i = 0; i < aIndexDefs->GetCount(); ++i) {
        const plat::TIndexDef& entry = aIndexDefs->GetItem(i);
        if (entry.Fields.empty()) {
          Log += plat::Format("Cannot import index '%s'. Index type is not supported, index skipped", {entry.Name});
          continue;
        }
        GetIndexDefs().AddIndexDef().Assign(entry);
      }
    }
    for (int32_t i = 0; i < GetIndexDefs().GetCount(); ++i) {
      // Only the first entry without a name is named, then the loop ends, so the fixed name is
      // given at most once. With entries "" on Id and "ByTitle" on Title the table gets
      // idxPrimaryKey and ByTitle.
      if (!GetIndexDefs()[i].Name.empty()) continue;
      GetIndexDefs()[i].Name = "idxPrimaryKey";
      break;
    }
  }
  try {
    CreateTable();
  } catch (const std::exception& E) {
    Log += plat::Format("Error importing table. Cannot create table due to error: %s\r\n", {std::string(E.what())});
    return false;
  }

  Open();
  // Declared before the lock, so it is destroyed after it: the After event runs first, then the
  // lock is released, then the table closes. An error in Close is handled here because an
  // exception leaving a destructor during unwinding would end the program.
  struct TCloseAtEnd {
    TKDRTable& T;
    ~TCloseAtEnd() {
      try {
        T.Close();
      } catch (const std::exception& E) {
        KDRHandleException(E, &T);
      }
    }
  } closeAtEnd{*this};
  TKDRCursor& cursor = Cursor(10259);
  {
    TKDRTableDataLock lock(cursor);
    struct TAfter {
      TKDRTable& T;
      ~TAfter() { T.InternalAfterImport(&T); }
    } after{*this};
    InternalBeforeImport(this);
    // The copier writes into a log of its own, so that its text can be put behind one "Cannot copy
    // data" heading and an empty log can stand for a full copy.
    std::string copyLog;
    bool cont = true;
    CopyRecords(SourceTable, *this, copyLog, cont, true, false,
                [this](plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
                  InternalOnImportProgress(Sender, PercentDone, Continue);
                },
                0, 100);
    if (!copyLog.empty())
      Log += plat::Format("Error importing table. Cannot copy data due to error: %s\r\n", {copyLog});
  }
  return Log == logAtEntry;
}

// ---------------------------------------------------------------- ExportTable

bool TKDRTable::ExportTable(plat::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer) {
  std::string log;
  return ExportTable(DestinationTable, CreateTablePointer, log);
}

// The result follows the same rule as in ImportTable: true only if Log did not change. Only field
// definitions are handed to the destination, no indexes. The destination is still open after a
// successful export, and closing it is up to the caller.
bool TKDRTable::ExportTable(plat::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer,
                            std::string& Log) {
  const std::string logAtEntry = Log;
  TTablePlace place(*this);
  DestinationTable.Close();
  Close();
  Open();
  if (auto* dest = dynamic_cast<TKDRDataSet*>(&DestinationTable)) dest->GetAdvFieldDefs().Assign(GetAdvFieldDefs());
  else DestinationTable.GetFieldDefs().Assign(GetFieldDefs());
  // The two early failures leave this table open.
  try {
    // An empty function skips this step, in which case the destination has to exist already for
    // the Open below to succeed.
    if (CreateTablePointer) CreateTablePointer();
  } catch (const std::exception& E) {
    Log += plat::Format("Error exporting table. Cannot create table due to error: %s\r\n", {std::string(E.what())});
    return false;
  }
  try {
    DestinationTable.Open();
    plat::TFieldDefs& defs = DestinationTable.GetFieldDefs();
    // Required is cleared in the definitions and in the field objects, so that source records with
    // empty values are not refused when they are posted.
    for (int32_t i = 0; i < defs.GetCount(); ++i) defs[i].Required = false;
    for (int32_t i = 0; i < DestinationTable.GetFieldCount(); ++i) DestinationTable.GetFields()[i]->SetRequired(false);
  } catch (const std::exception& E) {
    Log += plat::Format("Error exporting table. Cannot open destination table due to error: %s\r\n",
                        {std::string(E.what())});
    return false;
  }
  {
    TKDRTableDataLock lock(Cursor(10262));
    struct TAfter {
      TKDRTable& T;
      ~TAfter() { T.InternalAfterExport(&T); }
    } after{*this};
    InternalBeforeExport(this);
    std::string copyLog;
    bool cont = true;
    CopyRecords(*this, DestinationTable, copyLog, cont, true, false,
                [this](plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
                  InternalOnExportProgress(Sender, PercentDone, Continue);
                },
                0, 100);
    if (!copyLog.empty())
      Log += plat::Format("Error exporting table. Cannot copy data due to error: %s\r\n", {copyLog});
  }
  // Runs after the block above has ended, so the data lock is released before the table is moved
  // or closed.
  place.Restore();
  return Log == logAtEntry;
}

// ---------------------------------------------------------------- CopyTable

bool TKDRTable::CopyTable(const std::string& NewTableName, const std::string& DestDatabaseFileName,
                          const std::string& DestDatabasePassword) {
  std::string log;
  bool cont = true;
  return CopyTable(NewTableName, log, cont, DestDatabaseFileName, DestDatabasePassword, false, false, true, 0, 100);
}

// With IgnoreErrors, a database that will not open, a copy onto itself, an existing table and a
// failed create each add text to Log and return false; without it they raise. A missing field
// object raises in both cases. True means the copy loop was run, not that every record arrived: a
// stop by the user also ends in true, with Continue false.
bool TKDRTable::CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                          const std::string& DestDatabaseFileName, const std::string& DestDatabasePassword,
                          bool IgnoreErrors, bool OverwriteExistingTable, bool CopyIndexes, int32_t MinProgress,
                          int32_t MaxProgress) {
  TTablePlace place(*this);
  Close();
  Open();
  // The database component made for another file; freed (and so closed) last.
  std::unique_ptr<TKDRDatabase> ownDestination;
  bool copyBegun = false;
  // Every way out from here: the After event, this table back where it
  // was, the destination component freed.
  struct TClosing {
    TKDRTable& T;
    TTablePlace& Place;
    std::unique_ptr<TKDRDatabase>& Destination;
    bool& CopyBegun;
    ~TClosing() {
      // Two separate try blocks, so that an error in the event or in going back does not keep the
      // destination component from being freed.
      try {
        // The flag pairs the events: a copy refused before the Before event gets no After event
        // either.
        if (CopyBegun) T.InternalAfterCopy(&T);
        Place.Restore();
      } catch (const std::exception& E) {
        KDRHandleException(E, &T);
      }
      try {
        Destination.reset();
      } catch (const std::exception& E) {
        KDRHandleException(E, &T);
      }
    }
  } closing{*this, place, ownDestination, copyBegun};

  // There are three kinds of destination. An empty name means this table's own database, exactly
  // "MEMORY" needs no database component, and anything else is a file opened through a component
  // of its own.
  const bool toMemory = DestDatabaseFileName == "MEMORY";
  TKDRDatabase* destination = nullptr;
  if (DestDatabaseFileName.empty()) {
    destination = GetDatabase();
  } else if (!toMemory) {
    auto database = std::make_unique<TKDRDatabase>();
    // The target table finds its database by name, so the temporary component needs a name that no
    // other one has.
    database->SetDatabaseName(KDRGetUniqueName("TempDb"));
    database->SetDatabaseFileName(DestDatabaseFileName);
    database->SetPassword(DestDatabasePassword);
    try {
      database->Open();
    } catch (const std::exception& E) {
      if (!IgnoreErrors) throw;
      Log += plat::Format("Cannot open database '%s': '%s'", {DestDatabaseFileName, std::string(E.what())});
      return false;
    }
    // Ownership moves only after a successful open. On failure the local pointer frees the
    // component, and the closing object has nothing to free.
    ownDestination = std::move(database);
    destination = ownDestination.get();
  }
  const std::string destName = toMemory ? std::string("MEMORY") : destination->GetDatabaseFileName();

  // A copy onto itself would read the records it writes.
  const TKDRDatabase* own = GetDatabase();
  // The same file can be named in several ways: by an empty name, by a path that differs only in
  // case, or by another path that the platform resolves to the same file.
  const bool sameFile = !toMemory && own != nullptr &&
                        (DestDatabaseFileName.empty() || SameTextNoCase(destName, own->GetDatabaseFileName()) ||
                         plat::SameFile(destName, own->GetDatabaseFileName()));
  if (sameFile && SameTextNoCase(NewTableName, FTableName)) {
    const std::string text = plat::Format("Cannot copy table '%s.%s' into it self", {destName, FTableName});
    if (!IgnoreErrors) throw EKDRException(30447, text);
    Log += text;
    return false;
  }
  plat::TFieldDefs& fieldDefs = GetFieldDefs();
  // Checked before the Before event and before the target exists, so a table with only some of its
  // fields as objects is refused with nothing made or deleted.
  for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
    if (FindField(fieldDefs[i].Name) == nullptr)
      throw EKDRException(20297, "Cannot copy table \"%s\". Field object for field \"%s\" is not created.",
                          {FTableName, fieldDefs[i].Name});
  }

  copyBegun = true;
  InternalBeforeCopy(this);
  // Declared after the closing object and therefore destroyed before it, while the database
  // component it uses is still alive.
  TKDRTable target;
  target.SetTableName(NewTableName);
  if (DestDatabaseFileName.empty()) {
    target.SetSessionName(GetSessionName());
    target.SetInMemory(GetInMemory());
    target.SetTemporary(GetTemporary());
    // Temporary and in-memory tables are told apart by the flags set above, so only an ordinary
    // table is given the database name.
    if (!GetTemporary() && !GetInMemory()) target.SetDatabaseName(destination->GetDatabaseName());
  } else if (toMemory) {
    target.SetDatabaseName(DestDatabaseFileName);
  } else {
    target.SetDatabaseName(destination->GetDatabaseName());
  }
  target.GetAdvFieldDefs().Assign(GetRestructureFieldDefs());
  if (CopyIndexes) target.GetAdvIndexDefs().Assign(GetRestructureIndexDefs(), true);

  if (target.GetExists()) {
    if (OverwriteExistingTable) {
      target.DeleteTable();
    } else {
      const std::string text = plat::Format("Table '%s.%s' already exists", {destName, FTableName});
      if (!IgnoreErrors) throw EKDRException(toMemory ? 10515 : 30448, text);
      Log += text;
      return false;
    }
  }
  try {
    target.CreateTable();
  } catch (const std::exception& E) {
    const std::string text =
        plat::Format("Create table '%s.%s' error: '%s'", {destName, FTableName, std::string(E.what())});
    if (!IgnoreErrors) throw EKDRException(30450, text);
    Log += text;
    return false;
  }
  target.Open();
  // Log and Continue are the caller's own, so the copier's messages and a stop reach the caller
  // directly. MinProgress and MaxProgress let the copy be one part of a longer job, as with 40 to
  // 60.
  CopyRecords(*this, target, Log, Continue, IgnoreErrors, false,
              [this](plat::TComponent* Sender, int32_t PercentDone, bool& Cont) {
                InternalOnCopyProgress(Sender, PercentDone, Cont);
              },
              MinProgress, MaxProgress);
  target.Close();
  return true;
}

}  // namespace kdr
