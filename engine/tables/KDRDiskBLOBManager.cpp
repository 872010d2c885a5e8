// KDRDiskBLOBManager: per-record caches of stored BLOB forms, their storing on
// shared or own BLOB pages, and their reading and removal.
#include "engine/tables/KDRDiskBLOBManager.h"

#include <algorithm>
#include <cstring>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseRecordManager.h"
#include "engine/tables/KDRDiskTablePageHold.h"

namespace kdr {

namespace {

// Moves BLOB values between disk pages and the caches that record buffers point to. Reading
// follows a record's reference and fills a cache. A new value arrives as a modified cache while
// the record keeps its old reference; writing then deletes the old stored form, stores the new one
// and replaces the reference. Small forms share pages counted in the BLOB-page index, large ones
// go to pages of their own. The cache list owns the caches and record buffers hold bare pointers,
// so a pointer counts only when the list contains it.
constexpr int32_t WriteRootCode = 20134;
constexpr int32_t ReadRootCode = 20151;
constexpr int32_t WriteStoredFormCode = 20163;
constexpr int32_t ReadStoredFormCode = 20173;

// Page 0 is what a zeroed record buffer holds and -1 is what NoBlob writes, so both mean that
// nothing is stored.
bool RefersToStoredBlob(const TKDRPageItemID& Reference) { return Reference.PageNo != 0 && Reference.PageNo != -1; }

const TKDRPageItemID NoBlob{-1, KDRLargeBlobItemNo};

}  // namespace

TKDRDiskBlobManager::TKDRDiskBlobManager(TKDRPageManager* PageManager, TKDRBaseFieldManager* FieldManager,
                                         TKDRBaseRecordManager* RecordManager)
    : LPageManager(PageManager),
      LFieldManager(FieldManager),
      LRecordManager(RecordManager),
      FBlobPageIndex(std::make_unique<TKDRBTreeBlobPageIndex>(PageManager)),
      FLargeBlobs(PageManager) {}

TKDRDiskBlobManager::~TKDRDiskBlobManager() {
  // BlobData comes from the memory manager and is released here by hand; the list itself then
  // frees the cache objects.
  for (auto& cache : FBlobCacheList)
    if (cache->BlobData) KDRMemoryManager->FreeAndNillMem(cache->BlobData);
}

void TKDRDiskBlobManager::CheckCachesReleased() const {
  if (!FBlobCacheList.empty()) throw EKDRException(20150, "Blob cache not released");
}

// The root page number is all that the index needs to be opened again. A stream that ends before 4
// bytes are read fails with 20151.
void TKDRDiskBlobManager::LoadMetadata(plat::TStream& Stream) {
  uint8_t bytes[4];
  KDRReadStreamBuffer(bytes, 4, Stream, ReadRootCode);
  FBlobPageIndex->OpenIndex(le::LoadI32(bytes));
}

void TKDRDiskBlobManager::SaveMetadata(plat::TStream& Stream) {
  uint8_t bytes[4];
  le::StoreI32(bytes, FBlobPageIndex->GetRootPageNo());
  KDRWriteStreamBuffer(bytes, 4, Stream, WriteRootCode);
}

void TKDRDiskBlobManager::CreateBlobPageIndex() {
  FBlobPageIndex->CreateIndex(-2);
}

// Every access to a field's slot below goes through this range check: with two fields, 1 passes
// while -1 and 2 raise 30402. The field's type is not checked, so callers must pass the number of
// a BLOB field.
const TKDRFieldDef& TKDRDiskBlobManager::BlobField(int32_t FieldNo) const {
  TKDRFieldDefs* defs = LFieldManager->GetFieldDefs();
  if (FieldNo < 0 || FieldNo >= defs->GetCount()) throw EKDRException(30402, "Field #%d not found", {FieldNo});
  return *defs->GetDef(FieldNo);
}

TKDRPageItemID TKDRDiskBlobManager::GetReference(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  const uint8_t* p = RecordBuffer + BlobField(FieldNo).GetMemoryOffset();
  return {le::LoadI32(p), le::Load16(p + 4)};
}

// Writes bytes 0 to 5 of the slot and leaves the cache pointer from byte 6 on alone, so a
// reference can change while the field keeps its cache.
void TKDRDiskBlobManager::SetReference(uint8_t* RecordBuffer, int32_t FieldNo, const TKDRPageItemID& Reference) const {
  uint8_t* p = RecordBuffer + BlobField(FieldNo).GetMemoryOffset();
  le::StoreI32(p, Reference.PageNo);
  le::Store16(p + 4, Reference.PageItemNo);
}

// The pointer is copied out with memcpy because its place, 6 bytes into the slot, need not be
// aligned. It is compared with the live caches and not followed before one matches, so a copied
// buffer whose cache has been freed gives nullptr. The search is linear in the number of live
// caches.
TKDRDiskBLOBCache* TKDRDiskBlobManager::GetCache(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  TKDRDiskBLOBCache* pointer = nullptr;
  std::memcpy(&pointer, RecordBuffer + BlobField(FieldNo).GetMemoryOffset() + 6, sizeof(pointer));
  if (!pointer) return nullptr;
  for (const auto& cache : FBlobCacheList)
    if (cache.get() == pointer) return pointer;
  return nullptr;
}

// Overwrites the pointer slot without looking at it, so a caller must first see to it that the
// field has no cache: ReadBlob returns early when there is one, and the two methods that install a
// new value call FreeCache.
TKDRDiskBLOBCache* TKDRDiskBlobManager::NewCache(uint8_t* RecordBuffer, int32_t FieldNo) {
  FBlobCacheList.push_back(std::make_unique<TKDRDiskBLOBCache>());
  TKDRDiskBLOBCache* cache = FBlobCacheList.back().get();
  std::memcpy(RecordBuffer + BlobField(FieldNo).GetMemoryOffset() + 6, &cache, sizeof(cache));
  return cache;
}

void TKDRDiskBlobManager::FreeCache(uint8_t* RecordBuffer, int32_t FieldNo) {
  // Looked up before the slot is cleared, since the slot is the field's only link to its cache.
  // The slot is cleared even when its pointer is not in the list.
  TKDRDiskBLOBCache* cache = GetCache(RecordBuffer, FieldNo);
  TKDRDiskBLOBCache* none = nullptr;
  std::memcpy(RecordBuffer + BlobField(FieldNo).GetMemoryOffset() + 6, &none, sizeof(none));
  if (!cache) return;
  // The data goes first, because erasing the list entry destroys the object that points to it.
  if (cache->BlobData) KDRMemoryManager->FreeAndNillMem(cache->BlobData);
  auto it = std::find_if(FBlobCacheList.begin(), FBlobCacheList.end(),
                         [cache](const std::unique_ptr<TKDRDiskBLOBCache>& c) { return c.get() == cache; });
  FBlobCacheList.erase(it);
}

// The null flags are a bit array at the start of the record buffer, indexed by field number: field
// 1 is the bit 0x02 of the first byte.
bool TKDRDiskBlobManager::IsFieldNull(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  return KDRGetBit(FieldNo, RecordBuffer);
}

void TKDRDiskBlobManager::SetFieldNull(uint8_t* RecordBuffer, int32_t FieldNo, bool Null) const {
  KDRSetBit(Null, FieldNo, RecordBuffer);
}

void TKDRDiskBlobManager::ReadSmall(int32_t SessionID, const TKDRPageItemID& Reference, TKDRDiskBLOBCache& Cache) {
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, Reference.PageNo, ptTableBlob, true));
  TKDRSmallBlobPage view(page.Get());
  // A reference whose entry the page does not hold is damage, reported
  // rather than read as an empty value.
  if (!view.ReadBlob(Cache, Reference)) throw EKDRException(20162, "Cannot read BLOB field value");
  page.Put();
}

