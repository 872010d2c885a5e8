// TKDRInternalDBTransactedAccessFile: internal files read and written through
// the page cache for a session, optionally compressed. The stored layout is
// given in KDRDiskInternalFiles.h.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/codecs/KDRCompression.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskInternalFiles.h"

namespace kdr {

namespace {

using detail::KDRInternalFileChainBroken;
using detail::TKDRPageHold;

// Offsets of the header fields in the first page's data area.
constexpr int SizeOffset = 1;
// Length of the content before compression, while the field at SizeOffset counts the bytes stored
// in the chain. WriteFile makes the two equal when the algorithm is acaNone.
constexpr int DecompressedSizeOffset = 5;
// The last byte of the 10 byte header; content follows directly after it.
constexpr int AlgorithmOffset = 9;

// Walks the chain from StartPageNo over the first Count content bytes (the
// content starts after the header in the first page), giving Part each
// page, the offset in its data area, the offset in the content and the
// length of the piece. Answers the bytes the chain held, fewer than Count
// when it ended early, and in Pages the number of pages walked; a page met
// twice is a broken chain.
template <class F>
int32_t WalkContent(TKDRPageManager& Manager, int32_t StartPageNo, uint16_t PageTypeID, int32_t SessionID,
                    int32_t Count, bool SynchronizeAllowed, int32_t& Pages, F&& Part) {
  const int32_t dataSize = Manager.GetPageDataSize();
  std::unordered_set<int32_t> seen;
  int32_t done = 0;
  // The first piece skips the file header and later ones start at 0. With 4056 data bytes to a
  // page, a Count of 5000 gives 4046 bytes at offset 10, then 954 at offset 0 with content offset
  // 4046.
  int32_t offset = KDRInternalFileHeaderSize;
  Pages = 0;
  for (int32_t pageNo = StartPageNo; done < Count;) {
    if (!seen.insert(pageNo).second) KDRInternalFileChainBroken(Pages);
    // The hold lasts for one round, so Part must copy what it needs and not keep a pointer into
    // the page.
    TKDRPageHold page(&Manager, Manager.GetPage(SessionID, pageNo, PageTypeID, SynchronizeAllowed));
    const int32_t part = std::min(dataSize - offset, Count - done);
    Part(*page.Get(), offset, done, part);
    done += part;
    offset = 0;
    pageNo = page->GetNextPageNo();
    ++Pages;
    // A chain that ends early is no error here. The caller compares the answer with Count and
    // raises its own error.
    if (pageNo < 0) break;
  }
  return done;
}

// The state of a file without content, used for a new file and for a header that is built again.
void WriteEmptyHeader(uint8_t* Data) {
  Data[0] = KDRInternalFileHeaderTag;
  le::StoreI32(Data + SizeOffset, 0);
  le::StoreI32(Data + DecompressedSizeOffset, 0);
  Data[AlgorithmOffset] = acaNone;
}

// Frees a buffer of the engine memory manager or of the codec on every path.
struct TBuffers {
  TKDRMemBlock<uint8_t> Managed;
  void* Codec = nullptr;  // from CompressBuffer or DecompressBuffer (KDRMemoryManager too)
  ~TBuffers() {
    if (Codec) KDRMemoryManager->FreeMem(Codec);
  }
};

}  // namespace

// Upper bound for the bytes a chain could hold: the smaller of the pages that fit the real file
// length and the page count, times the data size. If the file has room for 8 pages and the count
// says 10, the answer is 8 * 4056 = 32448. ReadFile tests a stored size against it before
// allocating.
int64_t detail::KDRInternalFileCapacity(TKDRDiskPageManager& PageManager) {
  const int64_t pageSize = PageManager.GetPageSize();
  if (pageSize <= 0) return 0;
  const int64_t inFile = (PageManager.GetDatabaseFile().GetSize() - PageManager.GetOffsetToFirstPage()) / pageSize;
  // The inner max keeps the upper limit of clamp from falling below the lower one, which
  // std::clamp does not allow.
  const int64_t pages = std::clamp<int64_t>(inFile, 0, std::max<int32_t>(PageManager.GetPageCount(), 0));
  return pages * PageManager.GetPageDataSize();
}

TKDRInternalDBTransactedAccessFile::TKDRInternalDBTransactedAccessFile(TKDRDiskPageManager* PageManager,
                                                                       uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

// FStartPageNo is what tells open from closed; -1 stands for closed.
void TKDRInternalDBTransactedAccessFile::CheckOpened(const char* Operation) const {
  if (FStartPageNo == -1)
    throw EKDRException(30389, "Cannot perform this operation (%s) on closed internal file", {Operation});
}

// Makes one page with an empty header. Further pages are added by SetFileSize once WriteFile knows
// how many bytes are to be stored.
void TKDRInternalDBTransactedAccessFile::CreateFile(int32_t SessionID) {
  if (FStartPageNo != -1)
    throw EKDRException(30383, "Cannot create Internal file. File already exists. StartPageNo=%d", {FStartPageNo});
  TKDRPageHold page(LPageManager, LPageManager->AddPage(SessionID, FPageTypeID));
  WriteEmptyHeader(page->GetPageData());
  page->SetIsDirty(true);
  FStartPageNo = page->GetPageNo();
}

// No page is read here, so a wrong page number or type shows up at the first call that gets the
// page. With -1 the present start page is kept.
void TKDRInternalDBTransactedAccessFile::OpenFile(int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
}

// Takes the start page given, or with -1 the one already set; if neither exists, no page is
// removed. Here just -1 ends the chain, and another negative link counts as damage.
void TKDRInternalDBTransactedAccessFile::DeleteFile(int32_t SessionID, int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
  // The chain is walked and checked in full before any page is given up.
  std::vector<int32_t> pages;
  std::unordered_set<int32_t> seen;
  for (int32_t pageNo = FStartPageNo; pageNo != -1;) {
    if (pageNo < 0 || !seen.insert(pageNo).second) KDRInternalFileChainBroken(static_cast<int32_t>(pages.size()));
    TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, pageNo, FPageTypeID, true));
    pages.push_back(pageNo);
    pageNo = page->GetNextPageNo();
  }
  for (int32_t pageNo : pages) LPageManager->RemovePage(SessionID, pageNo);
  FStartPageNo = -1;
}

