// The concrete block cipher classes: class references with their sizes, and
// Init and the block transforms over the cores of KDRCipherAES, KDRCipherDES,
// KDRCipherBlowfish, KDRCipherTwofish and KDRCipherSquare.
#include "engine/codecs/KDRCipherBlocks.h"

#include <cstring>

#include "engine/codecs/KDRCipherAES.h"
#include "engine/codecs/KDRCipherBlowfish.h"
#include "engine/codecs/KDRCipherDES.h"
#include "engine/codecs/KDRCipherSquare.h"
#include "engine/codecs/KDRCipherTwofish.h"

namespace kdr {

namespace {

// Copies Size key bytes (0..N) into N bytes that start out zero.
template <size_t N>
void PadKey(uint8_t (&padded)[N], const uint8_t* Key, int32_t Size) {
  // Zeroing comes first so that a short key keeps zeros behind it, and the copy is capped at N:
  // with N = 24, a 16-byte key leaves bytes 16 to 23 zero and a 30-byte key loses its last six.
  // With Size 0 nothing is read from Key.
  std::memset(padded, 0, N);
  if (Size > 0) std::memcpy(padded, Key, size_t(Size) < N ? size_t(Size) : N);
}

// Overwrites a key copy that is about to go out of scope. The writes go through a volatile pointer
// because plain stores to an array that is not read again may be optimised away.
template <size_t N>
void Wipe(uint8_t (&bytes)[N]) {
  volatile uint8_t* p = bytes;
  for (size_t i = 0; i < N; ++i) p[i] = 0;
}

}  // namespace

// ---- TCipher_Rijndael ----

TCipher_Rijndael::TCipher_Rijndael(std::shared_ptr<TProtection> AProtection)
    : TCipher(Class(), std::move(AProtection)) {}

// The static is built on the first call and lives on, so each call returns the same address and
// the constructor can pass it to the base at any time.
TCipherClass TCipher_Rijndael::Class() {
  static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_Rijndael>(
      "TCipher_Rijndael", rijndael::kBlockSize, rijndael::kMaxKeySize, rijndael::kUserSize,
      "TCipher_Rijndael.TestVector not implemented 20");
  return &info;
}

void TCipher_Rijndael::EncodeBlock(uint8_t* Block) { rijndael::EncryptBlock(User(), FRounds, Block); }

// FRounds must be the value the schedule was expanded with, since it sets how many round keys the
// core reads.
void TCipher_Rijndael::DecodeBlock(uint8_t* Block) { rijndael::DecryptBlock(User(), FRounds, Block); }

void TCipher_Rijndael::DecodeBlocks(uint8_t* Blocks, int32_t Count) {
  rijndael::DecryptBlocks(User(), FRounds, Blocks, Count);
}

// The core reads the chaining value at Feedback() and leaves the new one there, so a run split
// over two calls continues where the first stopped. Source and Dest must be the same buffer or not
// overlap.
void TCipher_Rijndael::DecodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count) {
  rijndael::DecryptChained(User(), FRounds, Source, Dest, Count, Feedback());
}

// Each block's input depends on the ciphertext before it, so the blocks have to be enciphered in
// order; deciphering has no such dependency until the final xor.
void TCipher_Rijndael::EncodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count) {
  rijndael::EncryptChained(User(), FRounds, Source, Dest, Count, Feedback());
}

// The order matters: both expansion steps need FRounds, and the decryption keys are derived from
// the encryption keys already in User(). A 20-byte key, for example, gets 12 rounds and is
// extended with zeros to 4 * (12 - 6) = 24 bytes.
void TCipher_Rijndael::Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) {
  PrepareInit(Size);
  FRounds = rijndael::RoundsForKeySize(Size);
  rijndael::ExpandEncryptionKey(Key, Size, FRounds, User());
  rijndael::MakeDecryptionKey(User(), FRounds);
  CompleteInit(IVector);
}

// ---- TCipher_Blowfish ----

TCipher_Blowfish::TCipher_Blowfish(std::shared_ptr<TProtection> AProtection)
    : TCipher(Class(), std::move(AProtection)) {}