// The item number tells the form: 0xFFFF means own pages, other numbers an entry on a shared page,
// except for the one number that both forms may carry. For that one a look at the page decides
// which form is tried first, and an EKDRException leads to the other. If the second try fails too,
// its error reaches the caller.
void TKDRDiskBlobManager::ReadStored(int32_t SessionID, const TKDRPageItemID& Reference, TKDRDiskBLOBCache& Cache) {
  if (Reference.PageItemNo == KDRLargeBlobItemNo) {
    FLargeBlobs.Read(SessionID, Reference.PageNo, Cache);
  } else if (Reference.PageItemNo != KDRAmbiguousBlobItemNo) {
    ReadSmall(SessionID, Reference, Cache);
  } else if (FLargeBlobs.IsPlausible(SessionID, Reference.PageNo)) {
    try {
      FLargeBlobs.Read(SessionID, Reference.PageNo, Cache);
    } catch (const EKDRException&) {
      ReadSmall(SessionID, Reference, Cache);
    }
  } else {
    try {
      ReadSmall(SessionID, Reference, Cache);
    } catch (const EKDRException&) {
      FLargeBlobs.Read(SessionID, Reference.PageNo, Cache);
    }
  }
}

void TKDRDiskBlobManager::ReadBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
  // A cache that is already there wins, so a modified value not yet written is not replaced by the
  // stored one.
  if (GetCache(RecordBuffer, FieldNo)) return;
  const TKDRPageItemID reference = GetReference(RecordBuffer, FieldNo);
  // Having nothing stored is no error here; the callers that need a value check for a missing
  // cache afterwards.
  if (!RefersToStoredBlob(reference)) return;
  TKDRDiskBLOBCache* cache = NewCache(RecordBuffer, FieldNo);
  try {
    ReadStored(SessionID, reference, *cache);
  } catch (...) {
    // A cache left behind by a failed read would make the next call return early as if the value
    // had been loaded.
    FreeCache(RecordBuffer, FieldNo);
    throw;
  }
}

