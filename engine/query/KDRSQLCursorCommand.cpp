// Running a query command: the operator tree is built, the tables it reads
// are locked (shared, retried while another session holds them), the tree
// runs into its result dataset, and the locks are released whether or not
// the run succeeds. The result is read-only unless a live result was asked
// for and the root is the base table itself.
#include <memory>

#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRSQLSelect.h"
#include "platform/SysUtils.h"
#include "platform/Sync.h"

namespace kdr {

TKDRQueryWaits KDRQueryWaits;

TKDRSQLCursorCommand::~TKDRSQLCursorCommand() = default;

TKDRCursor* TKDRSQLCursorCommand::GetResultCursor() {
  TKDRTable* result = RootAO ? RootAO->GetResultDataset() : nullptr;
  return result ? result->GetHandle() : nullptr;
}

TKDRBaseDataSet* TKDRSQLCursorCommand::GetResultDataset() { return RootAO ? RootAO->GetResultDataset() : nullptr; }

// The target is made by the table component's import from the result's
// columns, without its indexes. A database named in INTO is the one written
// (otherwise the query's own); only a memory target goes to "MEMORY".
void TKDRSQLCursorCommand::CopyIntoTarget(TKDRBaseDataSet* query) {
  const bool inMemory = IntoMemory || (query != nullptr && query->GetInMemory());
  auto target = std::make_unique<TKDRTable>();
  target->SetTableName(IntoTable);
  target->SetInMemory(inMemory);
  if (inMemory)
    target->SetDatabaseName("MEMORY");
  else if (!IntoDatabase.empty())
    target->SetDatabaseName(IntoDatabase);
  else if (query != nullptr)
    target->SetDatabaseName(query->GetDatabaseName());
  if (query != nullptr) target->SetSessionName(query->GetSessionName());

  // No prompt or wait form while the copy runs.
  auto* dataset = dynamic_cast<TKDRDataSet*>(query);
  TKDRDatabase* database = dataset != nullptr ? dataset->GetDatabase() : nullptr;
  const bool silent = database != nullptr && database->GetSilentMode();
  if (database != nullptr) database->SetSilentMode(true);
  struct TRestoreSilent {
    TKDRDatabase* Database;
    bool Silent;
    ~TRestoreSilent() {
      if (Database != nullptr) Database->SetSilentMode(Silent);
    }
  } restore{database, silent};

  TKDRTable& result = *RootAO->GetResultDataset();
  result.GetAdvIndexDefs().Clear();
  std::string log;
  if (!target->ImportTable(result, log, nullptr))
    throw EKDRException(10403, "Error importing table. Cannot copy data due to error: %s\r\n", {log});
}

bool TKDRSQLCursorCommand::AcquireTableLocks() {
  if (!RootAO->OpenTables()) return false;
  for (int32_t attempt = 0; attempt < KDRQueryWaits.LockTries; ++attempt) {
    if (RootAO->LockTables()) return true;
    if (!RootAO->UnlockTables()) throw EKDRException(20226, "Cannot unlock table");
    plat::Sleep(static_cast<uint32_t>(KDRQueryWaits.LockDelay));
  }
  return false;
}

bool TKDRSQLCursorCommand::ReleaseTableLocks() {
  if (!RootAO->UnlockTables()) throw EKDRException(20227, "Cannot unlock table");
  return true;
}

void TKDRSQLCursorCommand::ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly,
                                   TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  RowsAffected = 0;
  RootAO.reset();
  RootAO = BuildAOTree(query, RequestLive, ParentQueryAO, ParentCursor, false);

  const bool hasInto = !IntoTable.empty();
  if (!RootAO->IsAOTable() && hasInto) {
    if (!IntoMemory && IntoDatabase.empty() && query != nullptr) IntoDatabase = query->GetDatabaseName();
    const bool inMemory = IntoMemory || (query != nullptr && query->GetInMemory());
    RootAO->SetResultTable(inMemory, IntoImmediate, IntoTable, IntoDatabase);
  }

  if (!AcquireTableLocks()) throw EKDRException(20225, "Table is locked");
  try {
    RootAO->Execute(IsRoot, ParentQueryAO, ParentCursor);
  } catch (...) {
    try {
      ReleaseTableLocks();
    } catch (const std::exception&) {
      // The run's own failure is the one reported.
    }
    throw;
  }
  ReleaseTableLocks();

  if (IsRoot) {
    ReadOnly = !RequestLive || (!RootAO->IsAOTable() && !hasInto);
    if (TKDRCursor* cursor = GetResultCursor()) cursor->FReadOnly = ReadOnly;
  }

  // A result that went to a temporary table (or is the base table itself)
  // is copied into the INTO target.
  if (hasInto && (RootAO->IsAOTable() || RootAO->GetResultTableName().empty())) CopyIntoTarget(query);
}

}  // namespace kdr
