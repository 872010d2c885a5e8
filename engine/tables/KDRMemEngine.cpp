// The "MEMORY" database and its in-memory tables: schema set-up, the record
// flow, record numbers in physical order, and BLOBs in memory blocks.
#include "engine/tables/KDRMemEngine.h"

#include <cstring>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseTableScopes.h"

namespace kdr {

using tablescopes::InTransactionOf;
using tablescopes::TTableLock;

namespace {

// Keeps whole tables in memory: records sit in numbered slots of a record manager, and a BLOB
// field of a record buffer holds just a block number, which FBLOBBlocks maps to the compressed
// bytes. Insert, update and delete fill a TKDRRecordFlowSteps and hand it to the inherited Run
// methods. A new BLOB value gets its block while the record buffer is edited, before the record is
// stored. The block it replaces is freed at once if the stored record does not hold it, otherwise
// after a successful update. Block numbers of the stored record must therefore be read before that
// record changes.
constexpr const char* NilPointerText = "Nil pointer occured";
// The head is 4 bytes of NumBlocks and 8 of UncompressedSize; a value of 100 compressed bytes
// takes a block of 112.
constexpr int32_t BlockHeadSize = 12;

}  // namespace

// ---------------------------------------------------------------------------
// TKDRMemoryDatabaseData

TKDRMemoryDatabaseData::TKDRMemoryDatabaseData() {
  FPageManager = nullptr;
  FDatabaseName = "MEMORY";
}

// Runs while the object is still a complete TKDRMemoryDatabaseData, before the base destructor
// starts.
TKDRMemoryDatabaseData::~TKDRMemoryDatabaseData() { KDRDeleteOwnTables(*this, 10258); }

// The ID is set before the base class connects the session, so the base already sees 0. Sessions
// of this database share that ID, so it cannot tell them apart.
void TKDRMemoryDatabaseData::ConnectSession(TKDRBaseSession* Session) {
  Session->SetSessionID(0);
  TKDRDatabaseData::ConnectSession(Session);
}

// The lock covers both making the table and adding it to the list. Ownership moves into
// AddTableData; the caller gets a plain pointer and must not delete it.
TKDRTableData* TKDRMemoryDatabaseData::CreateTableData(TKDRCursor* Cursor) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  auto table = std::make_unique<TKDRMemoryTableData>(this, 1000);
  table->SetTableName(Cursor->FTableName);
  return AddTableData(std::move(table));
}

// The counter starts at 0 and is raised before it is returned, so the first ID is 1.
int32_t TKDRMemoryDatabaseData::GetNewObjectId() {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  return ++FLastObjectID;
}

TKDRMemoryDatabaseData* KDRMemoryDatabase = nullptr;

TKDRMemoryDatabaseData& KDRMemoryDatabaseData() {
  if (KDRMemoryDatabase == nullptr) throw EKDRException(20007, "Database Engine is not initialized");
  return *KDRMemoryDatabase;
}

// ---------------------------------------------------------------------------
// TKDRMemoryTableData: schema and life

TKDRMemoryTableData::TKDRMemoryTableData(TKDRDatabaseData* aDatabaseData, int32_t AllocRecordsBy)
    : TKDROwnPagesTableData(aDatabaseData),
      FMemoryPageManager(std::make_unique<TKDRMemoryPageManager>()),
      FAllocRecordsBy(AllocRecordsBy) {
  // The inherited pointer is a second, non-owning view of FMemoryPageManager; the destructor has
  // to clear it before the manager goes.
  FPageManager = FMemoryPageManager.get();
  FDisableTempFiles = true;
}

// Tears down in order of dependence: records and indexes first, while their managers still exist,
// then blocks, index manager and page manager. Virtual calls made here reach this class's own
// versions.
TKDRMemoryTableData::~TKDRMemoryTableData() {
  try {
    EmptyTable(nullptr);
    DeleteAllIndexes(nullptr);
    FMemoryPageManager->ApplyChanges(-2);
  } catch (...) {
    // A destructor must not throw; the blocks and pages are freed below.
  }
  // Needed again because EmptyTable may have thrown before it reached the blocks; after a clean
  // run the map is empty and this does nothing.
  FreeAllBlocks();
  // The index manager works on the page manager: it goes first.
  FIndexManager.reset();
  FPageManager = nullptr;
  FMemoryPageManager.reset();
}