// Puts the entry on a page the index offers or else on a new one, then counts it in the index. The
// size counted includes the entry head: with a head of 22 bytes, 100 stored bytes take 122. The
// reference is only returned; WriteBlob puts it into the record.
TKDRPageItemID TKDRDiskBlobManager::StoreSmall(int32_t SessionID, const TKDRDiskBLOBCache& Cache) {
  const int64_t storedSize = KDRMemoryManager->GetMemoryBufferSize(Cache.BlobData);
  const int32_t blobSize = static_cast<int32_t>(storedSize + KDRBlobEntryHeadSize);
  const int32_t pageDataSize = LPageManager->GetPageDataSize();
  int32_t pageNo = -1;
  TKDRPageHold page;
  TKDRFoundPageEntry found;
  if (FBlobPageIndex->FindPageForNewBlob(SessionID, blobSize, pageNo, &found)) {
    page = TKDRPageHold(LPageManager, LPageManager->GetPage(SessionID, pageNo, ptTableBlob, true));
  } else {
    page = TKDRPageHold(LPageManager, LPageManager->AddPage(SessionID, ptTableBlob));
    pageNo = page->GetPageNo();
    // A page just added must have its count set before the view below asks where its entries end.
    TKDRSmallBlobPage(page.Get()).SetBlobCount(0);
  }
  TKDRSmallBlobPage view(page.Get());
  const int32_t offset = view.GetBlobsEndOffset();
  // The index chose the page by its own count, so the page itself is asked again before anything
  // is written to it. The sum is taken in 64 bits and cannot overflow.
  if (static_cast<int64_t>(offset) + blobSize > pageDataSize)
    throw EKDRException(20290,
                        "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
                        "SizeInBlobPageIndex=%d",
                        {static_cast<int32_t>(view.GetBlobCount()), offset, blobSize, pageDataSize,
                         FBlobPageIndex->GetBlobPageAllocatedSpace(SessionID, pageNo)});
  TKDRPageItemID reference;
  view.AddBlob(Cache, reference);
  // The entry is already on the page at this point. If the index fails to count it, it is taken
  // off again, so that the page and the index still agree on the space in use.
  try {
    FBlobPageIndex->AddBlob(SessionID, blobSize, pageNo, &found);
  } catch (...) {
    int32_t size = 0;
    view.DeleteBlob(reference, size);
    throw;
  }
  page.Put();
  return reference;
}