// Reads the three header fields under one page hold, so they belong to the same state of the page.
// Size is the stored length and DecompressedSize the length a reader gets.
void TKDRInternalDBTransactedAccessFile::GetFileSize(int32_t SessionID, int32_t& Size, int32_t& DecompressedSize,
                                                     uint8_t& CompressionAlgorithm, bool& FileWasChanged,
                                                     bool SyncronizeAllowed) {
  CheckOpened("GetSize");
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, FStartPageNo, FPageTypeID, SyncronizeAllowed));
  const uint8_t* data = page->GetPageData();
  Size = le::LoadI32(data + SizeOffset);
  DecompressedSize = le::LoadI32(data + DecompressedSizeOffset);
  CompressionAlgorithm = data[AlgorithmOffset];
  FileWasChanged = page->GetReloaded();
}

// Answers the content length and not the stored one: for 9000 bytes compressed to 3000 it gives
// 9000.
int32_t TKDRInternalDBTransactedAccessFile::GetSize(int32_t SessionID) {
  int32_t size = 0, decompressedSize = 0;
  uint8_t algorithm = 0;
  bool changed = false;
  GetFileSize(SessionID, size, decompressedSize, algorithm, changed, true);
  return decompressedSize;
}

// Follows PageIndex links from the start page. Index 0 answers the start page without getting any
// page; index 2 reads the links of two pages.
int32_t TKDRInternalDBTransactedAccessFile::GetChainPageNo(int32_t SessionID, int32_t PageIndex) {
  std::unordered_set<int32_t> seen;
  int32_t pageNo = FStartPageNo;
  for (int32_t step = 0; step < PageIndex; ++step) {
    seen.insert(pageNo);
    int32_t next;
    {
      TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, pageNo, FPageTypeID, true));
      next = page->GetNextPageNo();
    }
    // Reports the index of the page that the link should have led to. The seen set catches a link
    // back to an earlier page of the chain.
    if (next < 0 || seen.count(next)) KDRInternalFileChainBroken(step + 1);
    pageNo = next;
  }
  return pageNo;
}

