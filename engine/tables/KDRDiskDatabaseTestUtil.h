// Stand-ins of the dataset layer for the database core tests: a session that
// connects to one database core and forwards its transaction calls to it, and
// a disk database whose table data the tests do not need.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRDiskDatabase.h"

namespace kdr::testutil {

// A session of the dataset layer, reduced to what the database core sees.
class TStandInSession : public TKDRBaseSession {
public:
  explicit TStandInSession(TKDRDatabaseData* Database, bool MultiUser = false, bool Exclusive = false)
      : LDatabase(Database) {
    SetMultiUser(MultiUser);
    SetExclusive(Exclusive);
  }

  bool GetConnected() override { return FConnected; }
  void SetConnected(bool Value) override {
    if (Value == FConnected) return;
    if (Value)
      LDatabase->ConnectSession(this);
    else
      LDatabase->DisconnectSession(this);
    FConnected = Value;
  }
  bool GetSuppressDBHeaderErrors() override { return FSuppress; }
  void SetSuppressDBHeaderErrors(bool Value) override { FSuppress = Value; }
  void CreateDatabase() override { LDatabase->CreateDatabase(); }
  void DeleteDatabase() override { throw std::logic_error("DeleteDatabase is not part of these tests"); }
  void RenameDatabase(const std::string&) override {
    throw std::logic_error("RenameDatabase is not part of these tests");
  }
  void GetTablesList(std::vector<std::string>& List) override { LDatabase->GetTablesList(List); }
  bool TableExists(const std::string& TableName) override { return LDatabase->TableExists(TableName); }
  void StartTransaction() override { SetInTransaction(true); }
  void Commit(bool DoFlushBuffers) override {
    LDatabase->Commit(GetSessionID(), DoFlushBuffers);
    SetInTransaction(false);
  }
  void Rollback() override {
    ++RollbackCount;
    LDatabase->Rollback(GetSessionID());
    SetInTransaction(false);
  }
  void FlushBuffers() override { LDatabase->FlushBuffers(); }

  int RollbackCount = 0;

private:
  TKDRDatabaseData* LDatabase;  // not owned
  bool FConnected = false;
  bool FSuppress = false;
};

// The disk database with the settings of a new file; its table data are the
// disk table layer's and not asked for here.
class TTestDiskDatabase : public TKDRDiskDatabaseData {
public:
  explicit TTestDiskDatabase(const std::string& FileName, int32_t MaxSessionCount = 8) {
    SetDatabaseName(FileName);
    SetMaxSessionCount(MaxSessionCount);
    SetPageSize(4096);
    SetPageCountInExtent(8);
  }
  TKDRTableData* CreateTableData(TKDRCursor*) override {
    throw std::logic_error("disk tables are not part of these tests");
  }
};

}  // namespace kdr::testutil