void TKDRDiskBlobManager::WriteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
  TKDRDiskBLOBCache* cache = GetCache(RecordBuffer, FieldNo);
  // An unmodified cache has nothing to store. It is not freed either; ClearBlobInRecordBuffer does
  // that.
  if (!cache || !cache->Modified) return;
  TKDRPageItemID reference = GetReference(RecordBuffer, FieldNo);
  // Installing a new cache does not touch the reference, so it still leads to the previous value.
  // It is overwritten below, which makes this the last point where the old form can be found and
  // deleted.
  if (RefersToStoredBlob(reference)) {
    DeleteStored(SessionID, reference);
    reference = NoBlob;
  }
  // The uncompressed size decides whether anything is stored, the stored size decides where. On
  // the 4,096-byte pages of the tests, 4,031 stored bytes still go to a shared page and 4,032 go
  // to pages of their own.
  if (cache->UncompressedSize > 0) {
    const int64_t storedSize = KDRMemoryManager->GetMemoryBufferSize(cache->BlobData);
    reference = KDRIsSmallBlob(storedSize, LPageManager->GetPageDataSize()) ? StoreSmall(SessionID, *cache)
                                                                             : FLargeBlobs.Write(SessionID, *cache);
  }
  SetReference(RecordBuffer, FieldNo, reference);
  cache->Modified = false;
  FreeCache(RecordBuffer, FieldNo);
}

void TKDRDiskBlobManager::WriteBlobs(int32_t SessionID, uint8_t* RecordBuffer) {
  TKDRFieldDefs* defs = LFieldManager->GetFieldDefs();
  for (int32_t i = 0; i < defs->GetCount(); ++i)
    if (IsBlobFieldType(defs->GetDef(i)->GetBaseFieldType())) WriteBlob(SessionID, RecordBuffer, i);
}

void TKDRDiskBlobManager::DeleteSmall(int32_t SessionID, const TKDRPageItemID& Reference) {
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, Reference.PageNo, ptTableBlob, true));
  TKDRSmallBlobPage view(page.Get());
  int32_t blobSize = 0;
  // The view reports the size of the entry it removed, head included, which the index needs to
  // lower its count: with three entries of 100, 101 and 102 bytes, removing the second takes 369
  // down to 246.
  view.DeleteBlob(Reference, blobSize);
  // A page without entries is given back. The hold stays in place until the index has been updated
  // as well.
  if (view.GetBlobCount() == 0) LPageManager->RemovePage(SessionID, Reference.PageNo);
  FBlobPageIndex->DeleteBlob(SessionID, blobSize, Reference.PageNo);
  page.Put();
}

// Makes the same choices in the same order as ReadStored, and the two must change together: what
// is read as one form has to be deleted as that form.
void TKDRDiskBlobManager::DeleteStored(int32_t SessionID, const TKDRPageItemID& Reference) {
  if (Reference.PageItemNo == KDRLargeBlobItemNo) {
    FLargeBlobs.Delete(SessionID, Reference.PageNo);
  } else if (Reference.PageItemNo != KDRAmbiguousBlobItemNo) {
    DeleteSmall(SessionID, Reference);
  } else if (FLargeBlobs.IsPlausible(SessionID, Reference.PageNo)) {
    try {
      FLargeBlobs.Delete(SessionID, Reference.PageNo);
    } catch (const EKDRException&) {
      DeleteSmall(SessionID, Reference);
    }
  } else {
    try {
      DeleteSmall(SessionID, Reference);
    } catch (const EKDRException&) {
      FLargeBlobs.Delete(SessionID, Reference.PageNo);
    }
  }
}

