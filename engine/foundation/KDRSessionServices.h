// What the lower layers of the engine (the B-tree, the table cores, the
// constraint manager) use of the dataset layer, declared here so that those
// layers build and run before the dataset layer exists:
//  - TKDRBaseDataSet: the dataset component as the record search sees it (its
//    engine cursor);
//  - TKDRBaseLocalCursor: the local cursor, the one implementation of
//    TKDRCursor, with the operation that binds it to an open table core;
//  - TKDRBaseLocalBLOBStream: the stream over one BLOB field of a cursor
//    record, as the tables create and store it;
//  - TKDRDatasetServices: the dataset layer's routines (making a local cursor
//    and a BLOB stream, the constraint made for a unique index), which the
//    dataset layer registers at start-up;
//  - the settings of that layer that fix values stored by the engine.
// The session interface is TKDRBaseSession (KDRCursorSession.h): the local
// session needs nothing beyond it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRCursor.h"

namespace kdr {

class TKDRTableData;              // a table core (table layer)
class TKDRCompressedBLOBStream;   // engine/codecs/KDRCompressedBLOB.h

// TKDRDatabase.MaxConnections: the number of session slots a new database file gets.
inline constexpr int32_t KDRDefaultMaxConnections = 500;

// The dataset component that owns a cursor (TKDRCursor::Dataset).
class TKDRBaseDataSet {
public:
  virtual ~TKDRBaseDataSet();
  // FHandle: the component's engine cursor. The record search allocates and
  // frees through it the record buffer that it hands to the cursor's
  // FilterRecord callback, and writes the record ID at its BookmarkOffset.
  virtual TKDRCursor* GetHandle() const = 0;
  // The component's DatabaseName and SessionName (the database and session
  // its tables are opened in) and InMemory (its tables are memory tables);
  // the SQL commands of a query follow them.
  virtual std::string GetDatabaseName() const = 0;
  virtual std::string GetSessionName() const = 0;
  virtual bool GetInMemory() const = 0;
};

// The local cursor. A new one (TKDRDatasetServices::CreateLocalCursor) is
// closed, with no table, no current record buffer, no index (IndexID -1), no
// filter and no record bitmap, and an index-position cache of its own; the
// caller sets FSession and FTableName before opening it.
class TKDRBaseLocalCursor : public TKDRCursor {
public:
  // Under the database core's lock, binds the cursor to a table core that is
  // already open: the table core's OpenTable for this cursor, the position
  // before the first record, the table's index definitions, BLOB stream
  // list, field definitions and record bitmap; then the cursor is open. The
  // lock is released in every case; failures of the table core pass through.
  // After it, GetRecordBuffer(grmNext) delivers the table's records one by
  // one into FCurrentRecordBuffer and CurrentRecordID, answering grrOK for
  // each and another result when no record is left; CloseTable releases the
  // table and FreeRecordBuffer clears the table core's BLOB cache entries
  // held in a buffer before freeing it.
  virtual void OpenTable(TKDRTableData* aTableData) = 0;
  // The table core the cursor is open on (the expression layer reads CLOB
  // fields through it); nil while no table is open.
  virtual TKDRTableData* GetTableData() const { return nullptr; }
};

// The stream over one BLOB field of a cursor record. It owns its temporary
// stream (a compressed BLOB stream, which owns its holding stream) and
// forwards Read, Write, Seek and SetSize to it; in the read-only open mode
// Write and SetSize fail with 10115 and 10116 "Cannot write to read only
// stream". When the record is stored, the tables rely on two things only:
// GetModified() says whether the BLOB was written, and GetTemporaryStream()
// gives the compressed BLOB stream whose descriptor and holding stream become
// the field's new stored form.
class TKDRBaseLocalBLOBStream : public TKDRStream {
public:
  virtual TKDRCompressedBLOBStream* GetTemporaryStream() const = 0;
};

// The dataset layer's routines that the lower layers call.
struct TKDRDatasetServices {
  // TKDRLocalCursor.Create: a new closed local cursor (cannot fail).
  std::function<std::unique_ptr<TKDRBaseLocalCursor>()> CreateLocalCursor;
  // TKDRLocalBLOBStream.Create: stores the four values, position 0; takes
  // over TemporaryStream; cannot fail on its own.
  std::function<std::unique_ptr<TKDRBaseLocalBLOBStream>(std::unique_ptr<TKDRCompressedBLOBStream> TemporaryStream,
                                                         TKDRCursor* Cursor, TKDRBLOBOpenMode OpenMode,
                                                         int32_t FieldNo)>
      CreateLocalBLOBStream;
  // AddConstraintDefFromIndexDef: for a primary index appends a PRIMARY KEY
  // (AddPK), else for a unique index a UNIQUE constraint (AddUnique), else
  // nothing (nil). The new constraint names the index (IndexName, IndexObjectID),
  // has one column per index column with the column's field name (cut to 255
  // characters; the column object ids are left to the linking step), and is
  // called "C_PK" or "C_Unique" followed by "$" and each column's field name
  // in order, cut to 255 characters.
  std::function<TKDRConstraintDef*(const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs)>
      AddConstraintDefFromIndexDef;
};

// Installs the dataset layer's routines; called once at start-up, before any
// engine work. Registering again replaces them (tests install stand-ins).
void KDRRegisterDatasetServices(TKDRDatasetServices Services);

// The registered routines. Each fails with plat::Exception when no dataset
// layer has registered it.
std::unique_ptr<TKDRBaseLocalCursor> KDRCreateLocalCursor();
std::unique_ptr<TKDRBaseLocalBLOBStream> KDRCreateLocalBLOBStream(
    std::unique_ptr<TKDRCompressedBLOBStream> TemporaryStream, TKDRCursor* Cursor, TKDRBLOBOpenMode OpenMode,
    int32_t FieldNo);
TKDRConstraintDef* AddConstraintDefFromIndexDef(const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs);

}  // namespace kdr
