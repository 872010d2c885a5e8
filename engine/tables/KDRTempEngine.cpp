// The "TEMP" database and its temporary tables: schema set-up, appends, record
// numbers in insertion order, and BLOBs appended to the table's BLOB store.
#include "engine/tables/KDRTempEngine.h"

#include <algorithm>
#include <cstring>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseTableScopes.h"

namespace kdr {

using tablescopes::InTransactionOf;
using tablescopes::TTableLock;

namespace {

// Keeps a temporary table's records, index pages and BLOB values in three separate stores, each
// made anew by CreateTable. Records are only appended, so a record's index stays its position and
// serves for slot and record numbers. A BLOB value is appended to the store behind a 20-byte
// descriptor, and the record buffer holds just the descriptor's position plus a null flag. Reading
// goes the other way, from flag to position to descriptor to bytes. BLOB calls move the store's
// one shared stream position, so they run under the table lock. CreateTable must come before any
// record or BLOB call.
constexpr const char* NilPointerText = "Nil pointer occured";
constexpr const char* ReadText =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* WriteText =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr int32_t DescriptorSize = 20;
constexpr int64_t MemoryBLOBFileCapacity = 0x100000;

int64_t DefaultFreeMemorySize() { return KDRMemoryManager->GetFreeMemorySize(); }

struct TDescriptor {
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;
};

// The fields are stored one by one at offsets 0, 4 and 12, because the struct in memory may have
// padding after NumBlocks and would not match the 20 stored bytes.
void StoreDescriptor(uint8_t* p, const TDescriptor& d) {
  le::StoreI32(p, d.NumBlocks);
  le::Store64(p + 4, static_cast<uint64_t>(d.UncompressedSize));
  le::Store64(p + 12, static_cast<uint64_t>(d.CompressedSize));
}

// Reads a descriptor at Position of the store; a short or damaged one (a
// size that is negative or reaches past the store) fails with ReadCode.
TDescriptor ReadDescriptor(plat::TStream& Store, int64_t Position, int32_t SeekCode, int32_t ReadCode) {
  KDRSeekStream(Store, Position, SeekCode);
  uint8_t b[DescriptorSize];
  KDRReadStreamBuffer(b, DescriptorSize, Store, ReadCode);
  TDescriptor d;
  d.NumBlocks = le::LoadI32(b);
  d.UncompressedSize = static_cast<int64_t>(le::Load64(b + 4));
  d.CompressedSize = static_cast<int64_t>(le::Load64(b + 12));
  // The position is now just behind the descriptor, so this is the most a value can hold. In a
  // store of 120 bytes with a descriptor at 0, 100 bytes are left and a CompressedSize of 101 is
  // refused.
  const int64_t left = Store.GetSize() - Store.GetPosition();
  if (d.NumBlocks < 0 || d.UncompressedSize < 0 || d.CompressedSize < 0 || d.CompressedSize > left ||
      d.CompressedSize > TKDRMemoryManager::MaxBlockSize)
    throw EKDRException(ReadCode, ReadText, {Position, Store.GetSize(), int64_t{DescriptorSize}, d.CompressedSize});
  return d;
}

// A copy buffer of the memory manager's for moving Count bytes between
// streams, at most 64 KB, so that a memory limit bounds it. It is taken
// before anything is written, so that a refusal (30004) leaves both streams
// as they were.
class TCopyChunk {
public:
  // A count of 0 makes no block. Copy may then only be called with 0 as well, since its loop
  // advances by at most FSize.
  explicit TCopyChunk(int64_t Count) : FSize(std::min<int64_t>(Count, 0x10000)) {
    if (FSize > 0) FBlock = TKDRMemBlock<uint8_t>::Uninitialized(FSize);
  }

  // Copies Count bytes from Source at its position to Dest at its position.
  void Copy(plat::TStream& Source, plat::TStream& Dest, int64_t Count, int32_t ReadCode, int32_t WriteCode) {
    // For 150000 bytes the rounds move 65536, 65536 and 18928 bytes. Both streams advance with
    // each round, so neither needs a seek in between.
    while (Count > 0) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, FSize));
      KDRReadStreamBuffer(FBlock.Get(), n, Source, ReadCode);
      KDRWriteStreamBuffer(FBlock.Get(), n, Dest, WriteCode);
      Count -= n;
    }
  }

private:
  int64_t FSize;
  TKDRMemBlock<uint8_t> FBlock;
};

}  // namespace