void TKDRDiskBlobManager::DeleteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
  if (IsFieldNull(RecordBuffer, FieldNo)) return;
  const TKDRPageItemID reference = GetReference(RecordBuffer, FieldNo);
  if (RefersToStoredBlob(reference)) {
    DeleteStored(SessionID, reference);
    // With the old reference left in place, a later WriteBlob would try to delete the same stored
    // form again.
    SetReference(RecordBuffer, FieldNo, NoBlob);
  }
  // The cache stays but is no longer pending: WriteBlob passes over it and an unforced clear frees
  // it. The null flag is not changed here.
  if (TKDRDiskBLOBCache* cache = GetCache(RecordBuffer, FieldNo)) cache->Modified = false;
}

void TKDRDiskBlobManager::DeleteBlobs(int32_t SessionID, uint8_t* RecordBuffer) {
  TKDRFieldDefs* defs = LFieldManager->GetFieldDefs();
  for (int32_t i = 0; i < defs->GetCount(); ++i)
    if (IsBlobFieldType(defs->GetDef(i)->GetBaseFieldType())) DeleteBlob(SessionID, RecordBuffer, i);
}

// Finds the stored BLOBs through the records, so it must run before the record manager is emptied.
// The references are reset in the local buffer only, not in the stored records.
void TKDRDiskBlobManager::Empty(int32_t SessionID) {
  if (!LFieldManager->BlobFieldsPresent()) return;
  const int32_t size = LRecordManager->GetRecordBufferSize();
  uint8_t* buffer = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(size));
  try {
    TKDRNavigationInfo info;
    info.GetRecordMode = grmNext;
    info.FirstPosition = true;
    info.RecordBuffer = buffer;
    LRecordManager->GetRecordBuffer(SessionID, info);
    while (info.GetRecordResult == grrOK) {
      DeleteBlobs(SessionID, buffer);
      info.GetRecordMode = grmNext;
      LRecordManager->GetRecordBuffer(SessionID, info);
    }
    // Comes after the walk, because deleting small BLOBs still updates the counts in the index.
    FBlobPageIndex->EmptyIndex(SessionID);
  } catch (...) {
    KDRMemoryManager->FreeAndNillMem(buffer);
    throw;
  }
  KDRMemoryManager->FreeAndNillMem(buffer);
}

void TKDRDiskBlobManager::Delete(int32_t SessionID) {
  if (!LFieldManager->BlobFieldsPresent()) return;
  // Has to come before the drop, since it still works on the index; after DropIndex the root page
  // number is -1.
  Empty(SessionID);
  FBlobPageIndex->DropIndex(SessionID);
}

void TKDRDiskBlobManager::CopyBlobFromRecordBufferToStream(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                                           TKDRBLOBDescriptor& BLOBDescriptor, plat::TStream& Stream) {
  if (IsFieldNull(RecordBuffer, FieldNo)) {
    BLOBDescriptor.NumBlocks = 0;
    BLOBDescriptor.UncompressedSize = 0;
    return;
  }
  ReadBlob(SessionID, RecordBuffer, FieldNo);
  TKDRDiskBLOBCache* cache = GetCache(RecordBuffer, FieldNo);
  // The field is not null, yet its reference leads nowhere, as with (-1, 0xFFFF). That is reported
  // and not passed off as an empty value.
  if (!cache) throw EKDRException(20162, "Cannot read BLOB field value");
  const int64_t storedSize = KDRMemoryManager->GetMemoryBufferSize(cache->BlobData);
  if (storedSize > 0)
    KDRWriteStreamBuffer(cache->BlobData, static_cast<int32_t>(storedSize), Stream, WriteStoredFormCode);
  // Block size, algorithm and mode are not set; a caller that wants to decompress the data must
  // supply them. The cache stays with the record buffer for later calls.
  BLOBDescriptor.NumBlocks = cache->NumBlocks;
  BLOBDescriptor.UncompressedSize = cache->UncompressedSize;
}

