// Scope guards of the disk table: the database's lock and the tables byte
// (flags restored on every path use TFlagGuard of KDRBaseUtils.h).
#pragma once

#include "engine/foundation/KDRBaseUtils.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRDiskDatabase.h"

namespace kdr {

// Holds the table's database lock for the scope.
class TTableLockGuard {
public:
  explicit TTableLockGuard(TKDRTableData* Table) : FTable(Table) { FTable->Lock(); }
  ~TTableLockGuard() { FTable->Unlock(); }
  TTableLockGuard(const TTableLockGuard&) = delete;
  TTableLockGuard& operator=(const TTableLockGuard&) = delete;

private:
  TKDRTableData* FTable;
};

// Releases the tables byte that the caller took: Release on the normal path
// (its failure passes on), the destructor on every other path (a failure
// there must not replace the error on its way).
class TTablesLockGuard {
public:
  explicit TTablesLockGuard(TKDRDiskDatabaseData* Database, bool Held = true) : FDatabase(Database), FHeld(Held) {}
  ~TTablesLockGuard() {
    if (!FHeld) return;
    try {
      FDatabase->UnlockTables();
    } catch (...) {
    }
  }
  TTablesLockGuard(const TTablesLockGuard&) = delete;
  TTablesLockGuard& operator=(const TTablesLockGuard&) = delete;
  void Release() {
    if (!FHeld) return;
    FHeld = false;
    FDatabase->UnlockTables();
  }

private:
  TKDRDiskDatabaseData* FDatabase;
  bool FHeld;
};

}  // namespace kdr