// The old manager is released before the new one is made, so two sets of record slots are not held
// at once. If making the new one throws, the table is left without a record manager.
std::unique_ptr<TKDRBaseRecordManager> TKDRMemoryTableData::CreateRecordManager() {
  FRecordManager.reset();
  return std::make_unique<TKDRMemoryRecordManager>(GetRecordBufferSize(), FAllocRecordsBy);
}

// All constraint types are checked before the new manager is made, so an unsupported one leaves
// FConstraintManager empty rather than half filled.
void TKDRMemoryTableData::CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) {
  FConstraintManager.reset();
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TKDRConstraintType type = ConstraintDefs.GetDef(i)->GetConstraintType();
    if (type != ctPK && type != ctUnique && type != ctNotNull && type != ctCheck)
      throw EKDRException(30040, "Not implemented yet");
  }
  FConstraintManager = std::make_unique<TKDRBaseConstraintManager>(this);
  TKDRTableData::CreateConstraintManager(ConstraintDefs);
}

// Without a cursor the table keeps the name it already has. In design mode a table without fields
// is let through.
void TKDRMemoryTableData::CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                                      TKDRConstraintDefs* ConstraintDefs) {
  if ((FieldDefs == nullptr || FieldDefs->GetCount() == 0) && !KDRDesignMode)
    throw EKDRException(10025, "Error creating table - no fields were specified");
  if (Cursor) FTableName = Cursor->FTableName;
  CreateManagers(Cursor, FieldDefs, IndexDefs, ConstraintDefs);
  CreateIndexes(Cursor);
}

void TKDRMemoryTableData::EmptyTable(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  TKDRTableData::EmptyTable(nullptr);
  // Every BLOB block of the table goes, also those of changes that were
  // never stored.
  FreeAllBlocks();
  // The destructor also comes here for a table whose managers were never created, hence the test.
  if (FRecordManager) FRecordManager->Empty(-2);
  FMemoryPageManager->ApplyChanges(-2);
}

// ---------------------------------------------------------------------------
// Slots and record numbers

TKDRMemoryRecordManager& TKDRMemoryTableData::Records(int32_t NilPointerCode) {
  // The cast gives null both for a missing manager and for one of another class, so both end in
  // the exception. The caller passes its own error code, which tells the failing operation.
  auto* records = dynamic_cast<TKDRMemoryRecordManager*>(FRecordManager.get());
  if (records == nullptr) throw EKDRException(NilPointerCode, NilPointerText);
  return *records;
}

int64_t TKDRMemoryTableData::GetRecordSlotCount(int32_t SessionID) {
  // Deleted slots keep their numbers, so the slots reach the last live one.
  const TKDRMemoryRecordManager& records = Records(10009);
  // With live records in slots 2 and 7 the count is 8, not 2. Widening to 64 bits comes before the
  // addition, so the highest int32 ID does not overflow.
  return records.GetRecordCount() == 0 ? 0 : int64_t{records.GetLastRecordID()} + 1;
}

int64_t TKDRMemoryTableData::RecordIDToSlotNo(const TKDRPageItemID& RecordID) { return RecordID.PageNo; }

// The inverse of RecordIDToSlotNo: slot 5 becomes {5, 0} and back. SlotNo must fit in an int32, as
// PageNo is one.
TKDRPageItemID TKDRMemoryTableData::SlotNoToRecordID(int64_t SlotNo) {
  return {static_cast<int32_t>(SlotNo), 0};
}

// A record number counts live records, while a slot number also counts deleted ones, so the record
// manager translates. A negative slot means there is no such record, and the cursor then stays
// where it was.
void TKDRMemoryTableData::InternalSetRecNo(TKDRCursor* Cursor, int64_t RecNo) {
  TTableLock lock(*this);
  const int32_t slot = Records(10074).GetSlotNoByRecNo(RecNo);
  if (slot >= 0) Cursor->CurrentRecordID = {slot, 0};
}