// ---------------------------------------------------------------------------
// TKDRTemporaryDatabaseData

TKDRTemporaryDatabaseData::TKDRTemporaryDatabaseData() : FreeMemorySize(DefaultFreeMemorySize) {
  FDatabaseName = "TEMP";
}

// This runs here and not in the base destructor, so the tables are deleted while the members of
// this class still exist.
TKDRTemporaryDatabaseData::~TKDRTemporaryDatabaseData() { KDRDeleteOwnTables(*this, 10379); }

TKDRTableData* TKDRTemporaryDatabaseData::CreateTableData(TKDRCursor* Cursor) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  auto table = std::make_unique<TKDRTemporaryTableData>(this, 10, 1000);
  table->SetTableName(Cursor->FTableName);
  // Set before CreateTable makes the table's stores, which measure the free memory then. An empty
  // function leaves the table its own default.
  if (FreeMemorySize) table->FreeMemorySize = FreeMemorySize;
  return AddTableData(std::move(table));
}

// The counter starts at 0 and is raised before it is returned, so the first id is 1; the lock
// keeps two threads from getting the same one.
int32_t TKDRTemporaryDatabaseData::GetNewObjectId() {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  return static_cast<int32_t>(++FLastObjectID);
}

TKDRTemporaryDatabaseData* KDRTemporaryDatabase = nullptr;

TKDRTemporaryDatabaseData& KDRTemporaryDatabaseData() {
  if (KDRTemporaryDatabase == nullptr) throw EKDRException(20007, "Database Engine is not initialized");
  return *KDRTemporaryDatabase;
}

// ---------------------------------------------------------------------------
// TKDRTemporaryTableData: schema and life

TKDRTemporaryTableData::TKDRTemporaryTableData(TKDRDatabaseData* aDatabaseData, uint32_t RecordsPerPage,
                                               uint32_t AllocRecordsBy)
    : TKDROwnPagesTableData(aDatabaseData),
      FreeMemorySize(DefaultFreeMemorySize),
      FRecordsPerPage(RecordsPerPage),
      FAllocRecordsBy(AllocRecordsBy) {}

// Virtual calls made from here reach this class's own overrides, so EmptyTable also renews the
// BLOB store. A table whose CreateTable never got as far as a record manager skips that step.
TKDRTemporaryTableData::~TKDRTemporaryTableData() {
  try {
    if (FRecordManager) EmptyTable(nullptr);
    DeleteAllIndexes(nullptr);
    if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(-2);
  } catch (...) {
    // A destructor must not throw; the stores are freed below.
  }
  // The index manager works on the page manager and so goes first. FPageManager is a plain pointer
  // to the object FTemporaryPageManager owns, and it is cleared before that object is freed so
  // that it never dangles.
  FIndexManager.reset();
  FPageManager = nullptr;
  FTemporaryPageManager.reset();
  FBLOBFile.reset();
}

int64_t TKDRTemporaryTableData::MeasureFreeMemory() const {
  return FreeMemorySize ? FreeMemorySize() : DefaultFreeMemorySize();
}

std::unique_ptr<TKDRBaseRecordManager> TKDRTemporaryTableData::CreateRecordManager() {
  // The old records are freed before the new manager is made, so two sets are not held at once and
  // MeasureFreeMemory runs after the release.
  FRecordManager.reset();
  return std::make_unique<TKDRTemporaryRecordManager>(GetRecordBufferSize(), static_cast<int32_t>(FRecordsPerPage),
                                                      static_cast<int32_t>(FAllocRecordsBy), FDisableTempFiles,
                                                      MeasureFreeMemory());
}

void TKDRTemporaryTableData::CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) {
  FConstraintManager = std::make_unique<TKDRBaseConstraintManager>(this);
  TKDRTableData::CreateConstraintManager(ConstraintDefs);
}

// Replaces any store there is. Positions taken from the old one mean nothing in the new one, so it
// may only run when no record refers to a BLOB any more.
void TKDRTemporaryTableData::CreateBLOBFile() {
  if (FDisableTempFiles)
    FBLOBFile = std::make_unique<TKDRMemoryStream>(nullptr, MemoryBLOBFileCapacity);
  else
    FBLOBFile = std::make_unique<TKDRTemporaryStream>(false);
}

