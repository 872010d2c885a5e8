// KDRPage: the 40-byte header that opens every page of a database file, the page
// types and their names, the page state counter, page encipherment, the polling
// helper of the page store, the in-memory page object (its page manager is in
// KDRPageManager.h) and the controller base of typed pages.
//
// TKDRDiskPageHeader, 40 bytes, little-endian:
//   offset size field        meaning
//   0      4    Signature    "VORN"
//   4      4    State        int32 version counter of the page
//   8      2    PageType     uint16, TKDRPageType 0..12
//   10     4    NextPageNo   int32 next page of a chain, -1 for none
//   14     4    CRC32        uint32 checksum of the plain data of an enciphered page
//   18     1    CRCType      0
//   19     1    HashType     0
//   20     1    Cipherype    TKDRCryptoAlgorithm the data was enciphered with
//   21     1    MACType      0
//   22     4    ObjectID     int32 object the page belongs to, -1 for none
//   26     6    RecordID     TKDRPageItemID: PageNo int32, PageItemNo uint16
//   32     8    Reserved     zero
// The page data (page size - 40 bytes) follows.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRSecurity.h"
#include "engine/foundation/KDRPageItemID.h"
#include "engine/storage/KDRPageManager.h"

namespace kdr {

// Little-endian access to stored structures.
namespace le {
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Load64(const uint8_t* p) {
  return static_cast<uint64_t>(Load32(p)) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Store64(uint8_t* p, uint64_t v) {
  Store32(p, static_cast<uint32_t>(v));
  Store32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline int16_t LoadI16(const uint8_t* p) { return static_cast<int16_t>(Load16(p)); }
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(Load32(p)); }
inline void StoreI16(uint8_t* p, int16_t v) { Store16(p, static_cast<uint16_t>(v)); }
inline void StoreI32(uint8_t* p, int32_t v) { Store32(p, static_cast<uint32_t>(v)); }
}  // namespace le

enum TKDRPageType : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
};

inline constexpr char KDRPageSignature[] = "VORN";
inline constexpr int16_t KDRDiskPageHeaderSize = 40;

// Page states: written states run 0 .. 0x7FFFFFFC; a new page starts below
// KDRPageStateRandomLimit; KDRPageStateInvalid marks content to read again.
inline constexpr int32_t KDRPageStateInvalid = 0x7FFFFFFF;
inline constexpr int32_t KDRPageStateWrap = 0x7FFFFFFD;
inline constexpr int32_t KDRPageStateRandomLimit = 0x3FFFFFFF;

// Offsets of the header fields in a page buffer.
namespace pagehdr {
inline constexpr int Signature = 0;
inline constexpr int State = 4;
inline constexpr int PageType = 8;
inline constexpr int NextPageNo = 10;
inline constexpr int CRC32 = 14;
inline constexpr int CRCType = 18;
inline constexpr int HashType = 19;
inline constexpr int Cipherype = 20;
inline constexpr int MACType = 21;
inline constexpr int ObjectID = 22;
inline constexpr int RecordID = 26;
inline constexpr int Reserved = 32;
}  // namespace pagehdr

// The header as values; Load and Store convert from and to the stored bytes.
struct TKDRDiskPageHeader {
  char Signature[4] = {'V', 'O', 'R', 'N'};
  int32_t State = 0;
  uint16_t PageType = ptUnknown;
  int32_t NextPageNo = -1;
  uint32_t CRC32 = 0;
  uint8_t CRCType = 0;
  uint8_t HashType = 0;
  uint8_t Cipherype = 0;
  uint8_t MACType = 0;
  int32_t ObjectID = -1;
  TKDRPageItemID RecordID;
  uint8_t Reserved[8] = {};

