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
    return InternalReadPage(Into);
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

bool TKDRDiskPageManager::ReadEncipheredPageParts(int32_t PageNo, TKDRPage* Into, const TKDRPagePart* Parts,
                                                   int32_t PartCount) {
  // Deciphering a block may read the ciphertext up to the end of the block
  // that holds a part's last byte: blocks are at most 32 bytes.
  constexpr int32_t MaxBlock = 32;
  int32_t end = FPageHeaderSize;
  for (int32_t i = 0; i < PartCount; ++i) {
    const TKDRPagePart& part = Parts[i];
    if (part.Offset < 0 || part.Count < 0 || part.Count > FPageSize - part.Offset) return false;
    if (part.Count > 0) end = std::max(end, part.Offset + part.Count);
  }
  const int32_t dataEnd = end - FPageHeaderSize;
  end = std::min(FPageHeaderSize + (dataEnd + MaxBlock - 1) / MaxBlock * MaxBlock, static_cast<int32_t>(FPageSize));
  try {
    TakePageImage();
  } catch (const EKDRException&) {
    return false;  // the read through the cache raises what it meets
  }
  uint8_t* image = FPageImage.Get();
  if (!FDatabaseFile.ReadMappedOnly(image, end, PageNoToPosition(PageNo))) return false;
  uint8_t* buffer = Into->GetPageBuffer();
  std::memcpy(buffer, image, static_cast<size_t>(FPageHeaderSize));
  const auto algorithm = static_cast<TKDRCryptoAlgorithm>(buffer[pagehdr::Cipherype]);
  for (int32_t i = 0; i < PartCount; ++i) {
    const int32_t from = std::max(Parts[i].Offset, static_cast<int32_t>(FPageHeaderSize));
    const int32_t to = Parts[i].Offset + Parts[i].Count;
    if (to <= from) continue;  // in the header, copied already
    if (!FPageCiphers.DecryptRange(algorithm, image + FPageHeaderSize, buffer + FPageHeaderSize, FPageDataSize,
                                   from - FPageHeaderSize, to - from))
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
