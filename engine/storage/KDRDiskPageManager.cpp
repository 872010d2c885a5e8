// The page cache side of TKDRDiskPageManager: map pages are refused to the
// cache, new and freed pages go through the free-space maps, a commit writes
// its pages inside the header's "writing" mark, and in multi-user mode cached
// pages are checked against the table state a session works with and read
// again when another process has rewritten them.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

namespace {

constexpr int32_t LockPollTries = 4500;
constexpr uint32_t LockPollDelayMS = 20;

}  // namespace

void TKDRPage::Synchronize() {
  auto* disk = dynamic_cast<TKDRDiskPageManager*>(LPageManager);
  if (!disk || !disk->GetMultiUser()) return;
  const int32_t fileState = disk->InternalReadPageState(FPageNo);
  if (fileState != KDRPageStateInvalid && fileState != GetState()) {
    // Served from a failed read the page would be garbage.
    if (!disk->InternalReadPage(this))
      throw EKDRException(20299, "Error reading database file page. Page No: %d, type %d",
                          {FPageNo, static_cast<int>(GetPageType())});
  } else {
    SetState(fileState);
  }
}

TKDRPage* TKDRDiskPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType,
                                       bool SynchronizeAllowed) {
  if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
  return TKDRPageManager::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
}

TKDRPage* TKDRDiskPageManager::GetPageForRead(int32_t SessionID, int32_t PageNo, uint16_t PageType,
                                              TKDRPage* Scratch, const TKDRPagePart* Parts, int32_t PartCount,
                                              bool HeaderHeld) {
  if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
  if (TKDRPage* page = GetCachedPage(SessionID, PageNo, PageType, true)) return page;
  // A cache with room takes the page, so that reads of a small table are
  // served from it; a full one is not made to drop a page for it.
  if (FSharedPages.GetItemCount() >= FCacheCapacity &&
      ReadPageParts(PageNo, Scratch, Parts, PartCount, HeaderHeld)) {
    CheckPageType(Scratch, PageType);
    return Scratch;
  }
  return TKDRPageManager::GetPage(SessionID, PageNo, PageType, true);
}

void TKDRDiskPageManager::PrefetchPagePart(int32_t PageNo, const TKDRPagePart& Part) const {
  // While the cache has room, GetPageForRead reads no page from the mapping.
  if (FSharedPages.GetItemCount() < FCacheCapacity) return;
  if (PageNo >= 0 && Part.Offset >= 0 && Part.Offset < FPageSize)
    FDatabaseFile.PrefetchMapped(Part.Count, PageNoToPosition(PageNo) + Part.Offset);
}

bool TKDRDiskPageManager::ReadPageParts(int32_t PageNo, TKDRPage* Into, const TKDRPagePart* Parts,
                                        int32_t PartCount, bool HeaderHeld) {
  if (FPageHeaderSize <= 0 || !FDatabaseFile.GetMappedReads() || PageNo < 0) return false;
  if (Into->GetPageManager() != this) return false;
  if (HeaderHeld && (Into->GetPageNo() != PageNo || !Into->GetPageBuffer())) return false;
  if (!Into->GetPageBuffer()) Into->AllocPageBuffer();
  if (GetEncrypted() && !IsSystemPage(PageNo)) {
    // The checksum covers all of an enciphered page's data: the first read
    // of the page deciphers and checks it whole, as a read into the cache
    // does; reads after that decipher only what they need (a header held
    // already is read again with them).
    if (FIgnoreCRCErrors || IsPageChecked(PageNo)) return ReadEncipheredPageParts(PageNo, Into, Parts, PartCount);
    Into->SetPageNo(PageNo);
    return ReadWholePage(Into, true);
  }
  uint8_t* buffer = Into->GetPageBuffer();
  const int64_t position = PageNoToPosition(PageNo);
  auto copy = [&](const TKDRPagePart& Run) {
    return Run.Count == 0 || FDatabaseFile.ReadMappedOnly(buffer + Run.Offset, Run.Count, position + Run.Offset);
  };
  // The header (unless held), then the parts; parts that follow on from
  // what comes before them (the header, another part) are copied with it in
  // one go.
  TKDRPagePart run{HeaderHeld ? FPageHeaderSize : 0, HeaderHeld ? 0 : FPageHeaderSize};
  for (int32_t i = 0; i < PartCount; ++i) {
    const TKDRPagePart& part = Parts[i];
    if (part.Offset < 0 || part.Count < 0 || part.Count > FPageSize - part.Offset) return false;
    if (part.Offset == run.Offset + run.Count) {
      run.Count += part.Count;
      continue;
    }
    if (!copy(run)) return false;
    run = part;
  }
  if (!copy(run)) return false;
  Into->SetPageNo(PageNo);
  return true;
}