void TKDRTemporaryTableData::CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                                         TKDRConstraintDefs* ConstraintDefs) {
  // Checked before anything is changed, so a refused call leaves an existing table's managers and
  // stores as they were.
  if (FieldDefs == nullptr || FieldDefs->GetCount() == 0)
    throw EKDRException(10132, "Error creating table - no fields were specified");
  // Both values are taken before the stores are made, because the page manager, the record manager
  // and the BLOB store each read FDisableTempFiles at that moment. Without a cursor the table
  // keeps its present name and setting.
  if (Cursor) {
    FTableName = Cursor->FTableName;
    FDisableTempFiles = Cursor->FDisableTempFiles;
  }
  // The index manager takes the page manager when it is made.
  FIndexManager.reset();
  FTemporaryPageManager = std::make_unique<TKDRTemporaryPageManager>(FDisableTempFiles, MeasureFreeMemory());
  // CreateManagers builds the index manager on FPageManager, so the pointer must be set before
  // that call.
  FPageManager = FTemporaryPageManager.get();
  CreateManagers(Cursor, FieldDefs, IndexDefs, ConstraintDefs);
  FBLOBFile.reset();
  // Only the field manager made by CreateManagers can tell whether there are BLOB fields. Without
  // them FBLOBFile stays nil, and the BLOB methods raise their nil pointer error when they need
  // the store.
  if (FFieldManager->BlobFieldsPresent()) CreateBLOBFile();
  CreateIndexes(Cursor);
}

// The cursor is not used: the table is emptied for everyone. A record buffer filled earlier keeps
// a BLOB position of the old store and must not be used to read a BLOB afterwards.
void TKDRTemporaryTableData::EmptyTable(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  // The store's values go with the records; a new empty store takes the next
  // ones, so that BLOB fields keep working after the table was emptied.
  if (FBLOBFile) CreateBLOBFile();
  TKDRTableData::EmptyTable(nullptr);
  if (FRecordManager) FRecordManager->Empty(-2);
  if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(-2);
}

// ---------------------------------------------------------------------------
// Records

TKDRBaseRecordManager& TKDRTemporaryTableData::Records(int32_t NilPointerCode) {
  // The caller passes its own code, so that the same missing manager is reported with a different
  // number by each operation.
  if (!FRecordManager) throw EKDRException(NilPointerCode, NilPointerText);
  return *FRecordManager;
}

// Records are not removed, so there are no empty slots and the slot count equals the record count,
// whatever the session.
int64_t TKDRTemporaryTableData::GetRecordSlotCount(int32_t SessionID) { return Records(10133).GetRecordCount(); }

// Slot numbers count from 0, while the record numbers of InternalGetRecNo count from 1.
int64_t TKDRTemporaryTableData::RecordIDToSlotNo(const TKDRPageItemID& RecordID) {
  return KDRTemporaryRecordIndex(RecordID);
}

TKDRPageItemID TKDRTemporaryTableData::SlotNoToRecordID(int64_t SlotNo) { return KDRTemporaryRecordID(SlotNo); }

bool TKDRTemporaryTableData::InsertRecord(TKDRCursor* Cursor) {
  TKDRRecordFlowSteps steps;
  steps.NoRecordManagerCode = 10134;
  steps.NoRecordBufferCode = 10135;
  // Inside a transaction the changes wait for its end; outside one, nothing later would apply
  // them, so the insert does it itself.
  steps.ApplyChanges = !InTransactionOf(Cursor);
  return RunInsertRecord(Cursor, steps);
}

bool TKDRTemporaryTableData::DeleteRecord(TKDRCursor*) { return false; }

bool TKDRTemporaryTableData::UpdateRecord(TKDRCursor*) { return false; }

void TKDRTemporaryTableData::InternalSetRecNo(TKDRCursor* Cursor, int64_t RecNo) {
  // Called only for its check, so that a table without a record manager fails here instead of
  // giving the cursor a position.
  Records(10136);
  // Record number 5 becomes index 4; 1, 0 and -3 all become index 0.
  Cursor->CurrentRecordID = KDRTemporaryRecordID(RecNo < 2 ? 0 : RecNo - 1);
}

int64_t TKDRTemporaryTableData::InternalGetRecNo(TKDRCursor* Cursor) {
  Records(10137);
  // The inverse of InternalSetRecNo: index 4 gives record number 5.
  return KDRTemporaryRecordIndex(Cursor->CurrentRecordID) + 1;
}

int64_t TKDRTemporaryTableData::InternalGetRecordCount(TKDRCursor* Cursor) { return Records(10133).GetRecordCount(); }

