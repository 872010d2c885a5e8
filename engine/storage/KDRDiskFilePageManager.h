// TKDRDiskPageManager, the file side of the disk page manager: creating,
// opening, checking and closing a database file (database header, crypto
// header with the password check, lock-byte area, object-ID counter), the
// inter-process lock bytes, growing and cutting the file, and page input and
// output with page checksums and page encipherment. The stored layouts are
// given in KDRDiskFileHeader.h and KDRPage.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRSecurity.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskCacheValidity.h"
#include "engine/storage/KDRDiskFile.h"
#include "engine/storage/KDRDiskFileHeader.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageChainMarks.h"

namespace kdr {

class TKDRDatabaseFreeSpaceManager;

class TKDRDiskPageManager : public TKDRPageManager {
public:
  TKDRDiskPageManager();
  ~TKDRDiskPageManager() override;
  TKDRDiskPageManager(const TKDRDiskPageManager&) = delete;
  TKDRDiskPageManager& operator=(const TKDRDiskPageManager&) = delete;

  // Replaces any file of that name by a new database without pages.
  void CreateAndOpenDatabase(const std::string& DatabaseFileName, const TKDRPassword& Password, uint16_t PageSize,
                             uint16_t ExtentPageCount);
  // Opens an existing database; ReadOnly comes back true when the file cannot
  // be written, RepairNeeded when its last commit did not finish or its format
  // is old. A wrong password raises 30445 with the file left open.
  void OpenDatabase(const std::string& DatabaseFileName, const TKDRPassword& Password, bool& ReadOnly,
                    bool& RepairNeeded, bool Exclusive, bool& aMultiUser);
  void CloseDatabase();

  void ReadDBHeader();
  void WriteDBHeader();
  void ReadCryptoHeader();
  void WriteCryptoHeader();
  void ReadLockedBytes();
  void WriteLockedBytes();

  // Both poll their lock 4500 times 20 ms apart whatever they are given.
  int32_t GetNextObjectID(int32_t TryCount, int32_t DelayMS);
  void InitObjectID(int32_t TryCount, int32_t DelayMS);

  void TruncateDatabase();
  void ExtendFile(int32_t PageCount);
  void TruncateFile(int32_t PageCount);