// The cursor must stand on a record of this table, since its PageNo is taken as the slot number.
int64_t TKDRMemoryTableData::InternalGetRecNo(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  return Records(10033).GetRecNoBySlotNo(Cursor->CurrentRecordID.PageNo);
}

int64_t TKDRMemoryTableData::InternalGetRecordCount(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  return Records(10009).GetRecordCount();
}

int64_t TKDRMemoryTableData::LastAutoincValue(int32_t FieldNo, TKDRBaseSession* Session) {
  return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

// ---------------------------------------------------------------------------
// The record flow

bool TKDRMemoryTableData::InsertRecord(TKDRCursor* Cursor) {
  TKDRRecordFlowSteps steps;
  steps.NoRecordManagerCode = 10010;
  steps.NoRecordBufferCode = 10018;
  // The slot number in PageNo is the whole record ID here; the item part is set to 0 so that it
  // equals what SlotNoToRecordID gives for the same slot.
  steps.AfterStore = [Cursor] { Cursor->CurrentRecordID.PageItemNo = 0; };
  // Inside a transaction the changes are not applied with the statement but left to the
  // transaction.
  steps.ApplyChanges = !InTransactionOf(Cursor);
  return RunInsertRecord(Cursor, steps);
}

bool TKDRMemoryTableData::UpdateRecord(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  // The blocks the stored record held are freed once the new record is
  // stored; a failed update leaves the stored record and its blocks alone.
  const std::vector<uint64_t> before = StoredBlockNos(Cursor->CurrentRecordID);
  TKDRRecordFlowSteps steps;
  steps.NoRecordManagerCode = 10014;
  steps.NoRecordBufferCode = 10017;
  steps.ApplyChanges = !InTransactionOf(Cursor);
  if (!RunUpdateRecord(Cursor, steps)) return false;
  // A block is kept when the new record still names it. With old numbers {0, 7, 9} and new ones
  // {0, 7, 12}, just 9 is freed. An empty vector, as for a table without blocks, skips the loop.
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != 0 && before[i] != BlockNoOf(Cursor->FCurrentRecordBuffer, static_cast<int32_t>(i)))
      FreeBlock(before[i]);
  return true;
}

bool TKDRMemoryTableData::DeleteRecord(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  // The record's blocks go once it is removed; a failed delete keeps them.
  const TKDRPageItemID recordID = Cursor->CurrentRecordID;
  // Once the record is deleted its block numbers can no longer be read, so they are collected
  // first.
  const std::vector<uint64_t> before = StoredBlockNos(recordID);
  TKDRRecordFlowSteps steps;
  steps.NoRecordManagerCode = 10013;
  steps.NoRecordBufferCode = 10013;
  steps.ApplyChanges = !InTransactionOf(Cursor);
  if (!RunDeleteRecord(Cursor, steps)) return false;
  for (uint64_t blockNo : before)
    if (blockNo != 0) FreeBlock(blockNo);
  return true;
}

// ---------------------------------------------------------------------------
// BLOB blocks

bool TKDRMemoryTableData::IsBLOBField(int32_t FieldNo) const {
  return IsBlobFieldType(FieldDef(FieldNo).GetBaseFieldType());
}

// Returns 0 for a field that is not a BLOB and for a null one, so callers can loop over all fields
// without testing types. The flag is tested before the number because a cleared field may still
// hold an old number.
uint64_t TKDRMemoryTableData::BlockNoOf(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  if (!IsBLOBField(FieldNo) || KDRGetBit(FieldNo, RecordBuffer)) return 0;
  return le::Load64(RecordBuffer + FieldDef(FieldNo).GetMemoryOffset());
}

