// KDRDiskBLOBManager: the BLOB store of a disk table. A BLOB field's record
// holds a 6-byte reference (KDRDiskBLOBPages.h); in a memory record buffer
// the 8 bytes after it point to the manager's cache of the field's stored
// form. Small stored forms share BLOB pages found through the table's
// BLOB-page index; large ones get pages of their own with a page list.
//
// Stored in the table's metadata (the owner places it in its file):
//   offset 0, 4 bytes  root page number of the BLOB-page index, int32; -1 without one
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/KDRCompressedBLOBFormat.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRBTreePageIndexes.h"
#include "engine/tables/KDRDiskBLOBPages.h"

namespace kdr {

class TKDRBaseFieldManager;
class TKDRBaseRecordManager;

class TKDRDiskBlobManager {
public:
  // All three are not owned; the BLOB-page index is made on PageManager.
  TKDRDiskBlobManager(TKDRPageManager* PageManager, TKDRBaseFieldManager* FieldManager,
                      TKDRBaseRecordManager* RecordManager);
  // Frees any cache still left (see CheckCachesReleased).
  ~TKDRDiskBlobManager();
  TKDRDiskBlobManager(const TKDRDiskBlobManager&) = delete;
  TKDRDiskBlobManager& operator=(const TKDRDiskBlobManager&) = delete;

  // 20150 "Blob cache not released" while a record buffer still holds a
  // cache of this manager; the owner asks before it frees the manager.
  void CheckCachesReleased() const;

  void LoadMetadata(plat::TStream& Stream);
  void SaveMetadata(plat::TStream& Stream);
  // The root page of a new table's BLOB-page index, for session -2.
  void CreateBlobPageIndex();
  // With BLOB fields: deletes the BLOBs of every record and empties the index.
  void Empty(int32_t SessionID);
  // With BLOB fields: Empty, then drops the index.
  void Delete(int32_t SessionID);

  // Loads the field's stored form into a new cache when the field has none
  // and refers to a stored BLOB.
  void ReadBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
  // Stores a modified cache on BLOB pages (the old stored BLOB goes first),
  // writes the new reference into the record buffer and frees the cache.
  void WriteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
  void WriteBlobs(int32_t SessionID, uint8_t* RecordBuffer);
  // Unless the field is null: deletes its stored BLOB; the reference becomes
  // (-1, 0xFFFF) and its cache is no longer modified.
  void DeleteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
  void DeleteBlobs(int32_t SessionID, uint8_t* RecordBuffer);

  // Writes the field's stored form to Stream at its position and sets the
  // descriptor's NumBlocks and UncompressedSize (0 and 0 for a null field).
  void CopyBlobFromRecordBufferToStream(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                        TKDRBLOBDescriptor& BLOBDescriptor, plat::TStream& Stream);
  // Takes the stored form of a written BLOB stream of the dataset layer into
  // a new modified cache; the field becomes null when the stream is empty.
  void CopyBlobFromStreamToRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, TKDRStream* Stream);
  // Frees the field's cache, unless it is modified and ForceClear is false.
  void ClearBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear);
  // Lends the stored form (the caller must not free it); 20291 when the
  // field's BLOB cannot be read.
  void GetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                         TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData);
  // Installs a copy of a stored form as a new modified cache.
  void SetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                         const TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                         const uint8_t* pBlobData);

  TKDRBTreeBlobPageIndex* GetBlobPageIndex() const { return FBlobPageIndex.get(); }
  // The field's cache, nullptr when it has none (a pointer this manager did
  // not make, or has freed, does not count).
  TKDRDiskBLOBCache* GetCache(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  size_t GetCacheCount() const { return FBlobCacheList.size(); }

private:
  const TKDRFieldDef& BlobField(int32_t FieldNo) const;
  TKDRPageItemID GetReference(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  void SetReference(uint8_t* RecordBuffer, int32_t FieldNo, const TKDRPageItemID& Reference) const;
  TKDRDiskBLOBCache* NewCache(uint8_t* RecordBuffer, int32_t FieldNo);
  void FreeCache(uint8_t* RecordBuffer, int32_t FieldNo);
  bool IsFieldNull(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  void SetFieldNull(uint8_t* RecordBuffer, int32_t FieldNo, bool Null) const;

  // The stored BLOB of a reference into a cache, and its removal.
  void ReadStored(int32_t SessionID, const TKDRPageItemID& Reference, TKDRDiskBLOBCache& Cache);
  void ReadSmall(int32_t SessionID, const TKDRPageItemID& Reference, TKDRDiskBLOBCache& Cache);
  void DeleteStored(int32_t SessionID, const TKDRPageItemID& Reference);
  void DeleteSmall(int32_t SessionID, const TKDRPageItemID& Reference);
  TKDRPageItemID StoreSmall(int32_t SessionID, const TKDRDiskBLOBCache& Cache);

  TKDRPageManager* LPageManager;          // not owned
  TKDRBaseFieldManager* LFieldManager;    // not owned
  TKDRBaseRecordManager* LRecordManager;  // not owned; walked when emptying
  std::vector<std::unique_ptr<TKDRDiskBLOBCache>> FBlobCacheList;
  std::unique_ptr<TKDRBTreeBlobPageIndex> FBlobPageIndex;
  TKDRLargeBlobPages FLargeBlobs;
};

}  // namespace kdr
