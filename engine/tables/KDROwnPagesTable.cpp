// The schema steps, index changes and BLOB stream set-up that the "MEMORY"
// and "TEMP" tables share, and the end of their process-wide databases.
#include "engine/tables/KDROwnPagesTable.h"

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseTableScopes.h"

namespace kdr {

using tablescopes::InTransactionOf;
using tablescopes::SessionOf;
using tablescopes::TTableLock;

// Sets up, changes and tears down tables whose pages live in a page manager of their own.
// CreateManagers puts the field, index, constraint and record managers in place, and CreateIndexes
// builds the indexes on top of them. Index changes are applied to the page manager at once unless
// the cursor's session is in a transaction. BLOB streams are assembled from a holding stream and
// the field's settings, and KDRDeleteOwnTables clears a whole database at its end.
void TKDROwnPagesTableData::CreateFieldManager(TKDRFieldDefs& FieldDefs) {
  FFieldManager = std::make_unique<TKDRBaseFieldManager>(this);
  TKDRTableData::CreateFieldManager(FieldDefs);
}

// The manager is handed the page manager, so FPageManager must be set before. It is created ahead
// of the base step, which works with it.
void TKDROwnPagesTableData::CreateIndexManager(TKDRIndexDefs& IndexDefs) {
  FIndexManager = std::make_unique<TKDRBaseIndexManager>(this, FPageManager);
  TKDRTableData::CreateIndexManager(IndexDefs);
}

void TKDROwnPagesTableData::DeleteTable(TKDRCursor* Cursor, bool DesignMode) {
  TKDRTableData::DeleteTable(Cursor, DesignMode);
  // In design mode a table with open cursors is kept. Otherwise the database gives up this object
  // on the next line, so no member may be touched after that.
  if (DesignMode && !FCursorList.empty()) return;
  FDatabaseData->FreeTableData(this);
}

void TKDROwnPagesTableData::OpenTable(TKDRCursor* Cursor) {
  FTableName = Cursor->FTableName;
  TKDRTableData::OpenTable(Cursor);
}

void TKDROwnPagesTableData::AddIndex(TKDRIndexDef& IndexDef, TKDRCursor* Cursor) {
  TTableLock lock(*this);
  TKDRTableData::AddIndex(IndexDef, Cursor);
  ApplyOutsideTransaction(Cursor);
}

void TKDROwnPagesTableData::DeleteIndex(int32_t IndexID, TKDRCursor* Cursor) {
  TTableLock lock(*this);
  TKDRTableData::DeleteIndex(IndexID, Cursor);
  // Without a cursor there is no session to apply the pages for, and ApplyOutsideTransaction would
  // do nothing, so they are applied here under -2.
  if (Cursor == nullptr)
    FPageManager->ApplyChanges(-2);
  else
    ApplyOutsideTransaction(Cursor);
}

const TKDRFieldDef& TKDROwnPagesTableData::FieldDef(int32_t FieldNo) const {
  return *FFieldManager->GetFieldDefs()->GetDef(FieldNo);
}

// A null list counts as an empty one. The record layout comes last because it depends on the field
// manager, and it is skipped without a cursor.
void TKDROwnPagesTableData::CreateManagers(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                                           TKDRConstraintDefs* ConstraintDefs) {
  TKDRFieldDefs noFields;
  TKDRIndexDefs noIndexes;
  TKDRConstraintDefs noConstraints;
  CreateFieldManager(FieldDefs ? *FieldDefs : noFields);
  CreateIndexManager(IndexDefs ? *IndexDefs : noIndexes);
  CreateConstraintManager(ConstraintDefs ? *ConstraintDefs : noConstraints);
  FRecordManager = CreateRecordManager();
  if (Cursor) InitCursorRecordLayout(Cursor);
}

void TKDROwnPagesTableData::CreateIndexes(TKDRCursor* Cursor) {
  FIndexManager->CreateIndexesByIndexDefs(Cursor);
  ApplyOutsideTransaction(Cursor);
}

// Inside a transaction the changed pages stay pending, so that they share the fate of the
// transaction. A null cursor applies nothing.
void TKDROwnPagesTableData::ApplyOutsideTransaction(TKDRCursor* Cursor) {
  if (Cursor && !InTransactionOf(Cursor)) FPageManager->ApplyChanges(SessionOf(Cursor));
}

TKDRBLOBDescriptor TKDROwnPagesTableData::FieldBLOBDescriptor(const TKDRFieldDef& Def) {
  TKDRBLOBDescriptor descriptor;
  descriptor.BlockSize = Def.GetBLOBBlockSize();
  descriptor.CompressionAlgorithm = Def.GetBLOBCompressionAlgorithm();
  descriptor.CompressionMode = Def.GetBLOBCompressionMode();
  descriptor.StartPosition = 0;
  return descriptor;
}

// Ownership moves inwards: the compressed stream takes Holding, and the local stream takes the
// compressed one. Destroying the returned stream therefore releases the whole chain.
std::unique_ptr<TKDRStream> TKDROwnPagesTableData::OpenBLOBStream(std::unique_ptr<TKDRTemporaryStream> Holding,
                                                                  const TKDRBLOBDescriptor& Descriptor, bool Create,
                                                                  TKDRCursor* Cursor, TKDRBLOBOpenMode OpenMode,
                                                                  int32_t FieldNo) {
  auto compressed = std::make_unique<TKDRCompressedBLOBStream>(std::move(Holding), Descriptor, Create, false);
  return KDRCreateLocalBLOBStream(std::move(compressed), Cursor, OpenMode, FieldNo);
}

void KDRDeleteOwnTables(TKDRDatabaseData& Database, int32_t NilPointerCode) noexcept {
  try {
    // The list is fetched anew each round because a deleted table drops out of it; three tables
    // take three rounds.
    for (std::vector<TKDRTableData*> tables = Database.GetTableDataList(); !tables.empty();
         tables = Database.GetTableDataList()) {
      TKDRTableData* first = tables.front();
      // The exception goes no further than the catch below, so a null entry simply ends the
      // clean-up.
      if (first == nullptr) throw EKDRException(NilPointerCode, "Nil pointer occured");
      first->DeleteTable(nullptr, false);
      // A table that stays in the list refused: the database core frees it.
      if (Database.GetTableDataList().size() == tables.size()) break;
    }
  } catch (...) {
    // A destructor must not throw; the database core frees the remaining tables.
  }
}

}  // namespace kdr