// ---------------------------------------------------------------------------
// BLOBs

int64_t TKDRTemporaryTableData::AppendBLOB(int32_t NumBlocks, int64_t UncompressedSize, int64_t CompressedSize,
                                           plat::TStream* Source, const uint8_t* Data, int32_t SeekCode,
                                           int32_t WriteCode) {
  TKDRStream& store = *FBLOBFile;
  // The copy buffer comes first: without it the store is not touched.
  TCopyChunk chunk(Source ? CompressedSize : 0);
  // New values go to the end and leave earlier ones alone. In an empty store a value of 100
  // compressed bytes gets position 0 and the next one position 120.
  const int64_t position = store.GetSize();
  KDRSeekStream(store, position, SeekCode);
  uint8_t head[DescriptorSize];
  StoreDescriptor(head, {NumBlocks, UncompressedSize, CompressedSize});
  const int32_t written = store.Write(head, DescriptorSize);
  if (written != DescriptorSize)
    throw EKDRException(WriteCode, WriteText, {position, store.GetSize(), int64_t{DescriptorSize}, int64_t{written}});
  // Exactly one of Source and Data supplies the bytes. With Source, a failed read is reported with
  // the write code too, since the caller sees both as a failed append.
  if (Source)
    chunk.Copy(*Source, store, CompressedSize, WriteCode, WriteCode);
  else if (CompressedSize > 0)
    KDRWriteStreamBuffer(Data, static_cast<int32_t>(CompressedSize), store, WriteCode);
  return position;
}

// Saves an edited BLOB stream into the cursor's record. The new value gets a place of its own; the
// bytes of a replaced value stay in the store until the table is emptied.
void TKDRTemporaryTableData::WriteBLOBFieldToRecordBuffer(TKDRCursor* Cursor, int32_t FieldNo,
                                                          TKDRStream* BLOBStream) {
  TTableLock lock(*this);
  if (!FBLOBFile) throw EKDRException(10144, NilPointerText);
  auto* stream = dynamic_cast<TKDRBaseLocalBLOBStream*>(BLOBStream);
  // A stream of another type or without changes leaves the field as it is, so an untouched value
  // is not appended again.
  if (stream == nullptr || !stream->GetModified()) return;
  uint8_t* buffer = Cursor->FCurrentRecordBuffer;
  if (buffer == nullptr) throw EKDRException(10135, NilPointerText);
  // An empty value takes no room in the store; the null flag alone stands for it, and the old
  // position in the field is no longer read.
  if (stream->GetSize() == 0) {
    KDRSetBit(true, FieldNo, buffer);
    return;
  }
  TKDRCompressedBLOBStream* compressed = stream->GetTemporaryStream();
  plat::TStream& holding = compressed->GetCompressedStream();
  const int64_t compressedSize = holding.GetSize();
  // AppendBLOB copies from the current position, which the stream's earlier use may have left
  // elsewhere.
  holding.SetPosition(0);
  const int64_t position =
      AppendBLOB(static_cast<int32_t>(compressed->GetBLOBDescriptor().NumBlocks),
                 compressed->GetBLOBDescriptor().UncompressedSize, compressedSize, &holding, nullptr, 10422, 10145);
  // The field is changed only after the append has succeeded, so a failed write leaves the record
  // with its former value.
  le::Store64(buffer + FieldDef(FieldNo).GetMemoryOffset(), static_cast<uint64_t>(position));
  KDRSetBit(false, FieldNo, buffer);
}