TCipherClass TCipher_Blowfish::Class() {
  static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_Blowfish>(
      "TCipher_Blowfish", blowfish::kBlockSize, blowfish::kMaxKeySize, blowfish::kUserSize,
      "TCipher_Blowfish.TestVector not implemented 21");
  return &info;
}

void TCipher_Blowfish::EncodeBlock(uint8_t* Block) { blowfish::EncryptBlock(User(), Block); }

void TCipher_Blowfish::DecodeBlock(uint8_t* Block) { blowfish::DecryptBlock(User(), Block); }

void TCipher_Blowfish::Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) {
  PrepareInit(Size);
  // The key bytes are used cyclically, which needs at least one; without
  // one the object stays without a key.
  if (Size == 0) return;
  blowfish::ExpandKey(Key, Size, User());
  CompleteInit(IVector);
}

// ---- TCipher_1DES ----

TCipher_1DES::TCipher_1DES(std::shared_ptr<TProtection> AProtection)
    : TCipher_1DES(Class(), std::move(AProtection)) {}

// Lets a derived class hand its own class reference, and with it its own sizes, down to TCipher;
// TCipher_3DES comes through here.
TCipher_1DES::TCipher_1DES(TCipherClass AClass, std::shared_ptr<TProtection> AProtection)
    : TCipher(AClass, std::move(AProtection)) {}

TCipherClass TCipher_1DES::Class() {
  static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_1DES>(
      "TCipher_1DES", des::kBlockSize, des::kKeySize, 2 * des::kScheduleSize,
      "TCipher_1DES.TestVector not implemented");
  return &info;
}

void TCipher_1DES::EncodeBlock(uint8_t* Block) { des::CryptBlock(User(), Block); }

// Direction lies in the schedule alone: the same CryptBlock deciphers when given the second half
// of the user area, which Init fills with the decryption schedule.
void TCipher_1DES::DecodeBlock(uint8_t* Block) { des::CryptBlock(User() + des::kScheduleSize, Block); }

void TCipher_1DES::Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) {
  PrepareInit(Size);
  uint8_t key[8];
  PadKey(key, Key, Size);
  des::MakeSchedules(key, User(), User() + des::kScheduleSize);
  // Only the padded copy is cleared; the schedules made from it stay in User() for the block
  // calls.
  Wipe(key);
  CompleteInit(IVector);
}

// ---- TCipher_3DES ----

TCipher_3DES::TCipher_3DES(std::shared_ptr<TProtection> AProtection)
    : TCipher_3DES(Class(), std::move(AProtection)) {}

TCipher_3DES::TCipher_3DES(TCipherClass AClass, std::shared_ptr<TProtection> AProtection)
    : TCipher_1DES(AClass, std::move(AProtection)) {}

TCipherClass TCipher_3DES::Class() {
  static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_3DES>(
      "TCipher_3DES", des::kBlockSize, 3 * des::kKeySize, 6 * des::kScheduleSize,
      "TCipher_3DES.TestVector not implemented 24");
  return &info;
}

// Encipher with K1, decipher with K2, encipher with K3. When all three parts of the key are equal
// the first two stages cancel, and the result is that of TCipher_1DES with that part.
void TCipher_3DES::EncodeBlock(uint8_t* Block) {
  des::CryptBlock(User() + kEncK1, Block);
  des::CryptBlock(User() + kDecK2, Block);
  des::CryptBlock(User() + kEncK3, Block);
}

// Undoes EncodeBlock stage by stage, so both the key order and each direction are reversed.
void TCipher_3DES::DecodeBlock(uint8_t* Block) {
  des::CryptBlock(User() + kDecK3, Block);
  des::CryptBlock(User() + kEncK2, Block);
  des::CryptBlock(User() + kDecK1, Block);
}

void TCipher_3DES::Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) {
  PrepareInit(Size);
  uint8_t key[24];
  // A 16-byte key leaves the third part zero; K1 is not reused as K3.
  PadKey(key, Key, Size);
  uint8_t* u = User();
  des::MakeSchedules(key, u + kEncK1, u + kDecK1);
  des::MakeSchedules(key + 8, u + kEncK2, u + kDecK2);
  des::MakeSchedules(key + 16, u + kEncK3, u + kDecK3);
  Wipe(key);
  CompleteInit(IVector);
}