// Writes number and null flag together so that they agree: block 12 clears the flag, block 0 sets
// it. FieldNo must be a BLOB field, as the type is not checked and 8 bytes are overwritten.
void TKDRMemoryTableData::SetBlockNo(uint8_t* RecordBuffer, int32_t FieldNo, uint64_t BlockNo) const {
  le::Store64(RecordBuffer + FieldDef(FieldNo).GetMemoryOffset(), BlockNo);
  KDRSetBit(BlockNo == 0, FieldNo, RecordBuffer);
}

// The table keeps ownership of the block; the pointer is good until that block is freed. An
// unknown number gives null.
uint8_t* TKDRMemoryTableData::BlockOf(uint64_t BlockNo) const {
  const auto found = FBLOBBlocks.find(BlockNo);
  return found == FBLOBBlocks.end() ? nullptr : found->second;
}

// Size includes the head, and the caller fills the whole block. Numbers start at 1, which leaves 0
// to mean no block.
uint64_t TKDRMemoryTableData::NewBlock(int64_t Size) {
  auto* block = static_cast<uint8_t*>(KDRMemoryManager->GetMem(Size));
  try {
    FBLOBBlocks.emplace(++FLastBLOBBlockNo, block);
  } catch (...) {
    // The map did not take the block, so nothing else would free it. The number already drawn is
    // skipped, not handed out again.
    KDRMemoryManager->FreeMem(block);
    throw;
  }
  return FLastBLOBBlockNo;
}

// Zero and unknown numbers are ignored, so callers can pass the result of ReplacedBlockToFree
// without a test.
void TKDRMemoryTableData::FreeBlock(uint64_t BlockNo) {
  const auto found = FBLOBBlocks.find(BlockNo);
  if (found == FBLOBBlocks.end()) return;
  uint8_t* block = found->second;
  // The entry goes before the memory does: if freeing throws, the map does not keep a pointer to a
  // freed block.
  FBLOBBlocks.erase(found);
  KDRMemoryManager->FreeAndNillMem(block);
}

void TKDRMemoryTableData::FreeAllBlocks() {
  for (auto& [blockNo, block] : FBLOBBlocks) {
    try {
      KDRMemoryManager->FreeAndNillMem(block);
    } catch (...) {
      // A damaged guard is reported when a block is freed; the rest are freed all the same.
    }
  }
  // FLastBLOBBlockNo is not reset, so a record buffer that outlives EmptyTable cannot name a later
  // block by chance.
  FBLOBBlocks.clear();
}

std::vector<uint64_t> TKDRMemoryTableData::StoredBlockNos(const TKDRPageItemID& RecordID) {
  std::vector<uint64_t> result;
  // With no blocks in the table there is nothing to look up, which saves reading the record.
  if (!FRecordManager || !FFieldManager || FBLOBBlocks.empty()) return result;
  // At least one byte is asked for, even if the record size is 0. The bytes are read only after
  // grrOK, so they need no clearing.
  auto buffer = TKDRMemBlock<uint8_t>::Uninitialized(std::max(FRecordManager->GetRecordBufferSize(), 1));
  TKDRNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = RecordID;
  info.RecordBuffer = buffer.Get();
  FRecordManager->GetRecordBuffer(-2, info);
  if (info.GetRecordResult != grrOK) return result;
  const int32_t count = FFieldManager->GetFieldDefs()->GetCount();
  // One entry per field, so the index is the field number; fields without a block keep their place
  // as 0.
  result.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) result[static_cast<size_t>(i)] = BlockNoOf(buffer.Get(), i);
  return result;
}

// Suppose the stored record holds block 5. The first new value gives 0, since a cancelled or
// failed update still needs 5; UpdateRecord frees it later. If that value went into block 8, a
// second one gets 8 back, which no stored record names. Without a cursor there is no stored record
// to compare, and OldBlockNo is returned.
uint64_t TKDRMemoryTableData::ReplacedBlockToFree(TKDRCursor* Cursor, int32_t FieldNo, uint64_t OldBlockNo) {
  if (OldBlockNo == 0) return 0;
  if (Cursor) {
    const std::vector<uint64_t> stored = StoredBlockNos(Cursor->CurrentRecordID);
    if (static_cast<size_t>(FieldNo) < stored.size() && stored[static_cast<size_t>(FieldNo)] == OldBlockNo) return 0;
  }
  return OldBlockNo;
}

