// The block-cipher base TCipher: key setup from a password through a hash,
// the eight chaining modes over buffers of any length, state handling, and
// the cipher's place in a protection chain. A concrete cipher supplies its
// sizes, its key schedule and its one-block transforms.
//
// A concrete cipher class T:
//   - derives from TCipher (or from another cipher class);
//   - has `static TCipherClass Class();` returning a function-local static
//     `TCipherClassInfo::Of<T>("T", BufSize, KeySize, UserSize, "T.TestVector not implemented N")`;
//   - has a public `explicit T(std::shared_ptr<TProtection> AProtection = nullptr)`
//     that passes `Class()` to the base (a class meant as a base also offers a
//     protected constructor taking the class reference of the derived class);
//   - overrides EncodeBlock and DecodeBlock (one block of GetBufSize() bytes in
//     place) and Init, which starts with PrepareInit(Size), lays out the key
//     schedule in User() (GetUserSize() bytes) and ends with CompleteInit(IVector).
// Objects are made with T::Class()->Create(Password) or TCipher::Create<T>(Password),
// which set up the key from a non-empty password once the object is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRCipherHash.h"
#include "engine/codecs/KDRDecUtil.h"

namespace kdr {

// Chaining modes; a new cipher uses cmCTS.
enum class TCipherMode : uint8_t {
  cmCTS,
  cmCBC,
  cmCFB,
  cmOFB,
  cmECB,
  cmCTSMAC,
  cmCBCMAC,
  cmCFBMAC
};

// Use of a cipher without a key (ErrorCode 3).
class ECipherException : public plat::Exception {
public:
  ECipherException(int32_t AErrorCode, std::string Message)
      : plat::Exception(std::move(Message)), ErrorCode(AErrorCode) {}
  const int32_t ErrorCode;
};

inline constexpr int32_t errCipherNotInitialized = 3;

class TCipher;

// Class reference of a cipher class: its name and its class operations.
struct TCipherClassInfo {
  const char* ClassName;
  int32_t BufSize;   // block size in bytes
  int32_t KeySize;   // largest key size in bytes
  int32_t UserSize;  // size of the key-schedule area in bytes
  const char* TestVectorText;
  std::shared_ptr<TCipher> (*NewInstance)(std::shared_ptr<TProtection> AProtection);

  void GetCipherSizes(int32_t& ABufSize, int32_t& AKeySize, int32_t& AUserSize) const {
    ABufSize = BufSize;
    AKeySize = KeySize;
    AUserSize = UserSize;
  }
  int32_t MaxKeySize() const { return KeySize; }
  // Declared for self-tests; raise plain exceptions with fixed texts.
  [[noreturn]] void TestVector() const;
  [[noreturn]] void SelfTest() const;

  // A new object of the class; a non-empty Password sets up its key through
  // InitKey (Password, none) with the default hash class.
  std::shared_ptr<TCipher> Create(const std::string& Password,
                                  std::shared_ptr<TProtection> AProtection = nullptr) const;

  template <class T>
  static TCipherClassInfo Of(const char* ClassName, int32_t BufSize, int32_t KeySize,
                             int32_t UserSize, const char* TestVectorText) {
    return {ClassName, BufSize, KeySize, UserSize, TestVectorText,
            [](std::shared_ptr<TProtection> p) -> std::shared_ptr<TCipher> {
              return std::make_shared<T>(std::move(p));
            }};
  }
};
using TCipherClass = const TCipherClassInfo*;

class TCipher : public TProtection {
public:
  // Bit numbers of FFlags.
  static constexpr int32_t flagHasHashKey = 0;
  static constexpr int32_t flagInitialized = 1;

  // The base class itself has no transforms: sizes 0, Init does nothing.
  explicit TCipher(std::shared_ptr<TProtection> AProtection = nullptr)
      : TCipher(Class(), std::move(AProtection)) {}
  ~TCipher() override;
  static TCipherClass Class();

  template <class T>
  static std::shared_ptr<T> Create(const std::string& Password,
                                   std::shared_ptr<TProtection> AProtection = nullptr) {
    auto cipher = std::make_shared<T>(std::move(AProtection));
    if (!Password.empty()) cipher->InitKey(Password, nullptr);
    return cipher;
  }

  TCipherClass ClassType() const { return FClass; }
  const char* ClassName() const { return FClass->ClassName; }

  TCipherMode GetMode() const { return FMode; }
  void SetMode(TCipherMode Value) { FMode = Value; }
  // The hash object for InitKey, created from the hash class on first use.
  const std::shared_ptr<THash>& GetHash();
  THashClass GetHashClass() const { return FHashClass; }
  // A different class drops the hash object; none selects THash_RipeMD256.
  void SetHashClass(THashClass Value);
  int32_t GetKeySize() const { return FKeySize; }
  int32_t GetBufSize() const { return FBufSize; }
  int32_t GetUserSize() const { return FUserSize; }
  bool GetInitialized() const { return (FFlags >> flagInitialized & 1) != 0; }
  void SetInitialized(bool Value) { WriteFlag(flagInitialized, Value); }
  bool GetHasHashKey() const { return (FFlags >> flagHasHashKey & 1) != 0; }
  // The initialization vector of the last key setup, and the chaining value.
  const uint8_t* GetVector() const { return FVector.data(); }
  const uint8_t* GetFeedback() const { return FFeedback.data(); }

  void CodeBegin(TPAction Action) override;
  void CodeEnd(TPAction Action) override;
  void CodeChunk(void* Buffer, int32_t Size, TPAction Action) override;