// Fits the number of pages to NewSize and then stores the header. It moves no content, so
// WriteFile has to copy the bytes afterwards. The old page count comes from the stored size and
// not from counting the chain. The header is written last, so an error on the way leaves the old
// sizes in it.
void TKDRInternalDBTransactedAccessFile::SetFileSize(int32_t SessionID, int32_t NewSize, int32_t DecompressedSize,
                                                     uint8_t CompressionAlgorithm) {
  CheckOpened("SetSize");
  const int32_t dataSize = LPageManager->GetPageDataSize();
  TKDRPageHold first(LPageManager, LPageManager->GetPage(SessionID, FStartPageNo, FPageTypeID, true));
  int32_t oldSize = le::LoadI32(first->GetPageData() + SizeOffset);
  // A negative stored size gives no usable page count. Taking NewSize makes both counts equal, so
  // the chain stays as it is and the header is replaced.
  if (oldSize < 0) oldSize = NewSize;
  const int32_t oldCount = KDRInternalFilePageCount(oldSize, dataSize);
  const int32_t newCount = KDRInternalFilePageCount(NewSize, dataSize);

  if (newCount > oldCount) {
    // Growth starts at the last page of the old chain. From 4000 to 9000 bytes the count goes from
    // 1 to 3, so previous is the start page and two pages are added.
    int32_t previous = GetChainPageNo(SessionID, oldCount - 1);
    for (int32_t index = oldCount; index < newCount; ++index) {
      TKDRPageHold added(LPageManager, LPageManager->AddPage(SessionID, FPageTypeID));
      TKDRPageHold link(LPageManager, LPageManager->GetPage(SessionID, previous, FPageTypeID, true));
      // The new page is linked from the one before it, which then needs saving too. In the next
      // round the new page is the one that gets the link.
      link->SetNextPageNo(added->GetPageNo());
      link->SetIsDirty(true);
      previous = added->GetPageNo();
    }
  } else if (newCount < oldCount) {
    // The pages cut off the chain are walked first, so a damaged tail is
    // reported before anything changes, and then go back to free space with
    // the session's commit.
    const int32_t lastKept = GetChainPageNo(SessionID, newCount - 1);
    std::vector<int32_t> cutOff;
    // Starts with the last kept page in the set, so a tail that links back to it is reported as
    // broken instead of that page being removed.
    std::unordered_set<int32_t> seen{lastKept};
    int32_t pageNo;
    {
      TKDRPageHold last(LPageManager, LPageManager->GetPage(SessionID, lastKept, FPageTypeID, true));
      pageNo = last->GetNextPageNo();
    }
    // Ends at the old page count or at the end of the chain, whichever comes first. A tail shorter
    // than the stored size is accepted here, since it is being dropped anyway.
    for (int32_t index = newCount; index < oldCount && pageNo != -1; ++index) {
      if (pageNo < 0 || !seen.insert(pageNo).second) KDRInternalFileChainBroken(index);
      TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, pageNo, FPageTypeID, true));
      cutOff.push_back(pageNo);
      pageNo = page->GetNextPageNo();
    }
    {
      TKDRPageHold last(LPageManager, LPageManager->GetPage(SessionID, lastKept, FPageTypeID, true));
      // The chain is ended before the pages behind it are removed, so the kept part does not link
      // to a removed page.
      last->SetNextPageNo(-1);
      last->SetIsDirty(true);
    }
    for (int32_t removed : cutOff) LPageManager->RemovePage(SessionID, removed);
  }

  // Runs when the page count is unchanged as well, because the sizes or the algorithm may still
  // differ.
  uint8_t* data = first->GetPageData();
  le::StoreI32(data + SizeOffset, NewSize);
  le::StoreI32(data + DecompressedSizeOffset, DecompressedSize);
  data[AlgorithmOffset] = CompressionAlgorithm;
  first->SetIsDirty(true);
}

// One walk serves both directions. A read that finds too few pages answers the shorter count for
// the caller to judge, while a write in that case raises an error.
int32_t TKDRInternalDBTransactedAccessFile::CopyContent(int32_t SessionID, uint8_t* Buffer, int32_t Count, bool Write,
                                                        bool SynchronizeAllowed) {
  int32_t pages = 0;
  const int32_t done = WalkContent(*LPageManager, FStartPageNo, FPageTypeID, SessionID, Count, SynchronizeAllowed,
                                   pages, [&](TKDRPage& Page, int32_t Offset, int32_t At, int32_t Length) {
                                     if (Write) {
                                       std::memcpy(Page.GetPageData() + Offset, Buffer + At,
                                                   static_cast<size_t>(Length));
                                       // Without this mark the page cache would not know that the
                                       // bytes copied into the page have to be saved.
                                       Page.SetIsDirty(true);
                                     } else {
                                       std::memcpy(Buffer + At, Page.GetPageData() + Offset,
                                                   static_cast<size_t>(Length));
                                     }
                                   });
  // A write always has the pages it needs: SetFileSize made them.
  if (Write && done < Count) KDRInternalFileChainBroken(pages);
  return done;
}