// Stores the stream's compressed bytes in a new block and puts its number in the cursor's record
// buffer. An unmodified stream, or one of another class, leaves the field as it is; an empty one
// makes it null.
void TKDRMemoryTableData::WriteBLOBFieldToRecordBuffer(TKDRCursor* Cursor, int32_t FieldNo, TKDRStream* BLOBStream) {
  TTableLock lock(*this);
  auto* stream = dynamic_cast<TKDRBaseLocalBLOBStream*>(BLOBStream);
  if (stream == nullptr || !stream->GetModified()) return;
  uint8_t* buffer = Cursor->FCurrentRecordBuffer;
  if (buffer == nullptr) throw EKDRException(10017, NilPointerText);
  const uint64_t replaced = ReplacedBlockToFree(Cursor, FieldNo, BlockNoOf(buffer, FieldNo));
  if (stream->GetSize() == 0) {
    FreeBlock(replaced);
    SetBlockNo(buffer, FieldNo, 0);
    return;
  }
  TKDRCompressedBLOBStream* compressed = stream->GetTemporaryStream();
  plat::TStream& holding = compressed->GetCompressedStream();
  const int64_t compressedSize = holding.GetSize();
  const uint64_t blockNo = NewBlock(compressedSize + BlockHeadSize);
  uint8_t* block = BlockOf(blockNo);
  le::StoreI32(block, static_cast<int32_t>(compressed->GetBLOBDescriptor().NumBlocks));
  le::Store64(block + 4, static_cast<uint64_t>(compressed->GetBLOBDescriptor().UncompressedSize));
  // The stream may stand anywhere after it was written, and the copy needs it from the first byte.
  holding.SetPosition(0);
  int64_t done = 0;
  while (done < compressedSize) {
    // Read takes a 32-bit count, so a pass copies at most 1 GiB; 2.5 GiB takes at least three
    // passes.
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(compressedSize - done, 0x40000000));
    const int32_t got = holding.Read(block + BlockHeadSize + done, chunk);
    if (got <= 0) break;
    done += got;
  }
  // A short read drops the new block. The record buffer still names the old one, which has not
  // been freed yet.
  if (done != compressedSize) {
    FreeBlock(blockNo);
    throw EKDRException(10117,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {int64_t{0}, compressedSize, compressedSize, done});
  }
  FreeBlock(replaced);
  SetBlockNo(buffer, FieldNo, blockNo);
}

// Frees the block without comparing it with the stored record, so no other record buffer may still
// need it. Just the null flag is set; the old number stays in the buffer, where BlockNoOf does not
// look past the flag.
void TKDRMemoryTableData::ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) {
  TTableLock lock(*this);
  if (!FFieldManager->BlobFieldsPresent() || KDRGetBit(FieldNo, RecordBuffer)) return;
  const uint64_t blockNo = le::Load64(RecordBuffer + FieldDef(FieldNo).GetMemoryOffset());
  if (blockNo == 0) throw EKDRException(10118, NilPointerText);
  FreeBlock(blockNo);
  KDRSetBit(true, FieldNo, RecordBuffer);
}