  virtual void WriteFlag(int32_t Index, bool Value);
  // One block of GetBufSize() bytes in place; nothing in TCipher.
  virtual void EncodeBlock(uint8_t* Block) {}
  virtual void DecodeBlock(uint8_t* Block) {}
  // Count blocks one after the other, each deciphered on its own, in place:
  // DecodeBlock for each in TCipher, all at once where the class can do
  // better.
  virtual void DecodeBlocks(uint8_t* Blocks, int32_t Count);
  // The chain of CTS deciphering over Count whole blocks from Source to Dest
  // (the same buffer, or apart): P = D(C) xor F, then F := C xor F, F being
  // the chaining value. In TCipher through DecodeBlocks and a second pass
  // over a copy of the ciphertext when deciphering in place; in one pass
  // where the class can do better.
  virtual void DecodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count);
  // The chain of CTS enciphering over Count whole blocks from Source to Dest
  // (the same buffer, or apart): C = E(P xor F), then F := C xor F. Block by
  // block through EncodeBlock in TCipher; with the key held in registers
  // where the class can do better.
  virtual void EncodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count);
  // Key setup from Size raw key bytes; IVector (GetBufSize() bytes, or none)
  // becomes the vector. Nothing in TCipher.
  virtual void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) {}
  // Returns the chaining value to the vector.
  virtual void Done();
  // Wipes all secret state: no key, vector and chaining value all 0xFF,
  // key schedule all zero.
  virtual void Protect();

  int32_t MaxKeySize() const { return FClass->MaxKeySize(); }
  // Derives the key from Key through the hash class and sets it up.
  void InitKey(const std::string& Key, const uint8_t* IVector);
  // DataSize bytes from Source to Dest (which may be the same buffer) in the
  // current mode; the chaining value carries over from call to call. Raise
  // ECipherException without a key; DataSize of 0 or less does nothing.
  void EncodeBuffer(const void* Source, void* Dest, int32_t DataSize);
  void DecodeBuffer(const void* Source, void* Dest, int32_t DataSize);
  // Of DataSize bytes at Source that EncodeBuffer enciphered in the CTS mode
  // from the present chaining value, the Count bytes from offset From
  // deciphered into the same offsets of Dest (apart from Source), as
  // DecodeBuffer would decipher them; the rest of Dest and the chaining
  // value are left as they are. Only the blocks that hold those bytes are
  // deciphered: the chain in front of them is the xor of the ciphertext
  // blocks before. False, with nothing written, in another mode, for blocks
  // of more than 32 bytes, or for a range outside the data; ECipherException
  // without a key.
  bool DecodeRange(const void* Source, void* Dest, int32_t DataSize, int32_t From, int32_t Count);
  // DecodeRange starting from a known chaining value instead of the present
  // one: Chain is the chaining value in front of the block at offset
  // ChainOffset (a multiple of the block size, at most the start of the
  // block holding From; as ChainValues gives it), and only the bytes of
  // Source from ChainOffset on are read. False, with nothing written, for
  // an offset that is not such a block start, and as DecodeRange.
  bool DecodeRange(const void* Source, void* Dest, int32_t DataSize, int32_t From, int32_t Count,
                   int32_t ChainOffset, const uint8_t* Chain);
  // The CTS chaining values of DataSize bytes that EncodeBuffer enciphered
  // from the present chaining value, in front of the blocks at offsets
  // Spacing, 2 Spacing, ... Count Spacing: GetBufSize() bytes each, one
  // after the other in Values. Each is the present chaining value xored with
  // every ciphertext block before its offset, so DecodeRange can start there
  // without reading those blocks. False, with nothing written, in another
  // mode, for blocks of more than 32 bytes, for a Spacing that is not a
  // positive multiple of the block size or a Count that reaches past the
  // whole blocks; ECipherException without a key.
  bool ChainValues(const void* Source, int32_t DataSize, int32_t Spacing, int32_t Count, uint8_t* Values);

protected:
  TCipher(TCipherClass AClass, std::shared_ptr<TProtection> AProtection);

  // First step of every Init: wipes the object and cuts Size to 0..KeySize.
  void PrepareInit(int32_t& Size);
  // Last step of every Init: sets the vector (IVector, or the enciphered
  // all-0xFF block when none) and the chaining value, and marks the key set up.
  virtual void CompleteInit(const uint8_t* IVector);

  // The key-schedule area, GetUserSize() bytes, 4-byte aligned.
  uint8_t* User() { return reinterpret_cast<uint8_t*>(FUser.data()); }
  uint32_t* UserWords() { return FUser.data(); }
  // The chaining value, GetBufSize() bytes.
  uint8_t* Feedback() { return FFeedback.data(); }

private:
  void CheckInitialized() const;
  // DecodeRange from the chaining value Chain in front of the block at
  // ChainOffset, with the arguments checked already.
  void DecodeRangeFrom(const uint8_t* Source, uint8_t* Dest, size_t DataSize, size_t From, size_t Count,
                       size_t ChainOffset, const uint8_t* Chain);
  void WipeAreas(uint8_t VectorByte, uint8_t UserByte);

  TCipherClass FClass;
  TCipherMode FMode = TCipherMode::cmCTS;
  std::shared_ptr<THash> FHash;
  THashClass FHashClass;
  int32_t FKeySize = 0;
  int32_t FBufSize = 0;
  int32_t FUserSize = 0;
  std::vector<uint8_t> FBuffer;    // scratch block
  std::vector<uint8_t> FVector;    // vector of the last key setup
  std::vector<uint8_t> FFeedback;  // chaining value
  std::vector<uint8_t> FCipherText;  // CTS deciphering in place: the blocks before DecodeBlocks replaced them
  std::vector<uint32_t> FUser;     // key schedule, laid out by the concrete class
  int32_t FFlags = 0;
};

}  // namespace kdr