  // One-byte locks between processes; they never wait.
  bool LockFreeSpaceManager();
  bool UnlockFreeSpaceManager();
  bool LockTables();
  bool UnlockTables();
  // Nested within the process: only the first lock and the last unlock touch the file.
  bool LockDBHeader();
  bool UnlockDBHeader();
  bool LockLastObjectID();
  bool UnlockLastObjectID();
  bool LockPageByte(int32_t PageNo, int32_t Offset);
  bool UnlockPageByte(int32_t PageNo, int32_t Offset);
  bool IsPageByteLocked(int32_t PageNo, int32_t Offset);
  bool IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Count);
  // Count bytes from Offset locked or unlocked as one range: one system call
  // where LockPageByte would take Count.
  bool LockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count);
  bool UnlockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count);

  int64_t PageNoToPosition(int32_t PageNo) const;
  // TotalPageCount. In multi-user mode it is read from the file under the
  // header lock, polled for as the commit polls (20236 when it cannot be
  // had), unless this process holds that lock; otherwise the copy in memory.
  int32_t GetPageCount() override;

  // Reads and deciphers a page; false (with State 0x7FFFFFFF) when the file
  // cannot be read. A checksum mismatch of an enciphered page raises 30446.
  bool InternalReadPage(TKDRPage* aPage) override;
  // Advances the page's State and writes it, enciphered where the database
  // enciphers; the page in memory stays plain.
  void InternalWritePage(TKDRPage* aPage) override;
  // Plain pages of consecutive numbers go to the file in one transfer;
  // enciphered ones one by one through the page image.
  void InternalWritePages(TKDRPage* const* Pages, int32_t Count) override;
  int32_t InternalReadPageState(int32_t PageNo);
  void InternalWritePageState(int32_t PageNo, int32_t PageState);
  // Raw bytes of a page in the file, no cipher and no checksum.
  void ReadPageRegion(void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count);
  void WritePageRegion(const void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count);
  // Free-space map pages (PFS and EAM), which are never enciphered.
  bool IsSystemPage(int32_t PageNo) const;

  // The page cache side (KDRDiskPageManager.cpp): map pages are refused, new
  // and freed pages go through the free-space maps, a commit runs inside the
  // header's "writing" mark, and multi-user sessions re-read cached pages
  // that another process has changed.
  TKDRPage* GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) override;
  // A page for a read that changes nothing and looks at no more of it than
  // its header and Parts. A page of the cache is taken as GetPage takes it,
  // to be put back. A page in no list of the cache, of a file read plain
  // through its mapping, is not taken when the cache is full (a cache with
  // room takes it through GetPage): its header and Parts are copied from
  // the file into Scratch (a page object of this manager outside the cache,
  // whose other bytes keep what they held; of an enciphered file the first
  // read of a page deciphers it whole and checks it against its checksum,
  // later ones decipher just the header's and Parts' blocks) and its type
  // is checked as GetPage checks it; Scratch comes back and is not put back.
  // A miss of a 4 KB page costs a copy of the whole page out of the mapping;
  // a read by record number needs a few dozen bytes of it, and a full cache
  // keeps the index pages a find goes through. Otherwise the page is taken
  // through GetPage. HeaderHeld: Scratch holds the header of page PageNo
  // as the file holds it now (copied by an earlier call, with the file's
  // change count unchanged since), and only Parts are copied (of a plain
  // file).
  TKDRPage* GetPageForRead(int32_t SessionID, int32_t PageNo, uint16_t PageType, TKDRPage* Scratch,
                           const TKDRPagePart* Parts, int32_t PartCount, bool HeaderHeld = false);
  // Starts loading Part of the stored page PageNo into the processor's cache
  // when the file is read through its mapping and the cache is full, for a
  // GetPageForRead soon after.
  void PrefetchPagePart(int32_t PageNo, const TKDRPagePart& Part) const;
  void RemovePage(int32_t SessionID, int32_t PageNo) override;
  void ApplyChanges(int32_t SessionID) override;
  // The commit of a flushed commit: the same writes, ordered by syncs of the
  // file so that a power loss leaves the old content whole, the new content
  // whole, or the "writing" mark on the disk. Without changes to commit it
  // flushes the file.
  void ApplyChangesDurably(int32_t SessionID);
  bool IsPageValidForSession(int32_t SessionID, TKDRPage* Page) override;
  void AssignPageTableState(int32_t SessionID, TKDRPage* Page) override;
  void InternalAddPage(TKDRPage* aPage) override;
  void InternalRemovePage(int32_t PageNo) override;
  // Made when a database is created or opened, freed when it is closed.
  TKDRDatabaseFreeSpaceManager* GetFreeSpaceManager() const { return FDatabaseFreeSpaceManager.get(); }
  TKDRDiskTablePagesCacheManager& GetTablePagesCacheManager() { return FTablePagesCacheManager; }

  TKDRDatabaseFile& GetDatabaseFile() { return FDatabaseFile; }
  const TKDRDBHeader& GetDBHeader() const { return FDBHeader; }
  TKDRDBHeader& DBHeader() { return FDBHeader; }
  const TKDRCryptoHeader& GetCryptoHeader() const { return FCryptoHeader; }
  const TKDRLockedBytes& GetLockedBytes() const { return FLockedBytes; }
  const TKDRPassword& GetPassword() const { return FPassword; }
  bool GetIsOpened() const { return FDatabaseFile.GetIsOpened(); }
  bool GetExclusive() const { return FExclusive; }
  bool GetEncrypted() const { return FDBHeader.Encrypted != 0; }
  int64_t GetOffsetToDBHeader() const { return FOffsetToDBHeader; }
  int64_t GetOffsetToLockedBytes() const { return FOffsetToLockedBytes; }
  int64_t GetOffsetToLastObjectID() const { return FOffsetToLastObjectID; }
  int64_t GetOffsetToFirstPage() const { return FOffsetToFirstPage; }