std::unique_ptr<TKDRStream> TKDRMemoryTableData::InternalCreateBlobStream(TKDRCursor* Cursor, bool ToInsert,
                                                                          int32_t FieldNo,
                                                                          TKDRBLOBOpenMode OpenMode) {
  TTableLock lock(*this);
  const TKDRFieldDef& def = FieldDef(FieldNo);
  if (def.GetBLOBBlockSize() == 0) throw EKDRException(10420, "Stream block size = 0 is not allowed");
  TKDRBLOBDescriptor descriptor = FieldBLOBDescriptor(def);
  auto temporary = std::make_unique<TKDRTemporaryStream>(true);
  const uint8_t* buffer = Cursor->FCurrentRecordBuffer;
  // The order of the tests matters: the null flag can be read only when there is a buffer. For a
  // new value the stream starts empty, and the descriptor comes from the field definition alone.
  bool create = OpenMode == bomWrite || buffer == nullptr || KDRGetBit(FieldNo, buffer);
  if (!create) {
    const uint8_t* block = BlockOf(le::Load64(buffer + def.GetMemoryOffset()));
    if (block == nullptr) throw EKDRException(10112, NilPointerText);
    // The head holds no compressed length, so it is worked out from the block: 112 bytes give 100
    // of data.
    const int64_t size = KDRMemoryManager->GetMemoryBufferSize(block);
    descriptor.NumBlocks = le::LoadI32(block);
    descriptor.UncompressedSize = static_cast<int64_t>(le::Load64(block + 4));
    if (size > BlockHeadSize)
      KDRWriteStreamBuffer(block + BlockHeadSize, static_cast<int32_t>(size - BlockHeadSize), *temporary, 10112);
    // Writing left the position at the end, while the BLOB stream is to start from the first byte.
    temporary->SetPosition(0);
  }
  return OpenBLOBStream(std::move(temporary), descriptor, create, Cursor, OpenMode, FieldNo);
}

// Hands out a copy of the compressed bytes, which the caller gives back through
// FreeDirectBlobData. A null field gives a zeroed descriptor and a null pointer.
void TKDRMemoryTableData::GetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                            TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                            uint8_t*& pBlobData) {
  TTableLock lock(*this);
  BLOBDescriptor = {};
  pBlobData = nullptr;
  if (KDRGetBit(FieldNo, RecordBuffer)) return;
  const uint8_t* block = BlockOf(le::Load64(RecordBuffer + FieldDef(FieldNo).GetMemoryOffset()));
  if (block == nullptr) throw EKDRException(10511, NilPointerText);
  const int64_t size = KDRMemoryManager->GetMemoryBufferSize(block);
  BLOBDescriptor.NumBlocks = le::LoadI32(block);
  BLOBDescriptor.UncompressedSize = static_cast<int64_t>(le::Load64(block + 4));
  BLOBDescriptor.CompressedSize = size - BlockHeadSize;
  if (BLOBDescriptor.CompressedSize > 0) {
    pBlobData = static_cast<uint8_t*>(KDRMemoryManager->GetMem(BLOBDescriptor.CompressedSize));
    std::memcpy(pBlobData, block + BlockHeadSize, static_cast<size_t>(BLOBDescriptor.CompressedSize));
  }
}

// Takes bytes that are already compressed, as GetDirectBlobData returns them, and copies them;
// pBlobData stays the caller's. A size of 0 or less makes the field null.
void TKDRMemoryTableData::SetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                            TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                            uint8_t*& pBlobData) {
  TTableLock lock(*this);
  const uint64_t replaced = ReplacedBlockToFree(Cursor, FieldNo, BlockNoOf(RecordBuffer, FieldNo));
  if (BLOBDescriptor.CompressedSize <= 0) {
    FreeBlock(replaced);
    SetBlockNo(RecordBuffer, FieldNo, 0);
    return;
  }
  if (pBlobData == nullptr) throw EKDRException(10511, NilPointerText);
  const uint64_t blockNo = NewBlock(BLOBDescriptor.CompressedSize + BlockHeadSize);
  uint8_t* block = BlockOf(blockNo);
  le::StoreI32(block, BLOBDescriptor.NumBlocks);
  le::Store64(block + 4, static_cast<uint64_t>(BLOBDescriptor.UncompressedSize));
  std::memcpy(block + BlockHeadSize, pBlobData, static_cast<size_t>(BLOBDescriptor.CompressedSize));
  // The old block goes last, so an exception while the new one is made leaves the buffer's value
  // intact.
  FreeBlock(replaced);
  SetBlockNo(RecordBuffer, FieldNo, blockNo);
}

// Frees the caller's copy, not the table's block, and accepts a null pointer.
void TKDRMemoryTableData::FreeDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&,
                                             uint8_t*& pBlobData) {
  TTableLock lock(*this);
  if (pBlobData) KDRMemoryManager->FreeAndNillMem(pBlobData);
}

}  // namespace kdr
