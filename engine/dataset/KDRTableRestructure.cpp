// TKDRTable::RestructureTable: gives a closed table the structure of its
// working copy (RestructureFieldDefs, RestructureIndexDefs) while keeping its
// records. The new structure is built as a table of its own under a
// temporary name and filled by the record copier while the table keeps its
// name; only a complete copy then takes the name, in one commit with the
// move of the old table to "OLD_<name>_<GUID>", which is dropped last. So
// the name holds a whole table, in the old structure or the new one, at
// every moment, also when the process dies on the way.
#include <exception>
#include <memory>
#include <string>

#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

// Drops a table left behind by a restructure that did not complete; an
// error on the way is not the one to report.
void DropQuietly(TKDRTable& Table) {
  try {
    if (Table.GetExists()) Table.DeleteTable();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Opens both tables and copies every record of this one into Target,
// whatever the filter, pairing the columns by object id through the
// working copy, which opening would refill from the table as it is. Both
// tables are closed again and Filtered is back, also on failure.
bool TKDRTable::CopyInto(TKDRTable& Target, std::string& Log, bool& Continue) {
  TKDRAdvFieldDefs working;
  working.Assign(GetRestructureFieldDefs());
  const bool filtered = GetFiltered();
  SetFiltered(false);
  auto finish = [&] {
    try {
      Close();
      Target.Close();
    } catch (const std::exception& E) {
      InternalHandleException(E);
    }
    GetRestructureFieldDefs().Assign(working);
    SetFiltered(filtered);
  };
  try {
    Target.Open();
    Open();
    GetRestructureFieldDefs().Assign(working);
  } catch (...) {
    finish();
    throw;
  }
  bool copied = false;
  try {
    InternalBeforeRestructure(this);
    copied = CopyRecords(*this, Target, Log, Continue, false, true,
                         [this](plat::TComponent* Sender, int32_t PercentDone, bool& Go) {
                           InternalOnRestructureProgress(Sender, PercentDone, Go);
                         },
                         0, 99);
  } catch (...) {
    try {
      InternalAfterRestructure(this);
    } catch (const std::exception& E) {
      InternalHandleException(E);
    }
    finish();
    throw;
  }
  InternalAfterRestructure(this);
  finish();
  return copied;
}

bool TKDRTable::RestructureTable() {
  std::string log;
  return RestructureTable(log);
}

bool TKDRTable::RestructureTable(std::string& Log) {
  CheckInactive();
  CheckTableNameSet();
  bool Continue = true;
  const std::string tableName = FTableName;
  TKDRDatabaseUse use(*this, dbfStructure);
  {
    // Nothing is made while a transaction is open, as a rename would refuse.
    std::unique_ptr<TKDRLocalCursor> cursor = StructureCursor();
    if (cursor->FSession != nullptr && cursor->FSession->GetInTransaction())
      throw EKDRException(20181, "Cannot perform '%s' operation on a database in transaction",
                          {std::string("RenameTable")});
  }

  TKDRTable target;
  target.SetTableName(KDRGetUniqueName("NEW_" + tableName + "_"));
  target.SetInMemory(FInMemory);
  target.SetTemporary(FTemporary);
  target.SetDatabaseName(FDatabaseName);
  target.SetSessionName(FSessionName);
  target.FIgnoreDesignMode = FIgnoreDesignMode;
  target.GetAdvFieldDefs().Assign(GetRestructureFieldDefs());
  target.GetAdvIndexDefs().Assign(GetRestructureIndexDefs(), false);
  try {
    target.CreateTable();
  } catch (const plat::Exception& E) {
    Log += plat::Format("Error restructuring table. Cannot create table due to error: %s\r\n", {E.GetMessage()});
    DropQuietly(target);
    return false;
  }

  bool copied = false;
  try {
    copied = CopyInto(target, Log, Continue);
  } catch (...) {
    DropQuietly(target);
    throw;
  }
  if (!copied) {
    DropQuietly(target);
    return false;
  }

  const std::string oldName = KDRGetUniqueName("OLD_" + tableName + "_");
  try {
    TKDRDatabaseUse targetUse(target, dbfStructure);
    std::unique_ptr<TKDRLocalCursor> complete = target.StructureCursor();
    std::unique_ptr<TKDRLocalCursor> old = StructureCursor();
    complete->ReplaceTable(*old, oldName);
  } catch (...) {
    DropQuietly(target);
    throw;
  }
  bool result = true;
  FTableName = oldName;
  try {
    DeleteTable();
  } catch (const plat::Exception& E) {
    Log += plat::Format("Error restructuring table. Cannot delete table due to error: %s\r\n", {E.GetMessage()});
    result = false;
  } catch (...) {
    FTableName = tableName;
    throw;
  }
  FTableName = tableName;
  return result;
}

}  // namespace kdr