private:
  // The commit inside the header's "writing" mark, synced at each step when
  // Durable; false when the session has nothing to commit.
  bool WriteChanges(int32_t SessionID, bool Durable);
  // The header and Parts of the stored page PageNo copied through the
  // file's mapping into Into, which takes the page's number (an enciphered
  // page not checked yet whole, deciphered and checked: 30446 when its
  // checksum fails); false when the file is not read through a mapping or
  // does not hold them.
  bool ReadPageParts(int32_t PageNo, TKDRPage* Into, const TKDRPagePart* Parts, int32_t PartCount,
                     bool HeaderHeld);
  // The header and Parts of the enciphered page PageNo whose whole data has
  // been checked (or is read with checksum errors ignored): the header
  // copied through the mapping into Into, and just the blocks holding the
  // parts deciphered into it, straight out of the mapping from the chain
  // mark in front of each part, so that only the stored bytes from there on
  // are read; a page without marks goes through DecipherPartsFromImage.
  // False when the mapping does not hold them or the cipher fails.
  bool ReadEncipheredPageParts(int32_t PageNo, TKDRPage* Into, const TKDRPagePart* Parts, int32_t PartCount);
  // The parts of the enciphered page PageNo whose header Into holds, of a
  // page without marks: its stored data copied into FPageImage (whole when
  // TakeMarks, to take its marks; up to the last part's end otherwise) and
  // the parts deciphered from the data's start.
  bool DecipherPartsFromImage(int32_t PageNo, TKDRPage* Into, const TKDRPagePart* Parts, int32_t PartCount,
                              bool TakeMarks);
  // A part's bytes in the page data: From to To.
  struct TKDRPart {
    int32_t From, To;
  };
  TKDRPart DataOf(const TKDRPagePart& Part) const {
    return {std::max(Part.Offset - FPageHeaderSize, 0), Part.Offset + Part.Count - FPageHeaderSize};
  }
  // InternalReadPage; TakeMarks: a page checked whole here keeps the marks
  // of its chain (taken from its stored data before deciphering) for reads
  // of its parts.
  bool ReadWholePage(TKDRPage* aPage, bool TakeMarks);
  // The stored page into aPage's buffer, through the mapping or the handle,
  // zeros beyond the file's end; false (with State 0x7FFFFFFF) when the
  // file cannot be read.
  bool ReadStoredPage(TKDRPage* aPage);
  // The marks of the chain of a page's stored data, enciphered with
  // Algorithm, into Marks (FChainMarks.GetCount() values); false for an
  // algorithm whose blocks the marks do not hold.
  bool TakeChainMarks(TKDRCryptoAlgorithm Algorithm, const uint8_t* StoredData, uint8_t* Marks);
  bool IsPageChecked(int32_t PageNo) const {
    return PageNo >= 0 && static_cast<size_t>(PageNo) < FCheckedPages.size() && FCheckedPages[static_cast<size_t>(PageNo)];
  }
  // A page no longer checked loses its marks too.
  void SetPageChecked(int32_t PageNo, bool Checked);
  // No page checked, no marks, for the pages of a file just opened, created
  // or closed.
  void ForgetCheckedPages();
  // Takes FPageImage for an enciphered file that has none yet (30004 when
  // the memory manager refuses it).
  void TakePageImage();
  void InitDBHeader();
  void ResetOffsets();
  void SetPageGeometry(uint16_t PageSize);
  bool IsWritable() const { return FDatabaseFile.GetAccessMode() == amReadWrite; }
  bool IsFileReadOnly(const std::string& FileName, bool& aMultiUser);

  std::unique_ptr<TKDRDatabaseFreeSpaceManager> FDatabaseFreeSpaceManager;
  TKDRDatabaseFile FDatabaseFile;
  TKDRDBHeader FDBHeader;
  TKDRCryptoHeader FCryptoHeader;
  TKDRPassword FPassword;
  TKDRPageCiphers FPageCiphers;  // keyed from FPassword
  // The enciphered copy of a page being written, a block of the memory
  // manager taken before a commit's writing mark and kept while the file is
  // open, so that writing pages never waits on memory.
  TKDRMemBlock<uint8_t> FPageImage;
  // By page number: the enciphered pages of a file held by this process
  // alone whose whole data it has deciphered and found to match its
  // checksum since it opened the file and last wrote or cut off the page.
  // A read of parts of such a page deciphers only the blocks holding them,
  // and a read of the whole page does not compute its checksum again.
  std::vector<bool> FCheckedPages;
  // Of checked pages read in parts, the chaining values at a few offsets of
  // their data, taken from the same stored bytes as the check: valid while
  // the page stays checked (dropped with it).
  TKDRPageChainMarks FChainMarks;
  TKDRLockedBytes FLockedBytes;
  int32_t FLockDBHeaderCount = 0;
  bool FExclusive = false;
  TKDRDiskTablePagesCacheManager FTablePagesCacheManager;
  int64_t FOffsetToDBHeader = 0;
  int64_t FOffsetToCryptoHeader = KDRDBHeaderSize;
  int64_t FOffsetToLockedBytes = KDRDBHeaderSize + KDRCryptoHeaderSize;
  int64_t FOffsetToLastObjectID = KDRDBHeaderSize + KDRCryptoHeaderSize + KDRLockedBytesSize;
  int64_t FOffsetToFirstPage = KDRDBHeaderSize + KDRCryptoHeaderSize + KDRLockedBytesSize + 4;
};

}  // namespace kdr