namespace {

// Deciphering a block may read the ciphertext up to the end of the block
// that holds a part's last byte: blocks are at most 32 bytes.
constexpr int32_t MaxBlock = 32;

int32_t BlockEnd(int32_t To, int32_t DataSize) {
  return std::min((To + MaxBlock - 1) / MaxBlock * MaxBlock, DataSize);
}

}  // namespace

bool TKDRDiskPageManager::ReadEncipheredPageParts(int32_t PageNo, TKDRPage* Into, const TKDRPagePart* Parts,
                                                   int32_t PartCount) {
  for (int32_t i = 0; i < PartCount; ++i) {
    const TKDRPagePart& part = Parts[i];
    if (part.Offset < 0 || part.Count < 0 || part.Count > FPageSize - part.Offset) return false;
  }
  // The marks and the stored bytes from the mark in front of each part on
  // load while the header is read.
  const int64_t position = PageNoToPosition(PageNo);
  FChainMarks.Prefetch(PageNo);
  const int32_t spacing = FChainMarks.GetSpacing(), count = FChainMarks.GetCount();
  for (int32_t i = 0; i < PartCount && spacing > 0; ++i) {
    const TKDRPart data = DataOf(Parts[i]);
    if (data.To <= data.From) continue;
    const int32_t chainOffset = std::min(data.From / spacing, count) * spacing;
    FDatabaseFile.PrefetchMapped(BlockEnd(data.To, FPageDataSize) - chainOffset,
                                 position + FPageHeaderSize + chainOffset);
  }
  uint8_t* buffer = Into->GetPageBuffer();
  if (!FDatabaseFile.ReadMappedOnly(buffer, FPageHeaderSize, position)) return false;
  const uint8_t algorithmId = buffer[pagehdr::Cipherype];
  const auto algorithm = static_cast<TKDRCryptoAlgorithm>(algorithmId);
  const int32_t blockSize = FPageCiphers.BlockSize(algorithm);
  const bool marked = IsPageChecked(PageNo) && blockSize > 0 && blockSize <= TKDRPageChainMarks::MaxBlockSize;
  const uint8_t* marks = marked ? FChainMarks.Find(PageNo, algorithmId, blockSize) : nullptr;
  if (!marks) return DecipherPartsFromImage(PageNo, Into, Parts, PartCount, marked);
  // Each part deciphered straight out of the mapping from the mark in front
  // of it: only the stored bytes from there to the part's end are read.
  for (int32_t i = 0; i < PartCount; ++i) {
    const TKDRPart data = DataOf(Parts[i]);
    if (data.To <= data.From) continue;  // in the header, read with it
    const int32_t mark = std::min(data.From / spacing, count);
    const int32_t chainOffset = mark * spacing;
    bool done = false;
    auto decipher = [&](const uint8_t* Stored) {
      const uint8_t* storedData = Stored - chainOffset;
      uint8_t* dest = buffer + FPageHeaderSize;
      done = mark > 0 ? FPageCiphers.DecryptRange(algorithm, storedData, dest, FPageDataSize, data.From,
                                                  data.To - data.From, chainOffset,
                                                  marks + static_cast<size_t>(mark - 1) * static_cast<size_t>(blockSize))
                      : FPageCiphers.DecryptRange(algorithm, storedData, dest, FPageDataSize, data.From,
                                                  data.To - data.From);
    };
    if (!FDatabaseFile.UseMappedOnly(BlockEnd(data.To, FPageDataSize) - chainOffset,
                                     position + FPageHeaderSize + chainOffset, decipher) ||
        !done)
      return false;
  }
  Into->SetPageNo(PageNo);
  return true;
}

bool TKDRDiskPageManager::DecipherPartsFromImage(int32_t PageNo, TKDRPage* Into, const TKDRPagePart* Parts,
                                                  int32_t PartCount, bool TakeMarks) {
  try {
    TakePageImage();
  } catch (const EKDRException&) {
    return false;  // the read through the cache raises what it meets
  }
  // A page to take the marks of is copied whole, otherwise up to the end
  // of its last part.
  int32_t end = 0;
  for (int32_t i = 0; i < PartCount; ++i) end = std::max(end, DataOf(Parts[i]).To);
  const int32_t copied = TakeMarks ? FPageDataSize : BlockEnd(end, FPageDataSize);
  uint8_t* data = FPageImage.Get() + FPageHeaderSize;
  if (copied > 0 &&
      !FDatabaseFile.ReadMappedOnly(data, copied, PageNoToPosition(PageNo) + FPageHeaderSize))
    return false;
  uint8_t* buffer = Into->GetPageBuffer();
  const uint8_t algorithmId = buffer[pagehdr::Cipherype];
  const auto algorithm = static_cast<TKDRCryptoAlgorithm>(algorithmId);
  if (TakeMarks) {
    uint8_t marks[TKDRPageChainMarks::MaxCount * TKDRPageChainMarks::MaxBlockSize];
    if (TakeChainMarks(algorithm, data, marks))
      FChainMarks.Put(PageNo, algorithmId, FPageCiphers.BlockSize(algorithm), marks);
  }
  for (int32_t i = 0; i < PartCount; ++i) {
    const TKDRPart part = DataOf(Parts[i]);
    if (part.To <= part.From) continue;  // in the header, read with it
    if (!FPageCiphers.DecryptRange(algorithm, data, buffer + FPageHeaderSize, FPageDataSize, part.From,
                                   part.To - part.From))
      return false;
  }
  Into->SetPageNo(PageNo);
  return true;
}

void TKDRDiskPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
  if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
  TKDRPageManager::RemovePage(SessionID, PageNo);
}

void TKDRDiskPageManager::InternalAddPage(TKDRPage* aPage) {
  if (!FDatabaseFreeSpaceManager) throw EKDRException(10459, "Error - database file is not opened.");
  aPage->SetPageNo(FDatabaseFreeSpaceManager->GetPage(-1));
  aPage->AllocPageBuffer();
}

void TKDRDiskPageManager::InternalRemovePage(int32_t PageNo) {
  if (!FDatabaseFreeSpaceManager) throw EKDRException(10459, "Error - database file is not opened.");
  InternalWritePageState(PageNo, KDRPageStateInvalid);
  FDatabaseFreeSpaceManager->FreePage(PageNo);
}

bool TKDRDiskPageManager::IsPageValidForSession(int32_t SessionID, TKDRPage* Page) {
  if (!FMultiUser) return true;
  int32_t workState = 0, pageState = 0;
  if (!FTablePagesCacheManager.GetWorkTableState(SessionID, workState)) return false;
  return Page->GetTableState(SessionID, pageState) && pageState == workState;
}

void TKDRDiskPageManager::AssignPageTableState(int32_t SessionID, TKDRPage* Page) {
  if (!FMultiUser) return;
  int32_t workState = 0;
  if (FTablePagesCacheManager.GetWorkTableState(SessionID, workState)) Page->SetTableState(SessionID, workState);
}

void TKDRDiskPageManager::ApplyChanges(int32_t SessionID) { WriteChanges(SessionID, false); }

void TKDRDiskPageManager::ApplyChangesDurably(int32_t SessionID) {
  // Nothing to write: the flush asked for still makes earlier writes durable.
  if (!WriteChanges(SessionID, true)) FDatabaseFile.FlushFileBuffers();
}

bool TKDRDiskPageManager::WriteChanges(int32_t SessionID, bool Durable) {
  TKDRSessionPageInfo* session = FindSession(SessionID);
  if (!session || !session->HasChanges()) return false;
  // Refused before the header is touched, so a refused commit leaves the
  // file clean.
  CheckSessionPagesForCommit(*session);
  // The image enciphered pages are written through is taken here too: a
  // commit without memory for it fails with the file clean as well.
  TakePageImage();
  if (!KDRRetryOperation([this] { return LockDBHeader(); }, LockPollTries, LockPollDelayMS))
    throw EKDRException(20213, "Database is locked");
  try {
    // Alone on the file as its writer, this process has the stored header
    // in memory: every header write here goes through it.
    if (FMultiUser) ReadDBHeader();
    // A "writing" mark found here was left by a commit that never finished
    // (a writer that died, or a failed commit): its pages may be torn, so
    // the mark stays for the next opening to report.
    const bool interruptedBefore = FDBHeader.WriteChangesState != KDRWriteChangesClean;
    FDBHeader.WriteChangesState = KDRWriteChangesWriting;
    WriteDBHeader();
    // A durable commit syncs the file three times, so that whatever part of
    // its writes a power loss keeps, the file is whole or marked: the mark
    // is on the disk before any page is written, every page before the
    // clean mark, and the clean mark before the commit returns. The data
    // syncs carry the file's size along, all that reading the file back needs.
    if (Durable) FDatabaseFile.FlushFileData();
    TKDRPageManager::ApplyChanges(SessionID);
    if (Durable) FDatabaseFile.FlushFileData();
    FDBHeader.State = static_cast<int32_t>(static_cast<uint32_t>(FDBHeader.State) + 1u);
    if (!interruptedBefore) FDBHeader.WriteChangesState = KDRWriteChangesClean;
    WriteDBHeader();
    if (Durable) FDatabaseFile.FlushFileData();
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
  return true;
}

}  // namespace kdr
