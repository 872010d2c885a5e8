// KDRDiskTableMetadata: the disk table's metadata file (its definitions and
// index roots) and MostUpdated file (last autoincrement values, table state,
// record count), and the repair of a table whose counters or record-page
// index disagree with its record pages.
#include "engine/tables/KDRDiskTable.h"

#include <cstring>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRDiskDatabase.h"

namespace kdr {

void TKDRDiskTableData::SaveMetadata(int32_t SessionID) {
  // What opens kept of the table goes before anything is written.
  LDiskDatabaseData->GetTableOpenCache().Drop(FTableID);
  TKDRMemoryStream stream;
  FFieldManager->SaveMetadata(stream);
  FIndexManager->SaveMetadata(stream);
  FConstraintManager->SaveMetadata(stream);
  GetDiskRecordManager()->SaveMetadata(stream);
  FBlobManager->SaveMetadata(stream);
  FTableMetadataFile->WriteFile(SessionID, stream.GetBuffer(), static_cast<int32_t>(stream.GetSize()), acaZLIB, 1);
}

bool TKDRDiskTableData::OpenCacheHolds(int32_t SessionID, uint64_t& FileChanges) const {
  // A single-user file is this process's alone (see TKDRMostUpdatedCopy).
  if (IsMultiUser()) return false;
  const TKDRDatabaseFile& file = DiskPageManager()->GetDatabaseFile();
  const TKDRSessionPageInfo* session = FPageManager->FindSession(SessionID);
  if (session != nullptr && session->HasChanges()) return false;
  FileChanges = file.GetChangeCount();
  return true;
}

void TKDRDiskTableData::LoadMetadata(int32_t SessionID) {
  TKDRDiskTableOpenCache& cache = LDiskDatabaseData->GetTableOpenCache();
  const int32_t metadataPageNo = FTableMetadataFile->GetStartPageNo();
  uint64_t fileChanges = 0;
  std::vector<uint8_t> kept;
  TKDRMemoryStream stream;
  if (OpenCacheHolds(SessionID, fileChanges) && cache.CopyMetadata(FTableID, metadataPageNo, fileChanges, kept)) {
    stream.Write(kept.data(), static_cast<int32_t>(kept.size()));
    stream.SetPosition(0);
  } else {
    int32_t size = 0, decompressedSize = 0;
    uint8_t algorithm = 0;
    bool changed = false;
    FTableMetadataFile->GetFileSize(SessionID, size, decompressedSize, algorithm, changed, true);
    if (decompressedSize < 0) throw EKDRException(20164, "Invalid table header data");
    // Read before anything of the stated size is taken: a damaged header
    // cannot make the table allocate its size.
    FTableMetadataFile->ReadContent(SessionID, true, stream);
    // Kept under the count the file has after the read: reading itself may
    // count as a change (mapped reads starting).
    if (OpenCacheHolds(SessionID, fileChanges))
      cache.KeepMetadata(FTableID, metadataPageNo, fileChanges, stream.GetBuffer(), stream.GetSize());
  }
  try {
    FFieldManager->LoadMetadata(stream);
    // Field sizes from a damaged file can sum to a record that no 32-bit
    // size holds; the table tells that as damaged metadata.
    (void)FFieldManager->GetFieldDefs()->GetMemoryRecordBufferSize();
    (void)FFieldManager->GetFieldDefs()->GetDiskRecordBufferSize();
  } catch (const plat::EIntOverflow&) {
    throw EKDRException(20164, "Invalid table header data");
  }
  FIndexManager->LoadMetadata(stream);
  FConstraintManager->LoadMetadata(stream);
  GetDiskRecordManager()->LoadMetadata(stream);
  FBlobManager->LoadMetadata(stream);
}

uint64_t TKDRDiskTableData::ForeignChangesOf(int32_t SessionID) const {
  return FPageManager->GetForeignChangeCount(SessionID);
}

void TKDRDiskTableData::SaveMostUpdated(int32_t SessionID, bool UntilCommit) {
  const bool singleUser = !IsMultiUser();
  if (singleUser) WriteOtherPendingMostUpdated(SessionID);
  const int32_t n = FFieldManager->GetFieldDefs()->GetCount();
  const int32_t bufferSize = 32 * n + 32;
  uint8_t* buffer = FMostUpdatedCopy.Rewrite(bufferSize);
  int32_t offset = 0;
  FFieldManager->SaveMostUpdated(buffer, bufferSize, offset);
  GetDiskRecordManager()->SaveMostUpdated(buffer, bufferSize, offset);
  // In multi-user work another process reads the counters from the file
  // under its next lock: they are written every time.
  const bool keep = singleUser && UntilCommit;
  if (!keep) FTableMostUpdatedFile->WriteFile(SessionID, buffer, offset, 0, 0);
  if (singleUser) FMostUpdatedCopy.Keep(SessionID, offset, keep, ForeignChangesOf(SessionID));
}

void TKDRDiskTableData::WritePendingMostUpdated(int32_t SessionID) {
  if (SessionID == -1 || FMostUpdatedCopy.PendingSession() != SessionID || !FTableMostUpdatedFile) return;
  FTableMostUpdatedFile->WriteFile(SessionID, FMostUpdatedCopy.Data(), FMostUpdatedCopy.Size(), 0, 0);
  FMostUpdatedCopy.MarkWritten(ForeignChangesOf(SessionID));
}

void TKDRDiskTableData::WriteOtherPendingMostUpdated(int32_t SessionID) {
  const int32_t pending = FMostUpdatedCopy.PendingSession();
  if (pending != SessionID) WritePendingMostUpdated(pending);
}

void TKDRDiskTableData::LoadMostUpdated(int32_t SessionID) { ReadMostUpdated(SessionID, false); }

void TKDRDiskTableData::ReadMostUpdated(int32_t SessionID, bool CountersOnly) {
  if (!FTableMostUpdatedFile) throw EKDRException(20176, "Pointer is nil");
  TKDRDiskTablePagesCacheManager& validity = DiskPageManager()->GetTablePagesCacheManager();
  const bool singleUser = !IsMultiUser();
  const bool kept = singleUser && FMostUpdatedCopy.HoldsFor(SessionID, ForeignChangesOf(SessionID));
  TKDRMemoryStream content;
  const uint8_t* buffer = nullptr;
  int32_t contentSize = 0;
  if (kept) {
    buffer = FMostUpdatedCopy.Data();
    contentSize = FMostUpdatedCopy.Size();
  } else {
    if (singleUser) WriteOtherPendingMostUpdated(SessionID);
    const bool synchronize = !validity.GetIsMostUpdatedLoaded(SessionID, FTableID);
    int32_t size = 0, decompressedSize = 0;
    uint8_t algorithm = 0;
    bool changed = false;
    FTableMostUpdatedFile->GetFileSize(SessionID, size, decompressedSize, algorithm, changed, synchronize);
    if (decompressedSize < 0) throw EKDRException(20164, "Invalid table header data");
    // Read before anything of the stated size is taken (see LoadMetadata).
    FTableMostUpdatedFile->ReadContent(SessionID, changed, content);
    buffer = static_cast<const uint8_t*>(content.GetBuffer());
    contentSize = static_cast<int32_t>(content.GetSize());
  }
  int32_t offset = 0;
  if (CountersOnly) {
    // The last autoincrement values are skipped: the ones in memory may
    // already have been raised for the record being posted.
    if (contentSize < 4) throw EKDRException(20164, "Invalid table header data");
    const int64_t n = le::LoadI32(buffer);
    if (n < 0 || 4 + 8 * n > contentSize) throw EKDRException(20164, "Invalid table header data");
    offset = static_cast<int32_t>(4 + 8 * n);
  } else {
    FFieldManager->LoadMostUpdated(buffer, contentSize, offset);
  }
  TKDRDiskRecordManager* records = GetDiskRecordManager();
  const int32_t stateBefore = records->GetTableState();
  const int64_t countBefore = records->GetRecordCount();
  records->LoadMostUpdated(buffer, contentSize, offset);
  // Counters other than the ones in memory: another process committed
  // changes (or a rollback undid this one's), so the counts the indexes keep
  // of their pages may no longer hold.
  if (records->GetTableState() != stateBefore || records->GetRecordCount() != countBefore) {
    records->GetRecordPageIndex()->DropCachedCounts();
    FIndexManager->DropCachedCounts();
    // Opening checked the count it read; one read later in multi-user work
    // is checked by the next record number.
    if (IsMultiUser() && records->GetRecordCount() != countBefore) records->MarkRecordCountUnchecked();
  }
  if (singleUser && !kept) FMostUpdatedCopy.Keep(SessionID, buffer, contentSize, false, ForeignChangesOf(SessionID));
  validity.SetIsMostUpdatedLoaded(SessionID, FTableID, records->GetTableState());
}

void TKDRDiskTableData::LoadOrRepair(int32_t SessionID) {
  bool consistent = true;
  try {
    LoadMostUpdated(SessionID);
    GetDiskRecordManager()->ValidateRecordPageIndex(SessionID);
  } catch (const plat::Exception&) {
    consistent = false;
  }
  if (consistent) return;
  TKDRDiskRecordManager* records = GetDiskRecordManager();
  if (records->GetDiskRecordBufferSize() >= FPageManager->GetPageDataSize())
    throw EKDRException(10512, "Cannot repair page index for large table. Table name: \"%s\"", {GetTableName()});
  records->RebuildRecordPageIndex(SessionID);
  SaveMetadata(SessionID);
  FTableMostUpdatedFile->InitFileHeader(SessionID);
  SaveMostUpdated(SessionID);
  ApplyChanges(SessionID, false);
}

}  // namespace kdr