void TKDRDiskBlobManager::CopyBlobFromStreamToRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo,
                                                           TKDRStream* Stream) {
  // A stream that was not written to means an unchanged value, so the cache, the reference and the
  // null flag all stay as they are.
  if (!Stream || !Stream->GetModified()) return;
  auto* local = dynamic_cast<TKDRBaseLocalBLOBStream*>(Stream);
  TKDRCompressedBLOBStream* compressed = local ? local->GetTemporaryStream() : nullptr;
  if (!compressed) throw EKDRException(20161, "Pointer is nil");
  FreeCache(RecordBuffer, FieldNo);
  TKDRDiskBLOBCache* cache = NewCache(RecordBuffer, FieldNo);
  cache->NumBlocks = static_cast<int32_t>(compressed->GetBLOBDescriptor().NumBlocks);
  cache->UncompressedSize = compressed->GetBLOBDescriptor().UncompressedSize;
  // The mark makes WriteBlob store this value. Until then the reference in the record still names
  // the old stored form.
  cache->Modified = true;
  plat::TStream& holding = compressed->GetCompressedStream();
  const int64_t holdingSize = holding.GetSize();
  if (holdingSize > TKDRMemoryManager::MaxBlockSize) throw EKDRException(20248, "Invalid blob field size");
  if (holdingSize > 0) {
    cache->BlobData = KDRMemoryManager->GetMem(holdingSize);
    // The compressed bytes are copied from the start, wherever earlier writing left the position
    // of the holding stream.
    KDRSeekStream(holding, 0, ReadStoredFormCode);
    KDRReadStreamBuffer(cache->BlobData, static_cast<int32_t>(holdingSize), holding, ReadStoredFormCode);
  }
  // The flag follows the size of the outer stream, not that of the compressed bytes.
  SetFieldNull(RecordBuffer, FieldNo, Stream->GetSize() < 1);
}

void TKDRDiskBlobManager::ClearBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear) {
  TKDRDiskBLOBCache* cache = GetCache(RecordBuffer, FieldNo);
  if (cache && (!cache->Modified || ForceClear)) FreeCache(RecordBuffer, FieldNo);
}

void TKDRDiskBlobManager::GetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                                            TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                                            uint8_t*& pBlobData) {
  if (IsFieldNull(RecordBuffer, FieldNo)) {
    BLOBDescriptor = {};
    pBlobData = nullptr;
    return;
  }
  ReadBlob(SessionID, RecordBuffer, FieldNo);
  TKDRDiskBLOBCache* cache = GetCache(RecordBuffer, FieldNo);
  if (!cache) throw EKDRException(20291, "Cannot read BLOB field value");
  BLOBDescriptor.NumBlocks = cache->NumBlocks;
  BLOBDescriptor.UncompressedSize = cache->UncompressedSize;
  BLOBDescriptor.CompressedSize = KDRMemoryManager->GetMemoryBufferSize(cache->BlobData);
  // This is the cache's own memory, so the pointer is good only until the cache is freed: by a
  // clear, by writing a modified cache or by installing another value.
  pBlobData = static_cast<uint8_t*>(cache->BlobData);
}

void TKDRDiskBlobManager::SetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer,
                                                            int32_t FieldNo,
                                                            const TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                                            const uint8_t* pBlobData) {
  FreeCache(RecordBuffer, FieldNo);
  TKDRDiskBLOBCache* cache = NewCache(RecordBuffer, FieldNo);
  cache->NumBlocks = BLOBDescriptor.NumBlocks;
  cache->UncompressedSize = BLOBDescriptor.UncompressedSize;
  cache->Modified = true;
  if (BLOBDescriptor.CompressedSize > 0) {
    if (BLOBDescriptor.CompressedSize > TKDRMemoryManager::MaxBlockSize)
      throw EKDRException(20248, "Invalid blob field size");
    cache->BlobData = KDRMemoryManager->GetMem(BLOBDescriptor.CompressedSize);
    // The bytes are copied, so the caller keeps its own buffer.
    std::memcpy(cache->BlobData, pBlobData, static_cast<size_t>(BLOBDescriptor.CompressedSize));
  }
  // The stored size sets the null flag, while WriteBlob goes by UncompressedSize, so a caller that
  // empties a field passes 0 for both.
  SetFieldNull(RecordBuffer, FieldNo, BLOBDescriptor.CompressedSize < 1);
}

}  // namespace kdr
