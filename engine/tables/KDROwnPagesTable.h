// What the tables of the process's "MEMORY" and "TEMP" databases share:
// TKDROwnPagesTableData, a table whose index pages live in a page manager of
// its own (FPageManager, made and owned by the variant), with the schema
// steps, index changes and BLOB stream set-up that do not depend on how the
// variant keeps its records and BLOBs; and the deletion of such a database's
// tables as the database goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/codecs/KDRCompressedBLOBFormat.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {

class TKDROwnPagesTableData : public TKDRTableData {
public:
  // The field manager of the table core.
  void CreateFieldManager(TKDRFieldDefs& FieldDefs) override;
  // The index manager of the table core on the table's page manager.
  void CreateIndexManager(TKDRIndexDefs& IndexDefs) override;
  // The base check (20017), then the object frees itself unless DesignMode
  // is set while cursors still have it open.
  void DeleteTable(TKDRCursor* Cursor, bool DesignMode) override;
  // The table takes the cursor's table name.
  void OpenTable(TKDRCursor* Cursor) override;
  // Under the lock; the page changes are applied outside a transaction.
  void AddIndex(TKDRIndexDef& IndexDef, TKDRCursor* Cursor) override;
  // Under the lock; the page changes are applied outside a transaction, and
  // for all sessions without a cursor.
  void DeleteIndex(int32_t IndexID, TKDRCursor* Cursor) override;

protected:
  using TKDRTableData::TKDRTableData;

  const TKDRFieldDef& FieldDef(int32_t FieldNo) const;
  // CreateTable's steps once the page manager is there: the field, index
  // and constraint managers from the definitions (none for a nil list), the
  // record manager and the cursor's record layout.
  void CreateManagers(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                      TKDRConstraintDefs* ConstraintDefs);
  // CreateTable's last step: the indexes of the definitions, and the page
  // changes applied outside a transaction.
  void CreateIndexes(TKDRCursor* Cursor);
  // The page changes of the cursor's session are applied when it is not in
  // a transaction (nothing without a cursor).
  void ApplyOutsideTransaction(TKDRCursor* Cursor);

  // A BLOB descriptor with the field's block size and compression, the rest
  // initial.
  static TKDRBLOBDescriptor FieldBLOBDescriptor(const TKDRFieldDef& Def);
  // The cursor's stream on a BLOB value whose stored form Holding holds
  // (positioned at its start; Create: a new, empty value): the compressed
  // stream, which owns Holding, in the session's local BLOB stream.
  static std::unique_ptr<TKDRStream> OpenBLOBStream(std::unique_ptr<TKDRTemporaryStream> Holding,
                                                    const TKDRBLOBDescriptor& Descriptor, bool Create,
                                                    TKDRCursor* Cursor, TKDRBLOBOpenMode OpenMode, int32_t FieldNo);
};

// Deletes every table of a process-wide database as the database goes; each
// table's DeleteTable has the database free it. A nil entry (NilPointerCode)
// or a table that stays ends the loop: the database core frees what remains.
void KDRDeleteOwnTables(TKDRDatabaseData& Database, int32_t NilPointerCode) noexcept;

}  // namespace kdr