// Replaces the whole content. Compression comes first, so its failure leaves the file as it was.
// For 9000 bytes compressed to 3000, the header gets 3000 and 9000, and one page is enough.
void TKDRInternalDBTransactedAccessFile::WriteFile(int32_t SessionID, const void* Buffer, int32_t Count,
                                                   uint8_t Algorithm, uint8_t CompressionMode) {
  CheckOpened("WriteFile");
  if (Count < 0) Count = 0;
  TBuffers buffers;
  const uint8_t* stored = static_cast<const uint8_t*>(Buffer);
  int32_t storedSize = Count;
  if (Algorithm != acaNone) {
    void* out = nullptr;
    int32_t outSize = 0;
    if (!CompressBuffer(Algorithm, CompressionMode, Buffer, Count, out, outSize))
      throw EKDRException(20187, "Table file compression error");
    // From here the codec's memory is freed on leaving the method, also when SetFileSize or
    // CopyContent throws.
    buffers.Codec = out;
    stored = static_cast<const uint8_t*>(out);
    storedSize = outSize;
  }
  // Has to come before the copy, which follows the links made here.
  SetFileSize(SessionID, storedSize, Count, Algorithm);
  CopyContent(SessionID, const_cast<uint8_t*>(stored), storedSize, true, true);
}

// Reads the first Count bytes of the content. Without compression they go straight from the pages
// into Buffer; compressed content is first gathered and unpacked in full, even if Count asks for a
// part of it.
void TKDRInternalDBTransactedAccessFile::ReadFile(int32_t SessionID, void* Buffer, int32_t Count,
                                                  bool SynchronizeAllowed) {
  CheckOpened("ReadFile");
  int32_t size = 0, decompressedSize = 0;
  uint8_t algorithm = 0;
  bool changed = false;
  GetFileSize(SessionID, size, decompressedSize, algorithm, changed, SynchronizeAllowed);
  // Stands before the return for an empty Count, so a negative content size in the header is
  // refused even when nothing is to be read.
  if (decompressedSize < Count)
    throw EKDRException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {decompressedSize, Count});
  if (Count <= 0) return;

  const bool compressed = algorithm != acaNone;
  // A compressed stream is needed whole, so the stored size decides how much to fetch; plain
  // content needs no more than Count bytes.
  const int32_t wanted = compressed ? size : Count;
  TBuffers buffers;
  uint8_t* target = static_cast<uint8_t*>(Buffer);
  if (compressed) {
    // A stored size that no chain of this file could hold is never allocated.
    if (size <= 0 || size > detail::KDRInternalFileCapacity(*LPageManager))
      throw EKDRException(30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                          {wanted, 0, wanted});
    buffers.Managed = TKDRMemBlock<uint8_t>::Uninitialized(size);
    target = buffers.Managed.Get();
  } else if (size < Count) {
    // A header whose content size runs past its stored bytes.
    throw EKDRException(30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                        {wanted, size < 0 ? 0 : size, wanted});
  }
  const int32_t done = CopyContent(SessionID, target, wanted, false, SynchronizeAllowed);
  // The chain ended before the bytes were complete. Without compression, Buffer may then already
  // hold the part that was found.
  if (done != wanted)
    throw EKDRException(30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                        {wanted, done, wanted});
  if (!compressed) return;

  void* out = nullptr;
  int32_t outSize = decompressedSize;
  // The header's content size bounds the output as well.
  const bool decompressed = DecompressBuffer(algorithm, target, size, out, outSize, decompressedSize);
  // Handed over before the result is checked, so the throw below still frees what the codec
  // allocated.
  buffers.Codec = out;
  // More output than Count is fine here, as just its beginning is copied. ReadContent is stricter
  // and wants the exact content size.
  if (!decompressed || outSize < Count)
    throw EKDRException(20189, "Table file decompression error. Possible table corruption (%s)",
                        {GetLastCompressionError()});
  std::memcpy(Buffer, out, static_cast<size_t>(Count));
}

