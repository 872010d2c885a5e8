// The concrete block ciphers of the cipher library. Each derives from TCipher
// and supplies its sizes, its key schedule (Init) and its one-block
// transforms; modes, key derivation and state are the base class's.
//
//   class              block  largest key  key-schedule area
//   TCipher_Rijndael      16           32                480
//   TCipher_Blowfish       8           56               4168
//   TCipher_1DES           8            8                256
//   TCipher_3DES           8           24                768
//   TCipher_3TDES         24           24                768
//   TCipher_Twofish       16           32               4256
//   TCipher_Square        16           16                288
//
// The layout of each key-schedule area is given in the file of the cipher's
// core (KDRCipherAES.h, KDRCipherBlowfish.h, KDRCipherDES.h, KDRCipherTwofish.h,
// KDRCipherSquare.h); the DES family's is below.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/KDRCipher.h"

namespace kdr {

// AES (Rijndael with 128-bit blocks); keys of more than 24 bytes use the
// library's own expansion step (KDRCipherAES.h).
class TCipher_Rijndael : public TCipher {
public:
  explicit TCipher_Rijndael(std::shared_ptr<TProtection> AProtection = nullptr);
  static TCipherClass Class();

  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
  void DecodeBlocks(uint8_t* Blocks, int32_t Count) override;
  void DecodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count) override;
  void EncodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count) override;
  void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) override;

  // Rounds of the current key: 10, 12 or 14.
  int32_t GetRounds() const { return FRounds; }

private:
  int32_t FRounds = 10;
};

// Blowfish with 16 rounds. A key of zero bytes cannot be used: Init then
// leaves the object without a key, so that its use raises ECipherException.
class TCipher_Blowfish : public TCipher {
public:
  explicit TCipher_Blowfish(std::shared_ptr<TProtection> AProtection = nullptr);
  static TCipherClass Class();

  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
  void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) override;
};

// DES. Key-schedule area: offset 0 the encryption schedule, offset 128 the
// decryption schedule (128 bytes each, KDRCipherDES.h).
class TCipher_1DES : public TCipher {
public:
  explicit TCipher_1DES(std::shared_ptr<TProtection> AProtection = nullptr);
  static TCipherClass Class();

  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
  void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) override;

protected:
  TCipher_1DES(TCipherClass AClass, std::shared_ptr<TProtection> AProtection);
};

// Three-key triple DES (EDE). Key-schedule area: six DES schedules of 128
// bytes: encryption with K1, decryption with K2, encryption with K3,
// decryption with K3, encryption with K2, decryption with K1. The key is
// extended with zero bytes to 24 (K1 bytes 0-7, K2 8-15, K3 16-23).
class TCipher_3DES : public TCipher_1DES {
public:
  explicit TCipher_3DES(std::shared_ptr<TProtection> AProtection = nullptr);
  static TCipherClass Class();

  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
  void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) override;

protected:
  TCipher_3DES(TCipherClass AClass, std::shared_ptr<TProtection> AProtection);

  // Offsets of the six schedules in the key-schedule area.
  static constexpr int32_t kEncK1 = 0, kDecK2 = 128, kEncK3 = 256;
  static constexpr int32_t kDecK3 = 384, kEncK2 = 512, kDecK1 = 640;
};

// Triple DES over 24-byte blocks: the key setup of TCipher_3DES; each stage
// runs DES over the three 8-byte parts of the block, and between stages the
// words at bytes 4-7 and 8-11 are exchanged.
class TCipher_3TDES : public TCipher_3DES {
public:
  explicit TCipher_3TDES(std::shared_ptr<TProtection> AProtection = nullptr);
  static TCipherClass Class();

  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
};

// Twofish with 16 rounds and the library's odd round subkeys (KDRCipherTwofish.h).
class TCipher_Twofish : public TCipher {
public:
  explicit TCipher_Twofish(std::shared_ptr<TProtection> AProtection = nullptr);
  static TCipherClass Class();

  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
  void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) override;
};

// Square with 8 rounds.
class TCipher_Square : public TCipher {
public:
  explicit TCipher_Square(std::shared_ptr<TProtection> AProtection = nullptr);
  static TCipherClass Class();

  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
  void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) override;
};

}  // namespace kdr
