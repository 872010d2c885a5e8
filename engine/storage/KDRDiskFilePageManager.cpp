// TKDRDiskPageManager: the container of a database file (creating, opening and
// checking the headers, object IDs, lock bytes, size changes) and page input
// and output with checksums and encipherment.
#include "engine/storage/KDRDiskFilePageManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/codecs/KDRCompression.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "platform/Files.h"
#include "platform/Random.h"

namespace kdr {

namespace {

// Every poll of the header and object-ID locks.
constexpr int32_t LockPollTries = 4500;
constexpr uint32_t LockPollDelayMS = 20;

constexpr const char* NotOpenedText = "Error - database file is not opened.";

// Pages whose chain marks are kept, for each page the cache holds: a find
// on a table ten times the cache reads record pages in parts that the cache
// does not hold. A 4 KB page's marks take 120 bytes, so with the largest
// cache (1,000 pages, 4 MB) they take at most 1.9 MB more, from the memory
// manager and within its limit.
constexpr int32_t MarkedPagesPerCachedPage = 16;


// A database whose header values would make page arithmetic unsafe.
[[noreturn]] void InvalidFormat() { throw EKDRException(20237, "Invalid database format"); }

}  // namespace

TKDRDiskPageManager::TKDRDiskPageManager() {
  InitDBHeader();
  ResetOffsets();
}

TKDRDiskPageManager::~TKDRDiskPageManager() { CloseDatabase(); }

void TKDRDiskPageManager::InitDBHeader() {
  FDBHeader = TKDRDBHeader();
  std::memcpy(FDBHeader.Signature, KDRDatabaseSignature, 16);
  FDBHeader.HeaderSize = KDRDBHeaderSize;
  FDBHeader.Version = KDRDatabaseVersion;
  FDBHeader.TotalPageCount = 0;
  FDBHeader.LastUsedPageNo = -1;
  FDBHeader.WriteChangesState = KDRWriteChangesClean;
  FCryptoHeader = TKDRCryptoHeader();
  FCryptoHeader.CryptoHeaderSize = KDRCryptoHeaderSize;
  FLockedBytes = TKDRLockedBytes();
  FLockedBytes.LockedByteSize = KDRLockedBytesSize;
}

void TKDRDiskPageManager::ResetOffsets() {
  FOffsetToDBHeader = 0;
  FOffsetToCryptoHeader = KDRDBHeaderSize;
  FOffsetToLockedBytes = FOffsetToCryptoHeader + KDRCryptoHeaderSize;
  FOffsetToLastObjectID = FOffsetToLockedBytes + KDRLockedBytesSize;
  FOffsetToFirstPage = FOffsetToLastObjectID + 4;
}

void TKDRDiskPageManager::SetPageGeometry(uint16_t PageSize) {
  FPageSize = PageSize;
  FPageHeaderSize = KDRDiskPageHeaderSize;
  FPageDataSize = static_cast<uint16_t>(PageSize - KDRDiskPageHeaderSize);
}

// ---------------------------------------------------------------------------
// Creating, opening, closing

void TKDRDiskPageManager::CreateAndOpenDatabase(const std::string& DatabaseFileName, const TKDRPassword& Password,
                                                uint16_t PageSize, uint16_t ExtentPageCount) {
  if (FDatabaseFile.GetIsOpened())
    throw EKDRException(10461, "Error - database file %s is in use.", {FDatabaseFile.GetFileName()});
  // A page must hold its header and some data, an extent at least one page.
  if (PageSize <= KDRDiskPageHeaderSize || ExtentPageCount == 0) InvalidFormat();
  // A reused object starts from fresh headers, never from the last file's.
  InitDBHeader();
  ResetOffsets();
  FLockDBHeaderCount = 0;
  SetPageGeometry(PageSize);
  FPassword = Password;
  FPageCiphers.SetPassword(Password.Password);
  ForgetCheckedPages();

  FDatabaseFile.CreateAndOpenFile(DatabaseFileName);

  FDBHeader.Encrypted = Password.Password.empty() ? 0 : 0xFF;
  FDBHeader.PageSize = PageSize;
  FDBHeader.PageCountInExtent = ExtentPageCount;
  if (GetEncrypted()) {
    FCryptoHeader.CryptoAlgorithm = static_cast<uint8_t>(Password.CryptoAlgorithm);
    for (uint8_t& b : FCryptoHeader.ControlBlock) b = static_cast<uint8_t>(plat::Random(255));
    FCryptoHeader.ControlBlockCRC = UpdateCrc32(0, FCryptoHeader.ControlBlock, KDRControlBlockSize);
    KDREncryptPageData(Password.CryptoAlgorithm, FCryptoHeader.ControlBlock, KDRControlBlockSize,
                       Password.Password);
  }
  WriteDBHeader();
  WriteCryptoHeader();
  WriteLockedBytes();
  InitObjectID(LockPollTries, LockPollDelayMS);
  FDatabaseFreeSpaceManager = std::make_unique<TKDRDatabaseFreeSpaceManager>(this);
}

bool TKDRDiskPageManager::IsFileReadOnly(const std::string& FileName, bool& aMultiUser) {
  if (plat::FileIsReadOnly(FileName)) {
    aMultiUser = false;
    return true;
  }
  // The file is writable when a handle for writing can be had and its first
  // byte can be written back.
  plat::File probe;
  if (!probe.Open(FileName, plat::FileAccess::ReadWrite, aMultiUser ? plat::FileShare::ReadWrite : plat::FileShare::Write,
                  plat::FileCreation::OpenExisting))
    return true;
  uint8_t first;
  if (probe.ReadAt(&first, 1, 0) == 1 && probe.WriteAt(&first, 1, 0) != 1) return true;
  return false;
}

void TKDRDiskPageManager::OpenDatabase(const std::string& DatabaseFileName, const TKDRPassword& Password,
                                       bool& ReadOnly, bool& RepairNeeded, bool Exclusive, bool& aMultiUser) {
  if (FDatabaseFile.GetIsOpened())
    throw EKDRException(10462, "Error - database file %s is in use.", {FDatabaseFile.GetFileName()});
  FPassword = Password;
  FPageCiphers.SetPassword(Password.Password);
  ForgetCheckedPages();
  InitDBHeader();
  ResetOffsets();
  FLockDBHeaderCount = 0;

  if (!ReadOnly && plat::FileExists(DatabaseFileName)) ReadOnly = IsFileReadOnly(DatabaseFileName, aMultiUser);

  FMultiUser = aMultiUser;
  FExclusive = Exclusive;
  TKDRAccessMode access = amReadOnly;
  TKDRShareMode share = smShareDenyNone;
  if (!ReadOnly) {
    access = amReadWrite;
    if (Exclusive) {
      share = smExclusive;
      FMultiUser = false;
    }
  }
  FDatabaseFile.OpenFile(DatabaseFileName, access, share);
  // Alone on the file, this process is the only one to change its size.
  FDatabaseFile.SetMappedReads(!FMultiUser);

  // The header is found first (its signature and size never change), so the
  // header lock is taken at the header's own lock byte, where every other
  // process that has the file open takes it.
  int64_t headerOffset = 0;
  if (FDatabaseFile.FindSignature(headerOffset)) FOffsetToDBHeader = headerOffset;
  FOffsetToCryptoHeader = FOffsetToDBHeader + KDRDBHeaderSize;
  FOffsetToLockedBytes = FOffsetToCryptoHeader + KDRCryptoHeaderSize;
  if (!KDRRetryOperation([this] { return LockDBHeader(); }, LockPollTries, LockPollDelayMS))
    throw EKDRException(20230, "Database is locked");
  try {
    ReadDBHeader();
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
  RepairNeeded = FDBHeader.WriteChangesState != KDRWriteChangesClean || FDBHeader.Version < KDRMinimumCleanVersion;

  if (std::memcmp(FDBHeader.Signature, KDRDatabaseSignature, 16) != 0) {
    std::string found(FDBHeader.Signature, strnlen(FDBHeader.Signature, 16));
    throw EKDRException(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                        {found, std::string(KDRDatabaseSignature)});
  }

  if (FDBHeader.HeaderSize != KDRDBHeaderSize || FDBHeader.PageSize <= KDRDiskPageHeaderSize ||
      FDBHeader.PageCountInExtent == 0 || FDBHeader.TotalPageCount < 0)
    InvalidFormat();
  SetPageGeometry(FDBHeader.PageSize);
  ForgetCheckedPages();  // marks for this file's page size
  FOffsetToCryptoHeader = FOffsetToDBHeader + FDBHeader.HeaderSize;
  FOffsetToLockedBytes = FOffsetToCryptoHeader + KDRCryptoHeaderSize;
  ReadCryptoHeader();

  if (GetEncrypted()) {
    FPassword.CryptoAlgorithm = static_cast<TKDRCryptoAlgorithm>(FCryptoHeader.CryptoAlgorithm);
    // The check runs on a copy: the header in memory keeps its stored form.
    uint8_t control[KDRControlBlockSize];
    std::memcpy(control, FCryptoHeader.ControlBlock, KDRControlBlockSize);
    KDRDecryptPageData(FPassword.CryptoAlgorithm, control, KDRControlBlockSize, FPassword.Password);
    if (UpdateCrc32(0, control, KDRControlBlockSize) != FCryptoHeader.ControlBlockCRC)
      throw EKDRException(30445, "Cannot open database - incorrect password");
  }

  if (FOffsetToCryptoHeader + FCryptoHeader.CryptoHeaderSize != FOffsetToLockedBytes) InvalidFormat();

  ReadLockedBytes();
  if (FLockedBytes.LockedByteSize != KDRLockedBytesSize) InvalidFormat();
  FOffsetToLastObjectID = FOffsetToLockedBytes + FLockedBytes.LockedByteSize;
  FOffsetToFirstPage = FOffsetToLastObjectID + 4;

  // Header values that do not fit the file are reported for repair.
  const int64_t pagesEnd = FOffsetToFirstPage + static_cast<int64_t>(FDBHeader.TotalPageCount) * FPageSize;
  if (FDBHeader.LastUsedPageNo < -1 || FDBHeader.LastUsedPageNo >= FDBHeader.TotalPageCount ||
      FDatabaseFile.GetSize() < pagesEnd)
    RepairNeeded = true;
  FDatabaseFreeSpaceManager = std::make_unique<TKDRDatabaseFreeSpaceManager>(this);
}

void TKDRDiskPageManager::CloseDatabase() {
  FPageCiphers.SetPassword(std::string());
  FPageImage.Reset();
  ForgetCheckedPages();
  if (FDatabaseFile.GetIsOpened()) {
    try {
      FDatabaseFile.CloseFile();
    } catch (const EKDRException&) {
      // The file counts as closed.
    }
  }
  FLockDBHeaderCount = 0;
  FDatabaseFreeSpaceManager.reset();
}

// ---------------------------------------------------------------------------
// Headers

void TKDRDiskPageManager::ReadDBHeader() {
  if (!FDatabaseFile.GetIsOpened()) throw EKDRException(10459, NotOpenedText);
  uint8_t buffer[KDRDBHeaderSize] = {};
  FDatabaseFile.ReadBuffer(buffer, KDRDBHeaderSize, FOffsetToDBHeader, 10464);
  FDBHeader = TKDRDBHeader::Load(buffer);
}

void TKDRDiskPageManager::WriteDBHeader() {
  if (!FDatabaseFile.GetIsOpened()) throw EKDRException(10460, NotOpenedText);
  uint8_t buffer[KDRDBHeaderSize];
  FDBHeader.Store(buffer);
  FDatabaseFile.WriteBuffer(buffer, KDRDBHeaderSize, FOffsetToDBHeader, 10462);
}

void TKDRDiskPageManager::ReadCryptoHeader() {
  if (!FDatabaseFile.GetIsOpened()) throw EKDRException(30436, NotOpenedText);
  uint8_t buffer[KDRCryptoHeaderSize] = {};
  FDatabaseFile.ReadBuffer(buffer, KDRCryptoHeaderSize, FOffsetToCryptoHeader, 30439);
  FCryptoHeader = TKDRCryptoHeader::Load(buffer);
}

void TKDRDiskPageManager::WriteCryptoHeader() {
  if (!FDatabaseFile.GetIsOpened()) throw EKDRException(30437, NotOpenedText);
  uint8_t buffer[KDRCryptoHeaderSize];
  FCryptoHeader.Store(buffer);
  FDatabaseFile.WriteBuffer(buffer, KDRCryptoHeaderSize, FOffsetToCryptoHeader, 30438);
}

void TKDRDiskPageManager::ReadLockedBytes() {
  if (!FDatabaseFile.GetIsOpened()) throw EKDRException(30441, NotOpenedText);
  uint8_t buffer[2] = {};
  FDatabaseFile.ReadBuffer(buffer, 2, FOffsetToLockedBytes, 30442);
  FLockedBytes.LockedByteSize = le::LoadI16(buffer);
}

void TKDRDiskPageManager::WriteLockedBytes() {
  if (!FDatabaseFile.GetIsOpened()) throw EKDRException(30443, NotOpenedText);
  uint8_t buffer[KDRLockedBytesSize];
  FLockedBytes.Store(buffer);
  FDatabaseFile.WriteBuffer(buffer, KDRLockedBytesSize, FOffsetToLockedBytes, 30444);
}

// ---------------------------------------------------------------------------
// Object IDs

int32_t TKDRDiskPageManager::GetNextObjectID(int32_t TryCount, int32_t DelayMS) {
  if (!FDatabaseFile.GetIsOpened()) throw EKDRException(30399, NotOpenedText);
  if (!KDRRetryOperation([this] { return LockLastObjectID(); }, LockPollTries, LockPollDelayMS))
    throw EKDRException(30401, "Cannot get NextObjectID. File area is Locked.");
  int32_t result;
  try {
    uint8_t buffer[4] = {};
    FDatabaseFile.ReadBuffer(buffer, 4, FOffsetToLastObjectID, 30400);
    result = static_cast<int32_t>(le::Load32(buffer) + 1u);
    if (IsWritable()) {
      le::StoreI32(buffer, result);
      FDatabaseFile.WriteBuffer(buffer, 4, FOffsetToLastObjectID, 30404);
    } else {
      result = static_cast<int32_t>(static_cast<uint32_t>(result) + static_cast<uint32_t>(plat::Random(10000)));
    }
  } catch (...) {
    UnlockLastObjectID();
    throw;
  }
  UnlockLastObjectID();
  return result;
}

void TKDRDiskPageManager::InitObjectID(int32_t TryCount, int32_t DelayMS) {
  if (!KDRRetryOperation([this] { return LockLastObjectID(); }, LockPollTries, LockPollDelayMS)) return;
  try {
    if (IsWritable()) {
      const uint8_t zero[4] = {};
      FDatabaseFile.WriteBuffer(zero, 4, FOffsetToLastObjectID, 30406);
    }
  } catch (...) {
    UnlockLastObjectID();
    throw;
  }
  UnlockLastObjectID();
}

// ---------------------------------------------------------------------------
// Size changes

void TKDRDiskPageManager::ExtendFile(int32_t PageCount) {
  if (PageCount <= 0) return;
  // Zeros rather than a hole: the blocks are allocated as the file grows,
  // within the transaction, so the commit's writes into them later only
  // overwrite data and its syncs make no metadata durable.
  FDatabaseFile.GrowWithZeros(FDatabaseFile.GetSize() + static_cast<int64_t>(PageCount) * FPageSize, 10469);
  FDBHeader.TotalPageCount += PageCount;
}

void TKDRDiskPageManager::TruncateFile(int32_t PageCount) {
  if (PageCount <= 0 || PageCount > FDBHeader.TotalPageCount) return;
  FDBHeader.TotalPageCount -= PageCount;
  if (FCheckedPages.size() > static_cast<size_t>(FDBHeader.TotalPageCount))
    FCheckedPages.resize(static_cast<size_t>(FDBHeader.TotalPageCount));
  FChainMarks.Clear();
  // The header goes first: interrupted here, the file is merely longer than
  // its header says, never shorter.
  WriteDBHeader();
  FDatabaseFile.SetSize(FDatabaseFile.GetSize() - static_cast<int64_t>(PageCount) * FPageSize);
}

void TKDRDiskPageManager::TruncateDatabase() {
  const int32_t unused = FDBHeader.TotalPageCount - 1 - FDBHeader.LastUsedPageNo;
  if (unused > 0) TruncateFile(unused);
}

// ---------------------------------------------------------------------------
// Lock bytes

bool TKDRDiskPageManager::LockFreeSpaceManager() {
  return FDatabaseFile.LockByte(FOffsetToLockedBytes + KDRFSMByteOffset, 1);
}

bool TKDRDiskPageManager::UnlockFreeSpaceManager() {
  return FDatabaseFile.UnlockByte(FOffsetToLockedBytes + KDRFSMByteOffset, 1);
}

bool TKDRDiskPageManager::LockTables() { return FDatabaseFile.LockByte(FOffsetToLockedBytes + KDRTablesByteOffset, 1); }

bool TKDRDiskPageManager::UnlockTables() {
  return FDatabaseFile.UnlockByte(FOffsetToLockedBytes + KDRTablesByteOffset, 1);
}

bool TKDRDiskPageManager::LockDBHeader() {
  if (FLockDBHeaderCount > 0) {
    ++FLockDBHeaderCount;
    return true;
  }
  if (!FDatabaseFile.LockByte(FOffsetToLockedBytes + KDRDBHeaderByteOffset, 1)) return false;
  FLockDBHeaderCount = 1;
  return true;
}

bool TKDRDiskPageManager::UnlockDBHeader() {
  if (FLockDBHeaderCount <= 0) return false;
  if (--FLockDBHeaderCount > 0) return true;
  return FDatabaseFile.UnlockByte(FOffsetToLockedBytes + KDRDBHeaderByteOffset, 1);
}

bool TKDRDiskPageManager::LockLastObjectID() { return FDatabaseFile.LockByte(FOffsetToLastObjectID, 1); }

bool TKDRDiskPageManager::UnlockLastObjectID() { return FDatabaseFile.UnlockByte(FOffsetToLastObjectID, 1); }

bool TKDRDiskPageManager::LockPageByte(int32_t PageNo, int32_t Offset) {
  return FDatabaseFile.LockByte(PageNoToPosition(PageNo) + Offset, 1);
}

bool TKDRDiskPageManager::UnlockPageByte(int32_t PageNo, int32_t Offset) {
  return FDatabaseFile.UnlockByte(PageNoToPosition(PageNo) + Offset, 1);
}

bool TKDRDiskPageManager::IsPageByteLocked(int32_t PageNo, int32_t Offset) {
  return FDatabaseFile.IsByteLocked(PageNoToPosition(PageNo) + Offset);
}

bool TKDRDiskPageManager::IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Count) {
  return FDatabaseFile.IsRegionLocked(PageNoToPosition(PageNo) + Offset, Count);
}

bool TKDRDiskPageManager::LockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count) {
  return FDatabaseFile.LockByte(PageNoToPosition(PageNo) + Offset, Count);
}