// Reads the whole content into a stream that is emptied first. ReadFile needs to be told a length,
// while here it comes from the header. After an error from the chain or the codec, Content may be
// empty or hold a part, so it should not be used.
void TKDRInternalDBTransactedAccessFile::ReadContent(int32_t SessionID, bool SynchronizeAllowed,
                                                     TKDRMemoryStream& Content) {
  CheckOpened("ReadFile");
  Content.SetSize(int64_t(0));
  int32_t size = 0, decompressedSize = 0;
  uint8_t algorithm = 0;
  bool changed = false;
  GetFileSize(SessionID, size, decompressedSize, algorithm, changed, SynchronizeAllowed);
  if (decompressedSize < 0)
    throw EKDRException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {decompressedSize, 0});
  if (decompressedSize == 0) return;
  const bool compressed = algorithm != acaNone;
  const int32_t wanted = compressed ? size : decompressedSize;
  // Compressed content may be stored in fewer bytes than its size, plain content may not. A file
  // with content but no stored bytes is refused in both cases.
  if (size <= 0 || (!compressed && size < decompressedSize))
    throw EKDRException(30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                        {wanted, size < 0 ? 0 : size, wanted});
  // The stored bytes grow page by page as the chain gives them, in memory of
  // the memory manager, so a stated size is never allocated ahead of the
  // pages that hold it (and the page count, which takes the header lock, is
  // not needed).
  TKDRMemoryStream compressedBytes;
  // Plain bytes go directly into Content; compressed ones are gathered on the side and unpacked
  // further down.
  TKDRMemoryStream& stored = compressed ? compressedBytes : Content;
  int32_t pages = 0;
  WalkContent(*LPageManager, FStartPageNo, FPageTypeID, SessionID, wanted, SynchronizeAllowed, pages,
              [&](TKDRPage& Page, int32_t Offset, int32_t, int32_t Length) {
                stored.Write(Page.GetPageData() + Offset, Length);
              });
  // WalkContent's count is not used. The length of the stream shows whether the chain held all the
  // bytes.
  if (stored.GetSize() != wanted)
    throw EKDRException(30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                        {wanted, static_cast<int32_t>(stored.GetSize()), wanted});
  if (compressed) {
    TBuffers buffers;
    int32_t outSize = decompressedSize;
    const bool decompressed =
        DecompressBuffer(algorithm, compressedBytes.GetBuffer(), size, buffers.Codec, outSize, decompressedSize);
    if (!decompressed || outSize != decompressedSize)
      throw EKDRException(20189, "Table file decompression error. Possible table corruption (%s)",
                          {GetLastCompressionError()});
    // Copied while buffers is still in scope, because its destructor frees the codec's output at
    // the end of this block.
    Content.Write(buffers.Codec, outSize);
  }
  // The writes leave the position at the end; the caller is to read from the start.
  Content.SetPosition(0);
}

// Rebuilds the first page as that of an empty file, for a page that may be damaged. The start page
// must be set, as nothing here looks for it.
void TKDRInternalDBTransactedAccessFile::InitFileHeader(int32_t SessionID) {
  if (FStartPageNo == -1) throw EKDRException(20301, "Invalid page number");
  const bool ignored = LPageManager->GetIgnoreCRCErrors();
  // Lets GetPage hand out a page whose checksum does not match. The setting belongs to the page
  // manager and affects its other pages too, so the former value is put back on the normal path
  // and on the error path.
  LPageManager->SetIgnoreCRCErrors(true);
  try {
    TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, FStartPageNo, FPageTypeID, true));
    page->InitHeader();
    // Set after InitHeader, so the type does not depend on what that call leaves in the field.
    page->SetPageType(FPageTypeID);
    WriteEmptyHeader(page->GetPageData());
    page->SetIsDirty(true);
  } catch (...) {
    LPageManager->SetIgnoreCRCErrors(ignored);
    throw;
  }
  LPageManager->SetIgnoreCRCErrors(ignored);
}

// Locks the same byte of the start page as the direct class does. No session number is passed, so
// the lock is taken through the page manager and not for a particular session.
bool TKDRInternalDBTransactedAccessFile::LockFile() {
  CheckOpened("LockFile");
  return LPageManager->LockPageByte(FStartPageNo, 0);
}

bool TKDRInternalDBTransactedAccessFile::UnlockFile() {
  CheckOpened("UnlockFile");
  return LPageManager->UnlockPageByte(FStartPageNo, 0);
}

}  // namespace kdr
