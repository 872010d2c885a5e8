// DurableWrite: one transaction, committed with a flush, around writes.
#include "app/notebase/DurableWrite.h"

#include <exception>

#include "engine/dataset/KDRDBDataSet.h"

namespace qbx {

namespace {

// After a rollback the open tables still hold the records as the writes
// left them, and the next edit of one would be refused as changed by
// another process: each table that is browsing reads its records again.
void RefreshDataSets(kdr::TKDRDatabase& Database) {
  for (int32_t i = 0; i < Database.GetDataSetCount(); ++i) {
    plat::TDataSet* dataSet = Database.GetDataSet(i);
    try {
      if (dataSet->GetActive() && dataSet->GetState() == plat::TDataSetState::dsBrowse) dataSet->Refresh();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

void WriteDurably(kdr::TKDRDatabase& Database, const std::function<void()>& Writes) {
  if (Database.GetInTransaction()) {
    Writes();
    Database.FlushBuffers();
    return;
  }
  Database.StartTransaction();
  try {
    Writes();
    Database.Commit(true);
  } catch (...) {
    // A commit that failed leaves the transaction open: its writes go too.
    try {
      if (Database.GetInTransaction()) Database.Rollback();
    } catch (const std::exception&) {
    }
    RefreshDataSets(Database);
    throw;
  }
}

}  // namespace qbx
