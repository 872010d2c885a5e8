// TCipher: state handling, key setup from a password, the chaining modes and
// the cipher's work in a protection chain (see KDRCipher.h).
#include "engine/codecs/KDRCipher.h"

#include <algorithm>
#include <cstring>

#include "engine/codecs/KDRDecConst2.h"

namespace kdr {

// ---------------------------------------------------------------------------
// Class operations

void TCipherClassInfo::TestVector() const { throw plat::Exception(TestVectorText); }

void TCipherClassInfo::SelfTest() const { throw plat::Exception(sNotImplementedSelfTest); }

std::shared_ptr<TCipher> TCipherClassInfo::Create(const std::string& Password,
                                                  std::shared_ptr<TProtection> AProtection) const {
  std::shared_ptr<TCipher> cipher = NewInstance(std::move(AProtection));
  if (!Password.empty()) cipher->InitKey(Password, nullptr);
  return cipher;
}

// ---------------------------------------------------------------------------
// Life and state

TCipherClass TCipher::Class() {
  static const TCipherClassInfo info =
      TCipherClassInfo::Of<TCipher>("TCipher", 0, 0, 0, sTestVectorCipher);
  return &info;
}

TCipher::TCipher(TCipherClass AClass, std::shared_ptr<TProtection> AProtection)
    : TProtection(std::move(AProtection)), FClass(AClass), FHashClass(THash_RipeMD256::Class()) {
  FClass->GetCipherSizes(FBufSize, FKeySize, FUserSize);
  FBufSize = std::max(FBufSize, 0);
  FKeySize = std::max(FKeySize, 0);
  FUserSize = std::max(FUserSize, 0);
  FVector.resize(static_cast<size_t>(FBufSize));
  FFeedback.resize(static_cast<size_t>(FBufSize));
  FBuffer.resize(static_cast<size_t>(FBufSize));
  FUser.resize(static_cast<size_t>(FUserSize + 3) / 4);
  TCipher::Protect();
}

TCipher::~TCipher() { TCipher::Protect(); }

void TCipher::WriteFlag(int32_t Index, bool Value) {
  if (Value)
    FFlags |= 1 << Index;
  else
    FFlags &= ~(1 << Index);
}

void TCipher::WipeAreas(uint8_t VectorByte, uint8_t UserByte) {
  std::fill(FVector.begin(), FVector.end(), VectorByte);
  std::fill(FFeedback.begin(), FFeedback.end(), VectorByte);
  std::fill(FBuffer.begin(), FBuffer.end(), UserByte);
  if (!FUser.empty()) std::memset(FUser.data(), UserByte, FUser.size() * sizeof(uint32_t));
}

void TCipher::Protect() {
  WriteFlag(flagHasHashKey, false);
  WriteFlag(flagInitialized, false);
  WipeAreas(0xAA, 0xAA);
  WipeAreas(0x55, 0x55);
  WipeAreas(0xFF, 0x00);
}

void TCipher::PrepareInit(int32_t& Size) {
  WriteFlag(flagInitialized, false);
  Protect();
  if (Size < 0) Size = 0;
  if (Size > FKeySize) Size = FKeySize;
}

void TCipher::CompleteInit(const uint8_t* IVector) {
  if (IVector == nullptr) {
    if (FBufSize > 0) EncodeBlock(FVector.data());
  } else if (IVector != FVector.data()) {
    std::memmove(FVector.data(), IVector, FVector.size());
  }
  FFeedback = FVector;
  WriteFlag(flagInitialized, true);
}

void TCipher::Done() {
  if (FVector != FFeedback) {
    FBuffer = FFeedback;
    FFeedback = FVector;
  }
}

const std::shared_ptr<THash>& TCipher::GetHash() {
  if (!FHash) FHash = (FHashClass ? FHashClass : THash_RipeMD256::Class())->Create(nullptr);
  return FHash;
}

void TCipher::SetHashClass(THashClass Value) {
  if (Value == FHashClass) return;
  FHash.reset();
  FHashClass = Value ? Value : THash_RipeMD256::Class();
}

// The key is the leading digest bytes of the password, as many as the cipher
// takes. The digest is enciphered afterwards so that it does not stay in
// memory in plain; Done undoes the effect on the chaining value.
void TCipher::InitKey(const std::string& Key, const uint8_t* IVector) {
  THash& hash = *GetHash();
  hash.Init();
  hash.Calc(Key.data(), static_cast<int32_t>(Key.size()));
  hash.Done();
  const int32_t digestSize = hash.DigestKeySize();
  uint8_t* digest = hash.DigestKey();
  Init(digest, std::min(digestSize, FKeySize), IVector);
  EncodeBuffer(digest, digest, digestSize);
  Done();
  WriteFlag(flagHasHashKey, true);
}

void TCipher::CheckInitialized() const {
  if (!GetInitialized())
    throw ECipherException(errCipherNotInitialized,
                           plat::Format(sCipherNotInitialized, {ClassName()}));
}

// ---------------------------------------------------------------------------
// Chaining modes. B is the block size, F the chaining value, X the scratch
// block. Full blocks are taken while B bytes remain; the 1 to B-1 bytes after
// them are the tail. Source and Dest are the same buffer or do not overlap.

namespace {

inline void XorInto(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = a[i] ^ b[i];
}

// F moves one byte towards its start and Last becomes its last byte.
inline void ShiftIn(uint8_t* F, size_t B, uint8_t Last) {
  std::memmove(F, F + 1, B - 1);
  F[B - 1] = Last;
}

}  // namespace

void TCipher::EncodeBuffer(const void* Source, void* Dest, int32_t DataSize) {
  CheckInitialized();
  if (DataSize <= 0 || FBufSize <= 0) return;
  const auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  const size_t B = static_cast<size_t>(FBufSize);
  const size_t size = static_cast<size_t>(DataSize);
  const size_t blocks = size / B * B;
  const size_t tail = size - blocks;
  uint8_t* F = FFeedback.data();
  uint8_t* X = FBuffer.data();

  // A tail of CTS and CBC is xored with the enciphered chaining value, which
  // then advances by a whole block: F := E(F) xor F.
  auto keyStreamTail = [&](const uint8_t* in, uint8_t* out) {
    std::memcpy(X, F, B);
    EncodeBlock(X);
    XorInto(out, in, X, tail);
    XorInto(F, F, X, B);
  };
  // A tail of the MAC modes only advances F as above.
  auto macTail = [&]() {
    std::memcpy(X, F, B);
    EncodeBlock(X);
    XorInto(F, F, X, B);
  };

  switch (FMode) {
    case TCipherMode::cmCTS:
      for (size_t i = 0; i < blocks; i += B) {
        XorInto(d + i, s + i, F, B);  // C = E(P xor F)
        EncodeBlock(d + i);
        XorInto(F, F, d + i, B);  // F := C xor F
      }
      if (tail) keyStreamTail(s + blocks, d + blocks);
      break;
    case TCipherMode::cmCBC:
      for (size_t i = 0; i < blocks; i += B) {
        XorInto(d + i, s + i, F, B);  // C = E(P xor F)
        EncodeBlock(d + i);
        std::memcpy(F, d + i, B);  // F := C
      }
      if (tail) keyStreamTail(s + blocks, d + blocks);
      break;
    case TCipherMode::cmCFB:
      for (size_t i = 0; i < size; ++i) {
        std::memcpy(X, F, B);
        EncodeBlock(X);
        const uint8_t c = s[i] ^ X[0];
        d[i] = c;
        ShiftIn(F, B, c);
      }
      break;
    case TCipherMode::cmOFB:
      for (size_t i = 0; i < size; ++i) {
        std::memcpy(X, F, B);
        EncodeBlock(X);
        d[i] = s[i] ^ X[0];
        ShiftIn(F, B, X[0]);
      }
      break;
    case TCipherMode::cmECB:
      if (s != d) std::memcpy(d, s, size);
      for (size_t i = 0; i < blocks; i += B) EncodeBlock(d + i);
      if (tail) {
        // The tail bytes are enciphered in the start of X; the rest of X keeps
        // what it held.
        std::memcpy(X, d + blocks, tail);
        EncodeBlock(X);
        std::memcpy(d + blocks, X, tail);
      }
      break;
    case TCipherMode::cmCTSMAC:
      for (size_t i = 0; i < blocks; i += B) {
        XorInto(X, s + i, F, B);
        EncodeBlock(X);
        XorInto(F, F, X, B);
      }
      if (tail) macTail();
      break;
    case TCipherMode::cmCBCMAC:
      for (size_t i = 0; i < blocks; i += B) {
        XorInto(X, s + i, F, B);
        EncodeBlock(X);
        std::memcpy(F, X, B);
      }
      if (tail) macTail();
      break;
    case TCipherMode::cmCFBMAC:
      for (size_t i = 0; i < size; ++i) {
        std::memcpy(X, F, B);
        EncodeBlock(X);
        ShiftIn(F, B, s[i] ^ X[0]);
      }
      break;
  }
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, int32_t DataSize) {
  CheckInitialized();
  if (DataSize <= 0 || FBufSize <= 0) return;
  const auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  const size_t B = static_cast<size_t>(FBufSize);
  const size_t size = static_cast<size_t>(DataSize);
  const size_t blocks = size / B * B;
  const size_t tail = size - blocks;
  uint8_t* F = FFeedback.data();
  uint8_t* X = FBuffer.data();

  auto keyStreamTail = [&](const uint8_t* in, uint8_t* out) {
    std::memcpy(X, F, B);
    EncodeBlock(X);
    XorInto(out, in, X, tail);
    XorInto(F, F, X, B);
  };

  switch (FMode) {
    case TCipherMode::cmCTS:
      if (s != d) std::memcpy(d, s, size);
      for (size_t i = 0; i < blocks; i += B) {
        XorInto(X, d + i, F, B);  // X := C xor F
        DecodeBlock(d + i);
        XorInto(d + i, d + i, F, B);  // P = D(C) xor F
        std::memcpy(F, X, B);         // F := X
      }
      if (tail) keyStreamTail(d + blocks, d + blocks);
      break;
    case TCipherMode::cmCBC:
      for (size_t i = 0; i < blocks; i += B) {
        std::memcpy(X, s + i, B);  // keep C: the output may overwrite it
        if (s != d) std::memcpy(d + i, s + i, B);
        DecodeBlock(d + i);
        XorInto(d + i, d + i, F, B);  // P = D(C) xor F
        std::memcpy(F, X, B);         // F := C
      }
      if (tail) keyStreamTail(s + blocks, d + blocks);
      break;
    case TCipherMode::cmCFB:
      for (size_t i = 0; i < size; ++i) {
        std::memcpy(X, F, B);
        EncodeBlock(X);
        const uint8_t c = s[i];
        d[i] = c ^ X[0];
        ShiftIn(F, B, c);
      }
      break;
    case TCipherMode::cmOFB:
      // The key stream does not depend on the data: deciphering is enciphering.
      EncodeBuffer(Source, Dest, DataSize);
      break;
    case TCipherMode::cmECB:
      if (s != d) std::memcpy(d, s, size);
      for (size_t i = 0; i < blocks; i += B) DecodeBlock(d + i);
      if (tail) {
        // As when enciphering: a tail is not restored.
        std::memcpy(X, d + blocks, tail);
        EncodeBlock(X);
        std::memcpy(d + blocks, X, tail);
      }
      break;
    case TCipherMode::cmCTSMAC:
    case TCipherMode::cmCBCMAC:
    case TCipherMode::cmCFBMAC:
      // Deciphering in a MAC mode computes the same value as enciphering.
      EncodeBuffer(Source, Dest, DataSize);
      break;
  }
}

// ---------------------------------------------------------------------------
// In a protection chain

void TCipher::CodeBegin(TPAction Action) {
  CheckInitialized();
  if (Action == TPAction::paWipe) throw plat::Exception(sNotImplementedWipe);
  if (Action != TPAction::paCalc) Done();
  TProtection::CodeBegin(Action);
}

void TCipher::CodeEnd(TPAction Action) {
  TProtection::CodeEnd(Action);
  if (Action == TPAction::paCalc) return;
  if (Action == TPAction::paWipe) throw plat::Exception(sNotImplementedWipe);
  Done();
}

// A chain enciphers from its far end towards this object and deciphers in the
// opposite order.
void TCipher::CodeChunk(void* Buffer, int32_t Size, TPAction Action) {
  if (Action == TPAction::paDecode) {
    if (FActions.Contains(TPAction::paDecode)) DecodeBuffer(Buffer, Buffer, Size);
    TProtection::CodeChunk(Buffer, Size, Action);
  } else {
    TProtection::CodeChunk(Buffer, Size, Action);
    if (FActions.Contains(Action)) EncodeBuffer(Buffer, Buffer, Size);
  }
}

}  // namespace kdr