// ---- TCipher_3TDES ----

namespace {

// Exchanges the words at bytes 4-7 and 8-11 of a 24-byte block.
void ExchangeInnerWords(uint8_t* Block) {
  uint8_t t[4];
  std::memcpy(t, Block + 4, 4);
  std::memcpy(Block + 4, Block + 8, 4);
  std::memcpy(Block + 8, t, 4);
}

// One DES stage over the three 8-byte parts of a 24-byte block.
void CryptParts(const uint8_t* Schedule, uint8_t* Block) {
  des::CryptBlock(Schedule, Block);
  des::CryptBlock(Schedule, Block + 8);
  des::CryptBlock(Schedule, Block + 16);
}

}  // namespace

TCipher_3TDES::TCipher_3TDES(std::shared_ptr<TProtection> AProtection)
    : TCipher_3DES(Class(), std::move(AProtection)) {}

TCipherClass TCipher_3TDES::Class() {
  static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_3TDES>(
      "TCipher_3TDES", 3 * des::kBlockSize, 3 * des::kKeySize, 6 * des::kScheduleSize,
      "TCipher_3TDES.TestVector not implemented 25");
  return &info;
}

// The three-stage sequence of TCipher_3DES over 24 bytes, using the same schedule offsets. Between
// stages, words 0 1 | 2 3 | 4 5 become 0 2 | 1 3 | 4 5, which mixes the first two parts; the last
// eight bytes stay put and come out as TCipher_3DES would give them.
void TCipher_3TDES::EncodeBlock(uint8_t* Block) {
  CryptParts(User() + kEncK1, Block);
  ExchangeInnerWords(Block);
  CryptParts(User() + kDecK2, Block);
  ExchangeInnerWords(Block);
  CryptParts(User() + kEncK3, Block);
}

// The exchange is its own inverse, so the same call undoes it between the reversed stages.
void TCipher_3TDES::DecodeBlock(uint8_t* Block) {
  CryptParts(User() + kDecK3, Block);
  ExchangeInnerWords(Block);
  CryptParts(User() + kEncK2, Block);
  ExchangeInnerWords(Block);
  CryptParts(User() + kDecK1, Block);
}

// ---- TCipher_Twofish ----

TCipher_Twofish::TCipher_Twofish(std::shared_ptr<TProtection> AProtection)
    : TCipher(Class(), std::move(AProtection)) {}

TCipherClass TCipher_Twofish::Class() {
  static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_Twofish>(
      "TCipher_Twofish", twofish::kBlockSize, twofish::kMaxKeySize, twofish::kUserSize,
      "TCipher_Twofish.TestVector not implemented 26");
  return &info;
}

void TCipher_Twofish::EncodeBlock(uint8_t* Block) { twofish::EncryptBlock(User(), Block); }

void TCipher_Twofish::DecodeBlock(uint8_t* Block) { twofish::DecryptBlock(User(), Block); }

// Key goes to the core with its real Size, without the padding the DES classes do here.
void TCipher_Twofish::Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) {
  PrepareInit(Size);
  twofish::ExpandKey(Key, Size, User());
  CompleteInit(IVector);
}

// ---- TCipher_Square ----

TCipher_Square::TCipher_Square(std::shared_ptr<TProtection> AProtection)
    : TCipher(Class(), std::move(AProtection)) {}

TCipherClass TCipher_Square::Class() {
  static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_Square>(
      "TCipher_Square", square::kBlockSize, square::kKeySize, square::kUserSize,
      "TCipher_Square.TestVector not implemented 27");
  return &info;
}

void TCipher_Square::EncodeBlock(uint8_t* Block) { square::EncryptBlock(User(), Block); }

void TCipher_Square::DecodeBlock(uint8_t* Block) { square::DecryptBlock(User(), Block); }

void TCipher_Square::Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) {
  PrepareInit(Size);
  square::ExpandKey(Key, Size, User());
  CompleteInit(IVector);
}

}  // namespace kdr
