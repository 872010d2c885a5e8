// TKDRInternalDBDirectAccessFile: internal files read and written in place in
// the database file, byte by byte, with byte-range locks on their bytes. The
// stored layout is given in KDRDiskInternalFiles.h.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskInternalFiles.h"

namespace kdr {

namespace {

// The engine's own session, which creates and removes direct files.
constexpr int32_t EngineSession = -2;

}  // namespace

namespace detail {

// Shared by the direct and the transacted file classes. PageIndex is the place in the chain where
// the walk failed, counted from 0, and not a page number of the database.
void KDRInternalFileChainBroken(int32_t PageIndex) {
  throw EKDRException(20300, "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                      {PageIndex});
}

}  // namespace detail

// The file header shares the first page with the content, so it is added before rounding up. With
// 4056 data bytes to a page and a 10 byte header, 4046 bytes fit one page and 4047 need two; 9000
// give (9010 + 4055) / 4056 = 3. Even an empty file has one page. The sum is made in 64 bits so
// that a size near the int32 limit does not overflow.
int32_t KDRInternalFilePageCount(int64_t Size, int32_t PageDataSize) {
  if (PageDataSize <= 0) return 1;
  const int64_t stream = std::max<int64_t>(Size + KDRInternalFileHeaderSize, 1);
  return static_cast<int32_t>((stream + PageDataSize - 1) / PageDataSize);
}

TKDRInternalDBDirectAccessFile::TKDRInternalDBDirectAccessFile(TKDRDiskPageManager* PageManager, uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

void TKDRInternalDBDirectAccessFile::CheckOpened(const char* Operation) const {
  if (FStartPageNo == -1)
    throw EKDRException(20156, "Cannot perform this operation (%s) on closed internal file", {Operation});
}

// Reads the header from the page at each call instead of keeping it from OpenFile. Transfer relies
// on this to notice a page whose type or link changed after opening.
TKDRDiskPageHeader TKDRInternalDBDirectAccessFile::ReadCheckedHeader(int32_t PageNo) {
  uint8_t buffer[KDRDiskPageHeaderSize] = {};
  LPageManager->ReadPageRegion(buffer, PageNo, 0, KDRDiskPageHeaderSize);
  TKDRDiskPageHeader header = TKDRDiskPageHeader::Load(buffer);
  if (header.PageType != FPageTypeID)
    throw EKDRException(20155, "Invalid PageType found: %d but expecting: %d",
                        {static_cast<int>(header.PageType), static_cast<int>(FPageTypeID)});
  return header;
}

// Answers the size stored in the first page, past the tag byte. It can differ from FFileSize: a
// one-page file created with 500 bytes gives 500 here, while OpenFile sets FFileSize to 4046.
int32_t TKDRInternalDBDirectAccessFile::GetSize() {
  CheckOpened("GetSize");
  uint8_t header[KDRInternalFileHeaderSize] = {};
  LPageManager->ReadPageRegion(header, FStartPageNo, static_cast<uint16_t>(KDRDiskPageHeaderSize),
                               KDRInternalFileHeaderSize);
  return le::LoadI32(header + 1);
}

// Builds the chain and stores the size, but does not fill FFilePages. PositionToPage looks
// positions up in that list, so OpenFile has to run before bytes are transferred or locked by
// position.
void TKDRInternalDBDirectAccessFile::CreateFile(int32_t Size) {
  if (FStartPageNo != -1)
    throw EKDRException(20157, "Cannot create Internal file. File already exists. StartPageNo=%d", {FStartPageNo});
  if (Size < 0) Size = 0;
  const int32_t pageCount = KDRInternalFilePageCount(Size, LPageManager->GetPageDataSize());
  int32_t previous;
  {
    // The hold ends with this block. The loop below gets the first page again by its number when
    // it has a second page to link.
    detail::TKDRPageHold first(LPageManager, LPageManager->AddPage(EngineSession, FPageTypeID));
    first->SetEncryptionEnabled(false);
    uint8_t* data = first->GetPageData();
    data[0] = KDRInternalFileHeaderTag;
    le::StoreI32(data + 1, Size);
    first->SetIsDirty(true);
    previous = first->GetPageNo();
    FStartPageNo = previous;
  }
  // Appends one page per round and links it from the one before. For 9000 bytes the count is 3, so
  // two rounds run: first to second, then second to third.
  for (int32_t index = 1; index < pageCount; ++index) {
    detail::TKDRPageHold page(LPageManager, LPageManager->AddPage(EngineSession, FPageTypeID));
    page->SetEncryptionEnabled(false);
    detail::TKDRPageHold link(LPageManager, LPageManager->GetPage(EngineSession, previous, FPageTypeID, false));
    link->SetNextPageNo(page->GetPageNo());
    link->SetIsDirty(true);
    previous = page->GetPageNo();
  }
  FFileSize = Size;
}

// Passing -1 deletes the file this object already points to. If there is none either, the walk
// finds no pages and just the fields are reset.
void TKDRInternalDBDirectAccessFile::DeleteFile(int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
  // The whole chain is walked and checked before the first page is given
  // up, so a damaged chain leaves the file as it was.
  std::vector<int32_t> pages;
  std::unordered_set<int32_t> seen;
  for (int32_t pageNo = FStartPageNo; pageNo >= 0;) {
    // A page met twice would keep the walk going forever and be removed twice.
    if (!seen.insert(pageNo).second) detail::KDRInternalFileChainBroken(static_cast<int32_t>(pages.size()));
    uint8_t buffer[KDRDiskPageHeaderSize] = {};
    // Starts at byte 1 because byte 0 is the one LockFile locks. Byte 0 of the buffer stays zero,
    // and neither field used below depends on it.
    LPageManager->ReadPageRegion(buffer + 1, pageNo, 1, KDRDiskPageHeaderSize - 1);
    const TKDRDiskPageHeader header = TKDRDiskPageHeader::Load(buffer);
    if (header.PageType != FPageTypeID)
      throw EKDRException(20155, "Invalid PageType found: %d but expecting: %d",
                          {static_cast<int>(header.PageType), static_cast<int>(FPageTypeID)});
    pages.push_back(pageNo);
    pageNo = header.NextPageNo;
  }
  for (int32_t pageNo : pages) LPageManager->RemovePage(EngineSession, pageNo);
  // Back to the closed state, which CreateFile requires before it makes a new file.
  FStartPageNo = -1;
  FFileSize = 0;
  FFilePages.SetSize(0);
}

// Loads the page numbers in chain order into FFilePages, the map that later position lookups use.
// The list and the size are cleared first, so a failing GetSize leaves no values of an earlier
// file behind.
void TKDRInternalDBDirectAccessFile::OpenFile(int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
  FFilePages.SetSize(0);
  FFileSize = 0;
  FFileSize = GetSize();
  const int32_t dataSize = LPageManager->GetPageDataSize();
  // Has to come before the page count: -5 plus the 10 byte header is still positive and would
  // count as one page.
  if (FFileSize < 0) detail::KDRInternalFileChainBroken(0);
  const int32_t pageCount = KDRInternalFilePageCount(FFileSize, dataSize);
  std::unordered_set<int32_t> seen;
  int32_t pageNo = FStartPageNo;
  for (int32_t index = 0; index < pageCount; ++index) {
    // The round count comes from the stored size, so a chain that ends or loops before it is
    // reached is reported with the index of the page that could not be had. A huge stored size
    // therefore fails as soon as the links run out.
    if (pageNo < 0 || !seen.insert(pageNo).second) detail::KDRInternalFileChainBroken(index);
    // Byte 0 is the file lock, which another process may hold: the header is
    // read from its second byte on.
    uint8_t buffer[KDRDiskPageHeaderSize] = {};
    LPageManager->ReadPageRegion(buffer + 1, pageNo, 1, KDRDiskPageHeaderSize - 1);
    const TKDRDiskPageHeader header = TKDRDiskPageHeader::Load(buffer);
    if (header.PageType != FPageTypeID)
      throw EKDRException(20155, "Invalid PageType found: %d but expecting: %d",
                          {static_cast<int>(header.PageType), static_cast<int>(FPageTypeID)});
    FFilePages.Append(pageNo);
    pageNo = header.NextPageNo;
    // pageNo already holds the link to the next page, so this asks whether the first page is also
    // the last. With 4056 data bytes FFileSize becomes 4046, whatever smaller size is stored.
    if (index == 0 && pageNo < 0) {
      // A single page: the whole data area is usable.
      FFileSize = dataSize - KDRInternalFileHeaderSize;
      break;
    }
  }
}

// Turns a content position into an index in FFilePages and an offset from the start of the page,
// page header included. Position 4100 is stream byte 4110, which gives index 1 and offset 40 + 54
// = 94.
void TKDRInternalDBDirectAccessFile::PositionToPage(int32_t Position, int32_t& PageIndex, int32_t& PageOffset) const {
  const int32_t dataSize = LPageManager->GetPageDataSize();
  const int64_t stream = static_cast<int64_t>(Position) + KDRInternalFileHeaderSize;
  // A position equal to the file size passes if its page is in the list. The test of dataSize
  // stands before the division it protects.
  if (Position < 0 || Position > FFileSize || dataSize <= 0 || stream / dataSize >= FFilePages.ItemCount)
    throw EKDRException(20159, "Seek position bigger then file size. FileSize=%d. Position=%d", {FFileSize, Position});
  PageIndex = static_cast<int32_t>(stream / dataSize);
  PageOffset = KDRDiskPageHeaderSize + static_cast<int32_t>(stream % dataSize);
}

// Moves the bytes page by page. Six bytes at position 8100 start at offset 4094 of the second
// page: two go there and four at offset 40 of the third. The type of a page is checked before its
// bytes are touched, but parts written to earlier pages stay written when a later page fails.
void TKDRInternalDBDirectAccessFile::Transfer(uint8_t* Buffer, int32_t Count, int32_t Position, bool Write) {
  int32_t index = 0;
  int32_t offset = 0;
  PositionToPage(Position, index, offset);
  const int32_t pageSize = LPageManager->GetPageSize();
  int32_t done = 0;
  while (done < Count) {
    const int32_t pageNo = FFilePages.Items[index];
    const TKDRDiskPageHeader header = ReadCheckedHeader(pageNo);
    const int32_t part = std::min(pageSize - offset, Count - done);
    if (Write)
      LPageManager->WritePageRegion(Buffer + done, pageNo, static_cast<uint16_t>(offset), static_cast<uint16_t>(part));
    else
      LPageManager->ReadPageRegion(Buffer + done, pageNo, static_cast<uint16_t>(offset), static_cast<uint16_t>(part));
    done += part;
    if (done >= Count) break;
    // The next page is the one the header names; it must still be the page
    // that the list loaded at opening holds there.
    ++index;
    if (index >= FFilePages.ItemCount || header.NextPageNo != FFilePages.Items[index]) detail::KDRInternalFileChainBroken(index);
    offset = KDRDiskPageHeaderSize;
  }
}

void TKDRInternalDBDirectAccessFile::ReadBuffer(void* Buffer, int32_t Count, int32_t Position) {
  CheckOpened("DirectReadBuffer");
  if (Count <= 0) return;
  Transfer(static_cast<uint8_t*>(Buffer), Count, Position, false);
}

// A write cannot make the file longer. In a file of 5000 bytes, 8 bytes at 4993 would end at 5001
// and are refused before anything is written; the 64-bit sum keeps a large Count from wrapping
// past the test.
void TKDRInternalDBDirectAccessFile::WriteBuffer(const void* Buffer, int32_t Count, int32_t Position) {
  CheckOpened("DirectWriteBuffer");
  if (static_cast<int64_t>(Position) + Count > FFileSize)
    throw EKDRException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                        {FFileSize, Position, Count});
  if (Count <= 0) return;
  Transfer(static_cast<uint8_t*>(const_cast<void*>(Buffer)), Count, Position, true);
}

// Byte 0 belongs to the page header. Content starts behind it, at offset 50 of the first page, so
// the file lock does not collide with a LockByte position.
bool TKDRInternalDBDirectAccessFile::LockFile() {
  CheckOpened("LockFile");
  return LPageManager->LockPageByte(FStartPageNo, 0);
}

bool TKDRInternalDBDirectAccessFile::UnlockFile() {
  CheckOpened("UnlockFile");
  return LPageManager->UnlockPageByte(FStartPageNo, 0);
}

bool TKDRInternalDBDirectAccessFile::LockByte(int32_t ByteNo) {
  CheckOpened("LockByte");
  int32_t index, offset;
  PositionToPage(ByteNo, index, offset);
  return LPageManager->LockPageByte(FFilePages.Items[index], offset);
}

bool TKDRInternalDBDirectAccessFile::UnlockByte(int32_t ByteNo) {
  CheckOpened("UnlockByte");
  int32_t index, offset;
  PositionToPage(ByteNo, index, offset);
  return LPageManager->UnlockPageByte(FFilePages.Items[index], offset);
}

// A lock held through this same object counts as well, so true does not mean that another process
// has it.
bool TKDRInternalDBDirectAccessFile::IsByteLocked(int32_t ByteNo) {
  CheckOpened("IsByteLocked");
  int32_t index, offset;
  PositionToPage(ByteNo, index, offset);
  return LPageManager->IsPageByteLocked(FFilePages.Items[index], offset);
}

template <class PartT>
int32_t TKDRInternalDBDirectAccessFile::ForEachPagePart(int32_t ByteNo, int32_t ByteCount, PartT Part) {
  // Splits a byte range into one piece per page and answers for how many Part returned true. Range
  // 4000 with 101 bytes becomes 46 bytes at offset 4050 of the first page and 55 at offset 40 of
  // the second.
  if (ByteCount <= 0) return 0;
  int32_t firstIndex, firstOffset, lastIndex, lastOffset;
  PositionToPage(ByteNo, firstIndex, firstOffset);
  // The last byte is mapped, not the one after it. Both ends are checked before Part first runs,
  // so a range outside the file raises an error with no lock taken.
  PositionToPage(static_cast<int32_t>(static_cast<int64_t>(ByteNo) + ByteCount - 1), lastIndex, lastOffset);
  const int32_t pageSize = LPageManager->GetPageSize();
  int32_t done = 0;
  for (int32_t index = firstIndex; index <= lastIndex; ++index) {
    const int32_t from = index == firstIndex ? firstOffset : KDRDiskPageHeaderSize;
    const int32_t to = index == lastIndex ? lastOffset + 1 : pageSize;
    if (!Part(FFilePages.Items[index], from, to - from)) break;
    ++done;
  }
  return done;
}

bool TKDRInternalDBDirectAccessFile::LockRegion(int32_t ByteNo, int32_t ByteCount) {
  CheckOpened("LockRegion");
  // A pass that just counts the pieces, to compare with the number locked. An empty range gives 0
  // and 0 and succeeds without a lock.
  const int32_t parts = ForEachPagePart(ByteNo, ByteCount, [](int32_t, int32_t, int32_t) { return true; });
  const int32_t locked = ForEachPagePart(ByteNo, ByteCount, [this](int32_t PageNo, int32_t Offset, int32_t Count) {
    return LPageManager->LockPageRegion(PageNo, Offset, Count);
  });
  if (locked == parts) return true;
  // Never part of the bytes: the ranges already taken are given back.
  int32_t left = locked;
  ForEachPagePart(ByteNo, ByteCount, [this, &left](int32_t PageNo, int32_t Offset, int32_t Count) {
    // Stops after the pieces that were locked. If the second of three is refused, left is 1: the
    // first is unlocked and the next call ends the walk.
    if (left-- <= 0) return false;
    LPageManager->UnlockPageRegion(PageNo, Offset, Count);
    return true;
  });
  return false;
}

bool TKDRInternalDBDirectAccessFile::UnlockRegion(int32_t ByteNo, int32_t ByteCount) {
  CheckOpened("UnlockRegion");
  bool all = true;
  ForEachPagePart(ByteNo, ByteCount, [this, &all](int32_t PageNo, int32_t Offset, int32_t Count) {
    // The unlock call stands left of && so that it still runs after an earlier piece has failed.
    all = LPageManager->UnlockPageRegion(PageNo, Offset, Count) && all;
    return true;
  });
  return all;
}

bool TKDRInternalDBDirectAccessFile::IsRegionLocked(int32_t ByteNo, int32_t ByteCount) {
  CheckOpened("IsRegionLocked");
  bool locked = false;
  ForEachPagePart(ByteNo, ByteCount, [this, &locked](int32_t PageNo, int32_t Offset, int32_t Count) {
    locked = LPageManager->IsPageRegionLocked(PageNo, Offset, Count);
    // Returning false ends the walk at the first locked piece. An empty range leaves the answer
    // false.
    return !locked;
  });
  return locked;
}

}  // namespace kdr
