// Hash classes of the cipher library: the base THash, which stands in a
// protection chain like a cipher, and MD4, RIPEMD-128 and RIPEMD-256, from
// which a cipher derives its key from a password.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/codecs/KDRDecUtil.h"

namespace kdr {

class THash;

// Class reference of a hash class: its name and its class operations.
// Each hash class T has one of these, reached by T::Class().
struct THashClassInfo {
  const char* ClassName;
  int32_t DigestKeySizeValue;
  const char* TestVectorText;  // the text TestVector raises
  std::shared_ptr<THash> (*NewInstance)(std::shared_ptr<TProtection> AProtection);

  // Digest length in bytes.
  int32_t DigestKeySize() const { return DigestKeySizeValue; }
  // Declared for self-tests; raise plain exceptions with fixed texts.
  [[noreturn]] void TestVector() const;
  [[noreturn]] void SelfTest() const;

  // A new object of the class with AProtection as its chain link.
  std::shared_ptr<THash> Create(std::shared_ptr<TProtection> AProtection = nullptr) const {
    return NewInstance(std::move(AProtection));
  }

  // The digest of the data as text of Format (BytesToFormat). The object made
  // for the run gets Protection as its chain link, which does not process the data.
  std::string CalcBuffer(const void* Buffer, int32_t BufferSize,
                         std::shared_ptr<TProtection> Protection, int32_t Format) const;
  std::string CalcString(const std::string& Data, std::shared_ptr<TProtection> Protection,
                         int32_t Format) const;
  // StreamSize bytes from the stream's position, or all of it from position 0
  // when StreamSize is negative; reading stops early when the stream ends.
  std::string CalcStream(std::istream& Stream, int32_t StreamSize,
                         std::shared_ptr<TProtection> Protection, int32_t Format) const;
  std::string CalcFile(const std::string& FileName, std::shared_ptr<TProtection> Protection,
                       int32_t Format) const;

  template <class T>
  static THashClassInfo Of(const char* ClassName, int32_t DigestKeySize, const char* TestVectorText) {
    return {ClassName, DigestKeySize, TestVectorText,
            [](std::shared_ptr<TProtection> p) -> std::shared_ptr<THash> {
              return std::make_shared<T>(std::move(p));
            }};
  }
};
using THashClass = const THashClassInfo*;

// Base of the hash classes: an incremental digest (Init, Calc, Done) whose
// result is read at DigestKey.
class THash : public TProtection {
public:
  explicit THash(std::shared_ptr<TProtection> AProtection = nullptr)
      : THash(Class(), std::move(AProtection)) {}
  static THashClass Class();
  THashClass ClassType() const { return FClass; }

  // In a chain: paCalc digests the data; paEncode and paDecode xor it with a
  // key stream fed back from the digest; paScramble replaces it with digests;
  // paWipe raises "Not implemented 12".
  void CodeBegin(TPAction Action) override;
  void CodeEnd(TPAction Action) override;
  void CodeChunk(void* Buffer, int32_t Size, TPAction Action) override;

  // Starts a new digest.
  virtual void Init() {}
  // Adds DataSize bytes; DataSize of 0 or less does nothing.
  virtual void Calc(const void* Data, int32_t DataSize) {}
  // Finishes the digest, which DigestKey then shows until the next Init.
  virtual void Done() {}
  // The DigestKeySize digest bytes inside the object; raises in THash.
  virtual uint8_t* DigestKey();
  int32_t DigestKeySize() const { return FClass->DigestKeySize(); }
  // The digest as text of a string format.
  std::string DigestStr(int32_t Format);

protected:
  THash(THashClass AClass, std::shared_ptr<TProtection> AProtection)
      : TProtection(std::move(AProtection)), FClass(AClass) {}

private:
  THashClass FClass;
};

// MD4 (RFC 1320), and the state and padding that the RIPEMD classes share.
class THash_MD4 : public THash {
public:
  explicit THash_MD4(std::shared_ptr<TProtection> AProtection = nullptr)
      : THash_MD4(Class(), std::move(AProtection)) {}
  ~THash_MD4() override;
  static THashClass Class();

  void Init() override;
  void Calc(const void* Data, int32_t DataSize) override;
  void Done() override;
  uint8_t* DigestKey() override { return FDigest; }

protected:
  THash_MD4(THashClass AClass, std::shared_ptr<TProtection> AProtection)
      : THash(AClass, std::move(AProtection)) {}
  // Folds one 64-byte input block into the state.
  virtual void CompressBlock(const uint8_t* Block);

  uint32_t GetState(int i) const;
  void SetState(int i, uint32_t v);

  uint32_t FCount = 0;       // bytes added since Init (kept modulo 2^32)
  uint8_t FBuffer[64] = {};  // the incomplete input block
  // The chaining state as ten little-endian words; the first four (eight for
  // RIPEMD-256) are the digest bytes.
  uint8_t FDigest[40] = {};
};

// RIPEMD-128.
class THash_RipeMD128 : public THash_MD4 {
public:
  explicit THash_RipeMD128(std::shared_ptr<TProtection> AProtection = nullptr)
      : THash_MD4(Class(), std::move(AProtection)) {}
  static THashClass Class();

protected:
  void CompressBlock(const uint8_t* Block) override;
};

// RIPEMD-256, the library's default key hash.
class THash_RipeMD256 : public THash_MD4 {
public:
  explicit THash_RipeMD256(std::shared_ptr<TProtection> AProtection = nullptr)
      : THash_MD4(Class(), std::move(AProtection)) {}
  static THashClass Class();
  void Init() override;

protected:
  void CompressBlock(const uint8_t* Block) override;
};

}  // namespace kdr