  static TKDRDiskPageHeader Load(const uint8_t* Buffer);
  void Store(uint8_t* Buffer) const;
};

// The name of a page type; a type above 12 raises 30382.
std::string KDRGetPageTypeName(uint16_t PageType);
// Raises NativeErrorCode when the two types differ.
void KDRCheckPageType(uint16_t FoundType, uint16_t ExpectedType, int32_t NativeErrorCode);

// The state a page is written with, given its state in memory.
int32_t KDRNextPageState(int32_t State);
// A pseudo-random state for a new page, below KDRPageStateRandomLimit.
int32_t KDRRandomPageState();

// Calls Operation up to TryCount times, sleeping DelayMS after every failed
// call; true at the first success.
bool KDRRetryOperation(const std::function<bool()>& Operation, int32_t TryCount, uint32_t DelayMS);

// Encipher or decipher Size bytes in place with the cipher and key hash of
// CryptoAlgorithm and a key made from Password; the initial vector is all
// 0xFF, the mode cmCTS, so the data keeps its length. An algorithm outside
// 0..7 leaves the data alone. False when the cipher library failed.
bool KDREncryptPageData(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size, const std::string& Password);
bool KDRDecryptPageData(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size, const std::string& Password);

class TCipher;

// The same coding with one keyed cipher object per algorithm, kept for one
// password: the key is derived from the password once, not per page. Each
// call starts again from the initial vector, so every page is coded as
// KDREncryptPageData and KDRDecryptPageData code it. The key schedules are
// wiped when the password changes and with the object.
class TKDRPageCiphers {
public:
  TKDRPageCiphers() = default;
  TKDRPageCiphers(const TKDRPageCiphers&) = delete;
  TKDRPageCiphers& operator=(const TKDRPageCiphers&) = delete;

  void SetPassword(const std::string& Password);
  bool Encrypt(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size);
  bool Decrypt(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size);
  // Decrypt from Source into Dest (apart from it), reading Source once; an
  // algorithm id outside 0..7 copies it.
  bool DecryptInto(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size);
  // Of the Size bytes at Source that Encrypt enciphered, the Count bytes from
  // offset From deciphered into the same offsets of Dest (apart from Source),
  // as Decrypt would leave them; only the blocks holding them are
  // deciphered. An algorithm id outside 0..7 copies the bytes as they are.
  // False, with nothing written, for a range outside the data or when the
  // cipher library failed.
  bool DecryptRange(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size, int32_t From,
                    int32_t Count);
  // DecryptRange from the chaining value Chain in front of the block at
  // ChainOffset, one of those ChainValues gives; only the bytes of Source
  // from ChainOffset on are read. False for an algorithm id outside 0..7.
  bool DecryptRange(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size, int32_t From,
                    int32_t Count, int32_t ChainOffset, const uint8_t* Chain);
  // The chaining values of Size bytes that Encrypt enciphered, in front of
  // the blocks at Spacing, 2 Spacing, ... Count Spacing, BlockSize bytes each
  // into Values (see TCipher::ChainValues). False for an algorithm id outside
  // 0..7, an unfit Spacing or Count, or when the cipher library failed.
  bool ChainValues(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, int32_t Size, int32_t Spacing,
                   int32_t Count, uint8_t* Values);
  // The algorithm's block size in bytes; 0 for an id outside 0..7.
  int32_t BlockSize(TKDRCryptoAlgorithm CryptoAlgorithm);

private:
  bool Code(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size, bool Encode);
  // The algorithm's cipher, keyed on first use and back at its initial
  // vector; null for an id outside 0..7.
  TCipher* Keyed(TKDRCryptoAlgorithm CryptoAlgorithm);

  std::string FPassword;
  std::shared_ptr<TCipher> FCiphers[8];  // by algorithm id, keyed on first use
};

// Whether PageNo is a free-space map page (a PFS or EAM page) of a file with
// the given page data size and extent size: a multiple of the pages one PFS
// page covers or of the pages one EAM page covers, or the page after one that
// is both.
bool KDRIsSystemPageNo(int32_t PageNo, int32_t PageDataSize, int32_t PageCountInExtent);

// Bytes of a page, counted from the start of its header.
struct TKDRPagePart {
  int32_t Offset = 0;
  int32_t Count = 0;
};

// One page in memory: page size bytes from the engine memory manager, the
// header (when the manager's pages have one) followed by the data.
class TKDRPage {
public:
  // aPageManager: the owner, not owned.
  explicit TKDRPage(TKDRPageManager* aPageManager);
  ~TKDRPage();
  TKDRPage(const TKDRPage&) = delete;
  TKDRPage& operator=(const TKDRPage&) = delete;

