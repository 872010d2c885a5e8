// KDRPage: page header conversion, page type names, the state counter, polling,
// page encipherment and the page object's buffer.
#include "engine/storage/KDRPage.h"

#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/codecs/KDRCipher.h"
#include "engine/codecs/KDRCipherBlocks.h"
#include "engine/codecs/KDRCipherHash.h"
#include "engine/codecs/KDRSecurity.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "platform/Random.h"
#include "platform/Sync.h"

namespace kdr {

namespace {

// Turns page headers into values and back, codes page data with a password and manages the buffer
// of a page object. Whole-page coding runs through Code, while the range and chain calls go to
// Keyed directly; Keyed supplies one cached cipher per algorithm, all keyed from FPassword, and
// SetPassword discards them. Exceptions raised while coding become a false result. A page object
// takes its buffer size and header size from its page manager and frees the buffer only if it owns
// it.
const char* const PageTypeNames[] = {
    "Unknown Page",         "Empty Page",         "EAM Page",          "PFS Page",
    "FileSystemDirectory Page", "ActiveSessionList Page", "TableList Page",    "TableLocks Page",
    "TableMetaData Page",   "TableMostUpdated Page", "TableRecord Page", "TableBlob Page",
    "TableIndex Page",
};

}  // namespace

// Copies field by field because the stored layout is packed, with NextPageNo at offset 10, for
// example, and so does not match the struct in memory. Nothing is validated: a foreign signature
// or page type is returned as found. Buffer must hold at least 40 bytes.
TKDRDiskPageHeader TKDRDiskPageHeader::Load(const uint8_t* Buffer) {
  TKDRDiskPageHeader h;
  std::memcpy(h.Signature, Buffer + pagehdr::Signature, 4);
  h.State = le::LoadI32(Buffer + pagehdr::State);
  h.PageType = le::Load16(Buffer + pagehdr::PageType);
  h.NextPageNo = le::LoadI32(Buffer + pagehdr::NextPageNo);
  h.CRC32 = le::Load32(Buffer + pagehdr::CRC32);
  h.CRCType = Buffer[pagehdr::CRCType];
  h.HashType = Buffer[pagehdr::HashType];
  h.Cipherype = Buffer[pagehdr::Cipherype];
  h.MACType = Buffer[pagehdr::MACType];
  h.ObjectID = le::LoadI32(Buffer + pagehdr::ObjectID);
  h.RecordID.PageNo = le::LoadI32(Buffer + pagehdr::RecordID);
  h.RecordID.PageItemNo = le::Load16(Buffer + pagehdr::RecordID + 4);
  std::memcpy(h.Reserved, Buffer + pagehdr::Reserved, 8);
  return h;
}

// The fields cover offsets 0 to 39 without a gap, so no old byte of the header survives a Store.
void TKDRDiskPageHeader::Store(uint8_t* Buffer) const {
  std::memcpy(Buffer + pagehdr::Signature, Signature, 4);
  le::StoreI32(Buffer + pagehdr::State, State);
  le::Store16(Buffer + pagehdr::PageType, PageType);
  le::StoreI32(Buffer + pagehdr::NextPageNo, NextPageNo);
  le::Store32(Buffer + pagehdr::CRC32, CRC32);
  Buffer[pagehdr::CRCType] = CRCType;
  Buffer[pagehdr::HashType] = HashType;
  Buffer[pagehdr::Cipherype] = Cipherype;
  Buffer[pagehdr::MACType] = MACType;
  le::StoreI32(Buffer + pagehdr::ObjectID, ObjectID);
  le::StoreI32(Buffer + pagehdr::RecordID, RecordID.PageNo);
  le::Store16(Buffer + pagehdr::RecordID + 4, RecordID.PageItemNo);
  std::memcpy(Buffer + pagehdr::Reserved, Reserved, 8);
}

std::string KDRGetPageTypeName(uint16_t PageType) {
  // The type is the index into PageTypeNames, so the table must keep the order of TKDRPageType. 12
  // is the last entry; 13 raises the error.
  if (PageType > ptTableIndex) throw EKDRException(30382, "Unknown Page Type: (%d)", {static_cast<int>(PageType)});
  return PageTypeNames[PageType];
}

void KDRCheckPageType(uint16_t FoundType, uint16_t ExpectedType, int32_t NativeErrorCode) {
  if (FoundType == ExpectedType) return;
  // The names are looked up before the exception is built, so a type above 12 on either side ends
  // in 30382 from the lookup and not in NativeErrorCode.
  throw EKDRException(NativeErrorCode, "Wrong page type. Found '%s', but expecting: '%s'",
                      {KDRGetPageTypeName(FoundType), KDRGetPageTypeName(ExpectedType)});
}

// The highest state returned is 0x7FFFFFFC: 0x7FFFFFFB gives 0x7FFFFFFC, and that gives 0.
// KDRPageStateInvalid can therefore not come out of counting.
int32_t KDRNextPageState(int32_t State) {
  // States at or above the wrap value (a page kept after a failed read, or
  // taken over from a freed page) continue with 0 as well.
  if (State < 0 || State >= KDRPageStateWrap - 1) return 0;
  return State + 1;
}

int32_t KDRRandomPageState() { return plat::Random(KDRPageStateRandomLimit); }

// The sleep follows the last failed try as well, so 3 tries with 100 ms take at least 300 ms
// before false comes back. A TryCount of 0 or less returns false without calling Operation.
bool KDRRetryOperation(const std::function<bool()>& Operation, int32_t TryCount, uint32_t DelayMS) {
  for (int32_t i = 0; i < TryCount; ++i) {
    if (Operation()) return true;
    plat::Sleep(DelayMS);
  }
  return false;
}

// With 4056 data bytes and 8 pages per extent, a PFS page comes every 32448 pages and an EAM page
// every 129792. Pages 0 and 129792 are due for both, so the second map moves to page 1 and 129793;
// page 2 is the first ordinary page. The products are 64-bit because they can exceed int32.
bool KDRIsSystemPageNo(int32_t PageNo, int32_t PageDataSize, int32_t PageCountInExtent) {
  const int64_t pfsPages = static_cast<int64_t>(PageDataSize) * 8;
  const int64_t eamPages = static_cast<int64_t>(PageDataSize) * 4 * PageCountInExtent;
  if (PageNo < 0 || pfsPages <= 0 || eamPages <= 0) return false;
  if (PageNo % pfsPages == 0 || PageNo % eamPages == 0) return true;
  const int64_t before = static_cast<int64_t>(PageNo) - 1;
  return before % pfsPages == 0 && before % eamPages == 0;
}

// Cipher objects made for the one call.
bool KDREncryptPageData(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size, const std::string& Password) {
  TKDRPageCiphers ciphers;
  ciphers.SetPassword(Password);
  return ciphers.Encrypt(CryptoAlgorithm, Data, Size);
}

bool KDRDecryptPageData(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size, const std::string& Password) {
  TKDRPageCiphers ciphers;
  ciphers.SetPassword(Password);
  return ciphers.Decrypt(CryptoAlgorithm, Data, Size);
}

void TKDRPageCiphers::SetPassword(const std::string& Password) {
  // The cached ciphers carry keys of the old password. Left in place, Keyed would go on using
  // them; cleared, each is keyed again when next needed.
  for (std::shared_ptr<TCipher>& cipher : FCiphers) cipher.reset();
  FPassword = Password;
}

// The returned cipher belongs to FCiphers and is valid until the password changes or the object
// goes. Coding moves its vector, so finish one use before asking for the same algorithm again, and
// keep concurrent callers on separate objects.
TCipher* TKDRPageCiphers::Keyed(TKDRCryptoAlgorithm CryptoAlgorithm) {
  // Keyed already: back to the initial vector.
  const auto at = static_cast<size_t>(CryptoAlgorithm);
  // The range check has to come first, since an id outside 0..7 would index past the array.
  if (at < std::size(FCiphers) && FCiphers[at]) {
    FCiphers[at]->Done();
    return FCiphers[at].get();
  }
  TCipherClass cipherClass;
  THashClass hashClass;
  if (!KDRGetCryptoClasses(CryptoAlgorithm, cipherClass, hashClass)) return nullptr;
  std::shared_ptr<TCipher>& cipher = FCiphers[static_cast<size_t>(CryptoAlgorithm)];
  if (!cipher) {
    // Keyed from the password through the algorithm's hash with an
    // all-0xFF vector, in the default mode (cmCTS).
    std::shared_ptr<TCipher> keyed = cipherClass->Create(std::string());
    // Must precede InitKey, which derives the key through this hash.
    keyed->SetHashClass(hashClass);
    std::vector<uint8_t> vector(static_cast<size_t>(keyed->GetBufSize()), 0xFF);
    keyed->InitKey(FPassword, vector.data());
    // Stored only once the key is set. If keying throws, the slot stays empty and the next call
    // starts over instead of finding a cipher without a key.
    cipher = std::move(keyed);
  }
  // Back to the initial vector: the page is coded on its own.
  cipher->Done();
  return cipher.get();
}

bool TKDRPageCiphers::Code(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size,
                           bool Encode) {
  try {
    TCipher* cipher = Keyed(CryptoAlgorithm);
    // No cipher for this id: the data passes through unchanged and counts as success. In place
    // there is nothing to copy.
    if (!cipher) {
      if (Source != Dest && Size > 0) std::memcpy(Dest, Source, static_cast<size_t>(Size));
      return true;
    }
    if (Encode)
      cipher->EncodeBuffer(Source, Dest, Size);
    else
      cipher->DecodeBuffer(Source, Dest, Size);
    return true;
  } catch (...) {
    // The page store does not look at the result: a wrong key shows as a
    // checksum mismatch on reading.
    return false;
  }
}

bool TKDRPageCiphers::DecryptRange(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size,
                                   int32_t From, int32_t Count) {
  // Written as Size - Count because From + Count could overflow. With Size 4056 and Count 56, From
  // may be at most 4000.
  if (Size < 0 || From < 0 || Count < 0 || From > Size - Count) return false;
  try {
    TCipher* cipher = Keyed(CryptoAlgorithm);
    if (cipher) return cipher->DecodeRange(Source, Dest, Size, From, Count);
    std::memcpy(static_cast<uint8_t*>(Dest) + From, static_cast<const uint8_t*>(Source) + From,
                static_cast<size_t>(Count));
    return true;
  } catch (...) {
    return false;
  }
}

bool TKDRPageCiphers::DecryptRange(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size,
                                   int32_t From, int32_t Count, int32_t ChainOffset, const uint8_t* Chain) {
  try {
    TCipher* cipher = Keyed(CryptoAlgorithm);
    // Without a cipher this gives false and copies nothing, unlike the overload without Chain,
    // because a chaining value has no meaning there.
    return cipher && cipher->DecodeRange(Source, Dest, Size, From, Count, ChainOffset, Chain);
  } catch (...) {
    return false;
  }
}

// Values needs room for Count times BlockSize bytes: three values of an 8-byte block take 24. Each
// result can later serve as Chain for DecryptRange at its offset.
bool TKDRPageCiphers::ChainValues(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, int32_t Size,
                                  int32_t Spacing, int32_t Count, uint8_t* Values) {
  try {
    TCipher* cipher = Keyed(CryptoAlgorithm);
    return cipher && cipher->ChainValues(Source, Size, Spacing, Count, Values);
  } catch (...) {
    return false;
  }
}

// Read from the cipher class, so neither a password nor a keyed cipher is needed.
int32_t TKDRPageCiphers::BlockSize(TKDRCryptoAlgorithm CryptoAlgorithm) {
  TCipherClass cipherClass;
  THashClass hashClass;
  return KDRGetCryptoClasses(CryptoAlgorithm, cipherClass, hashClass) ? cipherClass->BufSize : 0;
}

bool TKDRPageCiphers::Encrypt(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size) {
  return Code(CryptoAlgorithm, Data, Data, Size, true);
}

bool TKDRPageCiphers::Decrypt(TKDRCryptoAlgorithm CryptoAlgorithm, void* Data, int32_t Size) {
  return Code(CryptoAlgorithm, Data, Data, Size, false);
}

bool TKDRPageCiphers::DecryptInto(TKDRCryptoAlgorithm CryptoAlgorithm, const void* Source, void* Dest, int32_t Size) {
  return Code(CryptoAlgorithm, Source, Dest, Size, false);
}

// The page starts without a buffer; AllocPageBuffer or SetPageBuffer must supply one before the
// header accessors are used.
TKDRPage::TKDRPage(TKDRPageManager* aPageManager) : LPageManager(aPageManager) {}

TKDRPage::~TKDRPage() { FreeAndNilPageBuffer(); }

// A buffer already present, own or borrowed, is kept and overwritten. Clearing has to come before
// InitHeader, or it would wipe the header again.
void TKDRPage::AllocPageBuffer() {
  if (!FPageBuffer) {
    FPageBuffer = static_cast<uint8_t*>(KDRMemoryManager->GetMem(LPageManager->GetPageSize()));
    FOwnBuffer = true;
  }
  ClearPageBuffer();
  InitHeader();
}

// A borrowed buffer is just forgotten, since its lender frees it. The pointer is null afterwards,
// so a second call, such as the destructor's, does nothing.
void TKDRPage::FreeAndNilPageBuffer() {
  if (FPageBuffer && FOwnBuffer) KDRMemoryManager->FreeAndNillMem(FPageBuffer);
  FPageBuffer = nullptr;
}

void TKDRPage::ClearPageBuffer() {
  if (FPageBuffer) std::memset(FPageBuffer, 0, LPageManager->GetPageSize());
}

void TKDRPage::InitHeader() {
  // Pages of a manager without a full 40-byte header hold data from the first byte, which a header
  // would overwrite.
  if (!FPageBuffer || LPageManager->GetPageHeaderSize() < KDRDiskPageHeaderSize) return;
  // A default header: signature set, state 0, type ptUnknown, and -1 for the next page and the
  // object.
  TKDRDiskPageHeader().Store(FPageBuffer);
}

}  // namespace kdr