std::unique_ptr<TKDRStream> TKDRTemporaryTableData::InternalCreateBlobStream(TKDRCursor* Cursor, bool ToInsert,
                                                                             int32_t FieldNo,
                                                                             TKDRBLOBOpenMode OpenMode) {
  TTableLock lock(*this);
  if (!FBLOBFile) throw EKDRException(10140, NilPointerText);
  const TKDRFieldDef& def = FieldDef(FieldNo);
  TKDRBLOBDescriptor descriptor = FieldBLOBDescriptor(def);
  // The value is edited in a copy of its own. The store sees the result only when
  // WriteBLOBFieldToRecordBuffer appends it.
  auto temporary = std::make_unique<TKDRTemporaryStream>(FDisableTempFiles);
  const uint8_t* buffer = Cursor->FCurrentRecordBuffer;
  // The order of the tests counts: the null flag is read only once the buffer is known to exist.
  // Each of the four cases starts with an empty value, so no stored position is followed.
  const bool create = ToInsert || OpenMode == bomWrite || buffer == nullptr || KDRGetBit(FieldNo, buffer);
  if (!create) {
    const int64_t position = static_cast<int64_t>(le::Load64(buffer + def.GetMemoryOffset()));
    const TDescriptor stored = ReadDescriptor(*FBLOBFile, position, 10141, 10142);
    TCopyChunk(stored.CompressedSize).Copy(*FBLOBFile, *temporary, stored.CompressedSize, 10142, 10142);
    temporary->SetPosition(0);
    // Only the counts that belong to this value come from the store; block size and compression
    // stay those of the field definition.
    descriptor.NumBlocks = stored.NumBlocks;
    descriptor.UncompressedSize = stored.UncompressedSize;
  }
  return OpenBLOBStream(std::move(temporary), descriptor, create, Cursor, OpenMode, FieldNo);
}

void TKDRTemporaryTableData::GetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                               TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                               uint8_t*& pBlobData) {
  TTableLock lock(*this);
  // Both results are cleared first, so a null field gives the caller a zero descriptor and a nil
  // pointer.
  BLOBDescriptor = {};
  pBlobData = nullptr;
  if (KDRGetBit(FieldNo, RecordBuffer)) return;
  if (!FBLOBFile) throw EKDRException(10509, NilPointerText);
  // The store's position is put back at the end, so a direct read does not move it for other code
  // that uses the stream.
  const int64_t kept = FBLOBFile->GetPosition();
  const int64_t position = static_cast<int64_t>(le::Load64(RecordBuffer + FieldDef(FieldNo).GetMemoryOffset()));
  const TDescriptor stored = ReadDescriptor(*FBLOBFile, position, 10509, 10510);
  BLOBDescriptor.NumBlocks = stored.NumBlocks;
  BLOBDescriptor.UncompressedSize = stored.UncompressedSize;
  BLOBDescriptor.CompressedSize = stored.CompressedSize;
  if (stored.CompressedSize > 0) {
    // The block passes to the caller, who gives it back through FreeDirectBlobData. If the read
    // fails it is freed and the pointer cleared here, so the caller is not left with a freed
    // block.
    pBlobData = static_cast<uint8_t*>(KDRMemoryManager->GetMem(stored.CompressedSize));
    try {
      KDRReadStreamBuffer(pBlobData, static_cast<int32_t>(stored.CompressedSize), *FBLOBFile, 10510);
    } catch (...) {
      KDRMemoryManager->FreeAndNillMem(pBlobData);
      throw;
    }
  }
  FBLOBFile->SetPosition(kept);
}

void TKDRTemporaryTableData::SetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                               TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                               uint8_t*& pBlobData) {
  TTableLock lock(*this);
  if (!FBLOBFile) throw EKDRException(10506, NilPointerText);
  // The uncompressed size decides what counts as empty, as it does for a stream, and the data
  // pointer is not looked at.
  if (BLOBDescriptor.UncompressedSize == 0) {
    KDRSetBit(true, FieldNo, RecordBuffer);
    return;
  }
  // Checked before AppendBLOB, so that a bad size or a missing buffer adds no descriptor to the
  // store. A nil pointer is accepted only with a size of 0.
  if (BLOBDescriptor.CompressedSize < 0 || BLOBDescriptor.CompressedSize > TKDRMemoryManager::MaxBlockSize ||
      (BLOBDescriptor.CompressedSize > 0 && pBlobData == nullptr))
    throw EKDRException(10508, WriteText, {FBLOBFile->GetSize(), FBLOBFile->GetSize(), BLOBDescriptor.CompressedSize,
                                           int64_t{0}});
  const int64_t position = AppendBLOB(BLOBDescriptor.NumBlocks, BLOBDescriptor.UncompressedSize,
                                      BLOBDescriptor.CompressedSize, nullptr, pBlobData, 10507, 10508);
  le::Store64(RecordBuffer + FieldDef(FieldNo).GetMemoryOffset(), static_cast<uint64_t>(position));
  KDRSetBit(false, FieldNo, RecordBuffer);
}

void TKDRTemporaryTableData::FreeDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&,
                                                uint8_t*& pBlobData) {
  // A null or empty value has no block, so a nil pointer is simply skipped.
  if (pBlobData) KDRMemoryManager->FreeAndNillMem(pBlobData);
}

}  // namespace kdr