  // Page size bytes, zeroed, then InitHeader.
  void AllocPageBuffer();
  void FreeAndNilPageBuffer();
  void ClearPageBuffer();
  // Puts the initial header values into the buffer.
  void InitHeader();

  TKDRPageManager* GetPageManager() const { return LPageManager; }
  int32_t GetPageNo() const { return FPageNo; }
  void SetPageNo(int32_t Value) { FPageNo = Value; }
  uint8_t* GetPageBuffer() const { return FPageBuffer; }
  bool GetOwnBuffer() const { return FOwnBuffer; }
  // Makes Buffer the page's buffer (a buffer the page owned before is freed);
  // OwnBuffer tells whether the page frees it. Memory pages borrow the page
  // store's buffers this way.
  void SetPageBuffer(uint8_t* Buffer, bool OwnBuffer) {
    FreeAndNilPageBuffer();
    FPageBuffer = Buffer;
    FOwnBuffer = OwnBuffer;
  }
  bool GetIsDirty() const { return FIsDirty; }
  void SetIsDirty(bool Value) { FIsDirty = Value; }
  int32_t GetUseCount() const { return FUseCount; }
  void SetUseCount(int32_t Value) { FUseCount = Value; }
  int32_t GetSessionID() const { return FSessionID; }
  void SetSessionID(int32_t Value) { FSessionID = Value; }
  bool GetReloaded() const { return FReloaded; }
  void SetReloaded(bool Value) { FReloaded = Value; }
  bool GetEncryptionEnabled() const { return FEncryptionEnabled; }
  void SetEncryptionEnabled(bool Value) { FEncryptionEnabled = Value; }
  // The list that holds the page: the shared cache or a session's dirty list.
  TKDRPageList* GetParentList() const { return FParentList; }
  void SetParentList(TKDRPageList* Value) { FParentList = Value; }
  // Makes a clean page nobody holds ready to be read as page PageNo for
  // SessionID, as a new page object would be: not dirty, not reloaded,
  // enciphered when written, without table states. An own buffer is kept
  // for the read to fill, which spares a page miss of the cache its
  // allocation; a borrowed one is let go. The parent list stays.
  void Reuse(int32_t PageNo, int32_t SessionID);

  // Grows the buffer to NewSize bytes (at least the page size), keeping its
  // content; a borrowed buffer is copied into one of the page's own.
  void EnlargePageBuffer(int32_t NewSize);
  // Multi-user disk pages: reads the page again when another process has
  // written it since (its State in the file differs).
  void Synchronize();
  // The table state the session last found the page current for; false when
  // the session has no valid entry.
  bool GetTableState(int32_t SessionID, int32_t& TableState) const;
  void SetTableState(int32_t SessionID, int32_t TableState);

  uint8_t* GetPageHeader() const { return FPageBuffer; }
  int16_t GetPageHeaderSize() const { return LPageManager->GetPageHeaderSize(); }
  uint8_t* GetPageData() const { return FPageBuffer + LPageManager->GetPageHeaderSize(); }
  int32_t GetPageDataSize() const { return LPageManager->GetPageSize() - LPageManager->GetPageHeaderSize(); }
  int32_t GetPageSize() const { return LPageManager->GetPageSize(); }