bool TKDRDiskPageManager::UnlockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count) {
  return FDatabaseFile.UnlockByte(PageNoToPosition(PageNo) + Offset, Count);
}

int64_t TKDRDiskPageManager::PageNoToPosition(int32_t PageNo) const {
  // Any negative number would land in front of the pages, among the headers.
  if (PageNo < 0) throw EKDRException(10471, "Invalid PageNo = %d", {PageNo});
  return FOffsetToFirstPage + static_cast<int64_t>(PageNo) * FPageSize;
}

int32_t TKDRDiskPageManager::GetPageCount() {
  // Alone on the file, or holding the header lock, this process has the
  // current count in memory: only its own page allocation and truncation
  // change it, and both keep the copy in memory up to date.
  if (!FMultiUser || FLockDBHeaderCount > 0) return FDBHeader.TotalPageCount;
  // Polled as every other wait for the header lock is: in multi-user mode
  // another process holds it for the length of its commit, and the page count
  // is read on the way of inserts, reads by record number and reloads of the
  // table files. Taken once, it failed that work with "Database is locked"
  // whenever it met another process's commit.
  if (!KDRRetryOperation([this] { return LockDBHeader(); }, LockPollTries, LockPollDelayMS))
    throw EKDRException(20236, "Database is locked");
  try {
    ReadDBHeader();
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
  return FDBHeader.TotalPageCount;
}

// ---------------------------------------------------------------------------
// Page input and output

bool TKDRDiskPageManager::IsSystemPage(int32_t PageNo) const {
  return KDRIsSystemPageNo(PageNo, FPageDataSize, FDBHeader.PageCountInExtent);
}

bool TKDRDiskPageManager::InternalReadPage(TKDRPage* aPage) { return ReadWholePage(aPage, false); }

bool TKDRDiskPageManager::ReadStoredPage(TKDRPage* aPage) {
  int32_t done = 0;
  if (!FDatabaseFile.ReadBuffer(aPage->GetPageBuffer(), FPageSize, PageNoToPosition(aPage->GetPageNo()), &done)) {
    aPage->SetState(KDRPageStateInvalid);
    return false;
  }
  // What lies beyond the end of a file shorter than its pages reads as zeros,
  // never as what the buffer held before (the page an evicted object held).
  if (done < FPageSize) std::memset(aPage->GetPageBuffer() + done, 0, static_cast<size_t>(FPageSize - done));
  return true;
}

bool TKDRDiskPageManager::TakeChainMarks(TKDRCryptoAlgorithm Algorithm, const uint8_t* StoredData, uint8_t* Marks) {
  const int32_t blockSize = FPageCiphers.BlockSize(Algorithm);
  return blockSize > 0 && blockSize <= TKDRPageChainMarks::MaxBlockSize &&
         FPageCiphers.ChainValues(Algorithm, StoredData, FPageDataSize, FChainMarks.GetSpacing(),
                                  FChainMarks.GetCount(), Marks);
}

bool TKDRDiskPageManager::ReadWholePage(TKDRPage* aPage, bool TakeMarks) {
  if (!aPage->GetPageBuffer()) aPage->AllocPageBuffer();
  const int32_t pageNo = aPage->GetPageNo();
  if (!GetEncrypted() || IsSystemPage(pageNo)) {
    if (!ReadStoredPage(aPage)) return false;
    aPage->SetReloaded(true);
    return true;
  }
  // A page checked since this process last wrote it is not checked again.
  // Alone on the file, no other process rewrites the page behind this one:
  // a page that passes is checked, with the marks of the very bytes that
  // passed when asked for.
  const bool check = !FIgnoreCRCErrors && !IsPageChecked(pageNo);
  const bool wantMarks = TakeMarks && check && !FMultiUser;
  uint8_t marks[TKDRPageChainMarks::MaxCount * TKDRPageChainMarks::MaxBlockSize];
  bool marked = false;
  uint8_t* buffer = aPage->GetPageBuffer();
  // Where the file is mapped, the page is deciphered straight out of the
  // mapping, so that its stored bytes are read once, by the cipher, instead
  // of copied first (a fault there ends it, and the read goes through the
  // handle). The cipher only reads the stored bytes and writes the buffer.
  auto decipher = [&](const uint8_t* Stored) {
    std::memcpy(buffer, Stored, static_cast<size_t>(FPageHeaderSize));
    const auto algorithm = static_cast<TKDRCryptoAlgorithm>(buffer[pagehdr::Cipherype]);
    marked = wantMarks && TakeChainMarks(algorithm, Stored + FPageHeaderSize, marks);
    FPageCiphers.DecryptInto(algorithm, Stored + FPageHeaderSize, buffer + FPageHeaderSize, FPageDataSize);
  };
  if (!FDatabaseFile.UseMappedOnly(FPageSize, PageNoToPosition(pageNo), decipher)) {
    if (!ReadStoredPage(aPage)) return false;
    const auto algorithm = static_cast<TKDRCryptoAlgorithm>(aPage->GetCipherype());
    marked = wantMarks && TakeChainMarks(algorithm, aPage->GetPageData(), marks);
    FPageCiphers.Decrypt(algorithm, aPage->GetPageData(), aPage->GetPageDataSize());
  }
  if (check) {
    if (UpdateCrc32(0, aPage->GetPageData(), static_cast<uint32_t>(aPage->GetPageDataSize())) != aPage->GetCRC32())
      throw EKDRException(30446, "Decrypt page error. Check CRC failed. PageNo: %d", {pageNo});
    if (!FMultiUser) {
      SetPageChecked(pageNo, true);
      if (marked)
        FChainMarks.Put(pageNo, aPage->GetCipherype(),
                        FPageCiphers.BlockSize(static_cast<TKDRCryptoAlgorithm>(aPage->GetCipherype())), marks);
    }
  }
  aPage->SetReloaded(true);
  return true;
}

void TKDRDiskPageManager::InternalWritePage(TKDRPage* aPage) {
  aPage->SetState(KDRNextPageState(aPage->GetState()));
  const int32_t pageNo = aPage->GetPageNo();
  SetPageChecked(pageNo, false);
  const int64_t position = PageNoToPosition(pageNo);
  if (GetEncrypted() && !IsSystemPage(pageNo) && aPage->GetEncryptionEnabled()) {
    aPage->SetCipherype(static_cast<uint8_t>(FPassword.CryptoAlgorithm));
    aPage->SetCRC32(UpdateCrc32(0, aPage->GetPageData(), static_cast<uint32_t>(aPage->GetPageDataSize())));
    // The enciphered image is made in a copy, so the cached page stays plain
    // also when the write fails.
    TakePageImage();
    uint8_t* image = FPageImage.Get();
    std::memcpy(image, aPage->GetPageBuffer(), FPageSize);
    FPageCiphers.Encrypt(FPassword.CryptoAlgorithm, image + FPageHeaderSize, FPageDataSize);
    FDatabaseFile.WriteBuffer(image, FPageSize, position, 10469);
  } else {
    FDatabaseFile.WriteBuffer(aPage->GetPageBuffer(), FPageSize, position, 10469);
  }
}

void TKDRDiskPageManager::InternalWritePages(TKDRPage* const* Pages, int32_t Count) {
  if (GetEncrypted()) {
    TKDRPageManager::InternalWritePages(Pages, Count);
    return;
  }
  constexpr int32_t MaxSpans = 64;
  plat::WriteSpan spans[MaxSpans];
  int32_t first = 0;
  while (first < Count) {
    // The run of consecutive page numbers from first.
    int32_t n = 0;
    do {
      TKDRPage* page = Pages[first + n];
      page->SetState(KDRNextPageState(page->GetState()));
      spans[n] = {page->GetPageBuffer(), FPageSize};
      ++n;
    } while (n < MaxSpans && first + n < Count &&
             Pages[first + n]->GetPageNo() == Pages[first + n - 1]->GetPageNo() + 1);
    FDatabaseFile.WriteBuffers(spans, n, PageNoToPosition(Pages[first]->GetPageNo()), 10469);
    first += n;
  }
}

void TKDRDiskPageManager::SetPageChecked(int32_t PageNo, bool Checked) {
  if (PageNo < 0) return;
  if (!Checked) FChainMarks.Drop(PageNo);
  const auto at = static_cast<size_t>(PageNo);
  if (at >= FCheckedPages.size()) {
    if (!Checked) return;
    FCheckedPages.resize(std::max(at + 1, FCheckedPages.size() * 2));
  }
  FCheckedPages[at] = Checked;
}

void TKDRDiskPageManager::ForgetCheckedPages() {
  FCheckedPages.clear();
  FChainMarks.Configure(FPageDataSize, MarkedPagesPerCachedPage * GetCacheCapacity());
}

void TKDRDiskPageManager::TakePageImage() {
  if (GetEncrypted() && !FPageImage) FPageImage = TKDRMemBlock<uint8_t>::Uninitialized(FPageSize);
}

int32_t TKDRDiskPageManager::InternalReadPageState(int32_t PageNo) {
  if (!FMultiUser) return 0;
  try {
    // A page beyond the end of the file keeps the invalid state.
    uint8_t buffer[4];
    le::StoreI32(buffer, KDRPageStateInvalid);
    FDatabaseFile.ReadBuffer(buffer, 4, PageNoToPosition(PageNo) + pagehdr::State, 20197);
    return le::LoadI32(buffer);
  } catch (const EKDRException&) {
    return KDRPageStateInvalid;
  }
}

void TKDRDiskPageManager::InternalWritePageState(int32_t PageNo, int32_t PageState) {
  uint8_t buffer[4];
  le::StoreI32(buffer, PageState);
  FDatabaseFile.WriteBuffer(buffer, 4, PageNoToPosition(PageNo) + pagehdr::State, 20198);
}

void TKDRDiskPageManager::ReadPageRegion(void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count) {
  if (static_cast<int32_t>(Offset) + Count > FPageSize)
    throw EKDRException(10476, "Error - invalid page offset = %d, page size = %d",
                        {static_cast<int>(Offset) + Count, static_cast<int>(FPageSize)});
  FDatabaseFile.ReadBuffer(Buffer, Count, PageNoToPosition(PageNo) + Offset, 10474);
}

void TKDRDiskPageManager::WritePageRegion(const void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count) {
  if (static_cast<int32_t>(Offset) + Count > FPageSize)
    throw EKDRException(10477, "Error - invalid page offset = %d, page size = %d",
                        {static_cast<int>(Offset) + Count, static_cast<int>(FPageSize)});
  SetPageChecked(PageNo, false);
  FDatabaseFile.WriteBuffer(Buffer, Count, PageNoToPosition(PageNo) + Offset, 10475);
}

}  // namespace kdr