  // Header fields in the buffer (the buffer must exist and have a header).
  int32_t GetState() const { return le::LoadI32(FPageBuffer + pagehdr::State); }
  void SetState(int32_t Value) { le::StoreI32(FPageBuffer + pagehdr::State, Value); }
  uint16_t GetPageType() const { return le::Load16(FPageBuffer + pagehdr::PageType); }
  void SetPageType(uint16_t Value) { le::Store16(FPageBuffer + pagehdr::PageType, Value); }
  int32_t GetNextPageNo() const { return le::LoadI32(FPageBuffer + pagehdr::NextPageNo); }
  void SetNextPageNo(int32_t Value) { le::StoreI32(FPageBuffer + pagehdr::NextPageNo, Value); }
  uint32_t GetCRC32() const { return le::Load32(FPageBuffer + pagehdr::CRC32); }
  void SetCRC32(uint32_t Value) { le::Store32(FPageBuffer + pagehdr::CRC32, Value); }
  uint8_t GetCipherype() const { return FPageBuffer[pagehdr::Cipherype]; }
  void SetCipherype(uint8_t Value) { FPageBuffer[pagehdr::Cipherype] = Value; }
  int32_t GetObjectID() const { return le::LoadI32(FPageBuffer + pagehdr::ObjectID); }
  void SetObjectID(int32_t Value) { le::StoreI32(FPageBuffer + pagehdr::ObjectID, Value); }
  TKDRPageItemID GetRecordID() const {
    return {le::LoadI32(FPageBuffer + pagehdr::RecordID), le::Load16(FPageBuffer + pagehdr::RecordID + 4)};
  }
  void SetRecordID(const TKDRPageItemID& Value) {
    le::StoreI32(FPageBuffer + pagehdr::RecordID, Value.PageNo);
    le::Store16(FPageBuffer + pagehdr::RecordID + 4, Value.PageItemNo);
  }

private:
  friend class TKDRSortedPageList;
  friend class TKDRPageUseChain;
  friend class TKDRPageCache;

  TKDRPageManager* LPageManager;  // owner, not owned
  int32_t FPageNo = -1;
  uint8_t* FPageBuffer = nullptr;
  bool FOwnBuffer = true;
  bool FIsDirty = false;
  int32_t FUseCount = 0;
  int32_t FSessionID = 0;
  bool FReloaded = false;
  bool FEncryptionEnabled = true;
  TKDRPageList* FParentList = nullptr;  // the list that owns the page, not owned here
  // Neighbours in the use chain of the list that holds the page; not owned.
  TKDRPage* FLRUPrior = nullptr;
  TKDRPage* FLRUNext = nullptr;
  int64_t FLRUCount = 0;  // the last use its list's element records
  int32_t FCacheIndex = -1;  // its place among the shared cache's pages
  struct TTableStateEntry {
    int32_t State = 0;
    uint8_t Valid = 0;
  };
  std::vector<TTableStateEntry> FTableStates;  // at SessionID + 2
};

// Base of the typed page classes: wraps one page and forwards to it. The
// forwarders are inline: typed pages read their fields through them on every
// key comparison.
class TKDRPageController {
public:
  // aPage: not owned.
  explicit TKDRPageController(TKDRPage* aPage) : LPage(aPage) {}
  virtual ~TKDRPageController() = default;

  TKDRPage* GetPage() const { return LPage; }
  int32_t GetPageNo() const { return LPage->GetPageNo(); }
  int32_t GetPageSize() const { return LPage->GetPageSize(); }
  uint8_t* GetPageBuffer() const { return LPage->GetPageBuffer(); }
  bool GetOwnBuffer() const { return LPage->GetOwnBuffer(); }
  bool GetIsDirty() const { return LPage->GetIsDirty(); }
  void SetIsDirty(bool Value) { LPage->SetIsDirty(Value); }
  int32_t GetUseCount() const { return LPage->GetUseCount(); }
  TKDRPageManager* GetPageManager() const { return LPage->GetPageManager(); }
  uint8_t* GetPageData() const { return LPage->GetPageData(); }
  int32_t GetPageDataSize() const { return LPage->GetPageDataSize(); }
  void EnlargePageBuffer(int32_t NewSize) { LPage->EnlargePageBuffer(NewSize); }

protected:
  TKDRPage* LPage;  // not owned
};

}  // namespace kdr
