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

// N bytes a word at a time, for the block sizes of the ciphers; the words
// are read before they are written, so dst may be a itself.
template <size_t N>
inline void XorWords(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
  for (size_t i = 0; i < N; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(dst + i, &x, 8);
  }
}

// dst is a itself or lies apart from both. Whole blocks of 8 and 16 bytes
// go by words: deciphering a page xors two blocks for each block, as many
// instructions as the block's deciphering takes when done byte by byte.
inline void XorInto(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n) {
  if (n == 16) return XorWords<16>(dst, a, b);
  if (n == 8) return XorWords<8>(dst, a, b);
  for (size_t i = 0; i < n; ++i) dst[i] = a[i] ^ b[i];
}

// F xored with every one of the whole N-byte blocks in Size bytes at C, with
// F held in words: the chaining value in front of the block after them.
template <size_t N>
void XorBlocksInto(uint8_t* F, const uint8_t* C, size_t Size) {
  constexpr size_t Words = N / 8;
  uint64_t f[Words];
  std::memcpy(f, F, N);
  for (size_t i = 0; i < Size; i += N) {
    uint64_t c[Words];
    std::memcpy(c, C + i, N);
    for (size_t w = 0; w < Words; ++w) f[w] ^= c[w];
  }
  std::memcpy(F, f, N);
}

inline void XorBlocksInto(uint8_t* F, const uint8_t* C, size_t Size, size_t B) {
  if (B == 16) return XorBlocksInto<16>(F, C, Size);
  if (B == 8) return XorBlocksInto<8>(F, C, Size);
  for (size_t i = 0; i < Size; i += B) XorInto(F, F, C + i, B);
}

// The chain of CTS deciphering over Size bytes of whole N-byte blocks that
// are deciphered already (D, in place) from the ciphertext C: P = D(C) xor F,
// then F := C xor F, with F held in words from the first block to the last.
template <size_t N>
void ChainDecodedBlocks(uint8_t* D, const uint8_t* C, uint8_t* F, size_t Size) {
  constexpr size_t Words = N / 8;
  uint64_t f[Words];
  std::memcpy(f, F, N);
  for (size_t i = 0; i < Size; i += N) {
    uint64_t d[Words], c[Words];
    std::memcpy(d, D + i, N);
    std::memcpy(c, C + i, N);
    for (size_t w = 0; w < Words; ++w) {
      d[w] ^= f[w];
      f[w] ^= c[w];
    }
    std::memcpy(D + i, d, N);
  }
  std::memcpy(F, f, N);
}

inline void ChainDecodedBlocks(uint8_t* D, const uint8_t* C, uint8_t* F, size_t Size, size_t B) {
  if (B == 16) return ChainDecodedBlocks<16>(D, C, F, Size);
  if (B == 8) return ChainDecodedBlocks<8>(D, C, F, Size);
  for (size_t i = 0; i < Size; i += B) {
    XorInto(D + i, D + i, F, B);  // P = D(C) xor F
    XorInto(F, F, C + i, B);      // F := C xor F
  }
}

// F moves one byte towards its start and Last becomes its last byte.
inline void ShiftIn(uint8_t* F, size_t B, uint8_t Last) {
  std::memmove(F, F + 1, B - 1);
  F[B - 1] = Last;
}

// The walk of one EncodeBuffer or DecodeBuffer call over its data: the full
// blocks, the tail, and the byte-wise key stream of the feedback modes. The
// two directions differ only in what they do with each block or byte.
// Encipher enciphers one block in place.
template <class Encipher>
class TChainWalk {
public:
  TChainWalk(const void* Source, void* Dest, int32_t DataSize, size_t BlockSize, uint8_t* Feedback,
             uint8_t* Scratch, Encipher EncipherBlock)
      : s(static_cast<const uint8_t*>(Source)),
        d(static_cast<uint8_t*>(Dest)),
        B(BlockSize),
        size(static_cast<size_t>(DataSize)),
        blocks(size / B * B),
        tail(size - blocks),
        F(Feedback),
        X(Scratch),
        FEncipher(EncipherBlock) {}

  // Step(in, out) for each full block in order.
  template <class Step>
  void Blocks(Step step) const {
    for (size_t i = 0; i < blocks; i += B) step(s + i, d + i);
  }
  // Step(in, out, key) for each byte, key being the first byte of E(F); the
  // step shifts F.
  template <class Step>
  void Bytes(Step step) const {
    for (size_t i = 0; i < size; ++i) {
      KeyBlock();
      step(s[i], d[i], X[0]);
    }
  }
  // A tail of CTS and CBC is xored with the enciphered chaining value, which
  // then advances by a whole block: F := E(F) xor F. Without Out (the MAC
  // modes) only F advances.
  void FeedbackTail(const uint8_t* In, uint8_t* Out) const {
    if (tail == 0) return;
    KeyBlock();
    if (Out != nullptr) XorInto(Out, In, X, tail);
    XorInto(F, F, X, B);
  }
  // An ECB tail is enciphered in the start of X, the rest of X keeping what
  // it held; both directions do that, so a tail is not restored.
  void EcbTail() const {
    if (tail == 0) return;
    std::memcpy(X, d + blocks, tail);
    FEncipher(X);
    std::memcpy(d + blocks, X, tail);
  }
  void CopySourceToDest() const {
    if (s != d) std::memcpy(d, s, size);
  }

  const uint8_t* const s;
  uint8_t* const d;
  const size_t B, size, blocks, tail;
  uint8_t* const F;
  uint8_t* const X;

private:
  // X := E(F).
  void KeyBlock() const {
    std::memcpy(X, F, B);
    FEncipher(X);
  }

  Encipher FEncipher;
};

}  // namespace

void TCipher::EncodeBuffer(const void* Source, void* Dest, int32_t DataSize) {
  CheckInitialized();
  if (DataSize <= 0 || FBufSize <= 0) return;
  const TChainWalk walk(Source, Dest, DataSize, static_cast<size_t>(FBufSize), FFeedback.data(), FBuffer.data(),
                        [this](uint8_t* Block) { EncodeBlock(Block); });
  const size_t B = walk.B;
  uint8_t* F = walk.F;
  uint8_t* X = walk.X;

  switch (FMode) {
    case TCipherMode::cmCTS:
      EncodeChainedBlocks(walk.s, walk.d, static_cast<int32_t>(walk.blocks / B));
      walk.FeedbackTail(walk.s + walk.blocks, walk.d + walk.blocks);
      break;
    case TCipherMode::cmCBC:
      walk.Blocks([&](const uint8_t* in, uint8_t* out) {
        XorInto(out, in, F, B);  // C = E(P xor F)
        EncodeBlock(out);
        std::memcpy(F, out, B);  // F := C
      });
      walk.FeedbackTail(walk.s + walk.blocks, walk.d + walk.blocks);
      break;
    case TCipherMode::cmCFB:
      walk.Bytes([&](uint8_t in, uint8_t& out, uint8_t key) {
        out = in ^ key;
        ShiftIn(F, B, out);
      });
      break;
    case TCipherMode::cmOFB:
      walk.Bytes([&](uint8_t in, uint8_t& out, uint8_t key) {
        out = in ^ key;
        ShiftIn(F, B, key);
      });
      break;
    case TCipherMode::cmECB:
      walk.CopySourceToDest();
      walk.Blocks([&](const uint8_t*, uint8_t* out) { EncodeBlock(out); });
      walk.EcbTail();
      break;
    case TCipherMode::cmCTSMAC:
      walk.Blocks([&](const uint8_t* in, uint8_t*) {
        XorInto(X, in, F, B);
        EncodeBlock(X);
        XorInto(F, F, X, B);
      });
      walk.FeedbackTail(nullptr, nullptr);
      break;
    case TCipherMode::cmCBCMAC:
      walk.Blocks([&](const uint8_t* in, uint8_t*) {
        XorInto(X, in, F, B);
        EncodeBlock(X);
        std::memcpy(F, X, B);
      });
      walk.FeedbackTail(nullptr, nullptr);
      break;
    case TCipherMode::cmCFBMAC:
      walk.Bytes([&](uint8_t in, uint8_t&, uint8_t key) { ShiftIn(F, B, in ^ key); });
      break;
  }
}

void TCipher::DecodeBlocks(uint8_t* Blocks, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) DecodeBlock(Blocks + static_cast<size_t>(i) * static_cast<size_t>(FBufSize));
}

void TCipher::EncodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count) {
  const size_t B = static_cast<size_t>(FBufSize);
  uint8_t* F = FFeedback.data();
  for (size_t i = 0; i < B * static_cast<size_t>(std::max(Count, 0)); i += B) {
    XorInto(Dest + i, Source + i, F, B);  // C = E(P xor F)
    EncodeBlock(Dest + i);
    XorInto(F, F, Dest + i, B);  // F := C xor F
  }
}

void TCipher::DecodeChainedBlocks(const uint8_t* Source, uint8_t* Dest, int32_t Count) {
  if (Count <= 0) return;
  const size_t B = static_cast<size_t>(FBufSize);
  const size_t size = B * static_cast<size_t>(Count);
  // D(C) does not depend on the chain, so all blocks are deciphered at once
  // in Dest; the chain then reads the C's from Source, or from a copy of
  // them when Dest is Source.
  const uint8_t* C = Source;
  if (Source == Dest) {
    FCipherText.assign(Source, Source + size);
    C = FCipherText.data();
  } else {
    std::memcpy(Dest, Source, size);
  }
  DecodeBlocks(Dest, Count);
  uint8_t* F = FFeedback.data();
  if (B == 16) {
    ChainDecodedBlocks<16>(Dest, C, F, size);
  } else if (B == 8) {
    ChainDecodedBlocks<8>(Dest, C, F, size);
  } else {
    for (size_t i = 0; i < size; i += B) {
      XorInto(Dest + i, Dest + i, F, B);  // P = D(C) xor F
      XorInto(F, F, C + i, B);            // F := C xor F
    }
  }
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, int32_t DataSize) {
  CheckInitialized();
  if (DataSize <= 0 || FBufSize <= 0) return;
  const TChainWalk walk(Source, Dest, DataSize, static_cast<size_t>(FBufSize), FFeedback.data(), FBuffer.data(),
                        [this](uint8_t* Block) { EncodeBlock(Block); });
  const size_t B = walk.B;
  uint8_t* F = walk.F;
  uint8_t* X = walk.X;

  switch (FMode) {
    case TCipherMode::cmCTS:
      DecodeChainedBlocks(walk.s, walk.d, static_cast<int32_t>(walk.blocks / B));
      walk.FeedbackTail(walk.s + walk.blocks, walk.d + walk.blocks);
      break;
    case TCipherMode::cmCBC:
      walk.Blocks([&](const uint8_t* in, uint8_t* out) {
        std::memcpy(X, in, B);  // keep C: the output may overwrite it
        if (in != out) std::memcpy(out, in, B);
        DecodeBlock(out);
        XorInto(out, out, F, B);  // P = D(C) xor F
        std::memcpy(F, X, B);     // F := C
      });
      walk.FeedbackTail(walk.s + walk.blocks, walk.d + walk.blocks);
      break;
    case TCipherMode::cmCFB:
      walk.Bytes([&](uint8_t in, uint8_t& out, uint8_t key) {
        out = in ^ key;
        ShiftIn(F, B, in);
      });
      break;
    case TCipherMode::cmOFB:
      // The key stream does not depend on the data: deciphering is enciphering.
      EncodeBuffer(Source, Dest, DataSize);
      break;
    case TCipherMode::cmECB:
      walk.CopySourceToDest();
      walk.Blocks([&](const uint8_t*, uint8_t* out) { DecodeBlock(out); });
      walk.EcbTail();
      break;
    case TCipherMode::cmCTSMAC:
    case TCipherMode::cmCBCMAC:
    case TCipherMode::cmCFBMAC:
      // Deciphering in a MAC mode computes the same value as enciphering.
      EncodeBuffer(Source, Dest, DataSize);
      break;
  }
}

namespace {

constexpr size_t MaxRangeBlock = 32;

}  // namespace

bool TCipher::DecodeRange(const void* Source, void* Dest, int32_t DataSize, int32_t From, int32_t Count) {
  CheckInitialized();
  return DecodeRange(Source, Dest, DataSize, From, Count, 0, FFeedback.data());
}

bool TCipher::DecodeRange(const void* Source, void* Dest, int32_t DataSize, int32_t From, int32_t Count,
                          int32_t ChainOffset, const uint8_t* Chain) {
  CheckInitialized();
  if (FMode != TCipherMode::cmCTS || FBufSize <= 0 || static_cast<size_t>(FBufSize) > MaxRangeBlock) return false;
  if (DataSize < 0 || From < 0 || Count < 0 || From > DataSize - Count) return false;
  const int32_t B = FBufSize;
  // The chain may start at any block up to the one that holds From, or at
  // the tail after the last whole block.
  const int32_t first = std::min(From / B * B, DataSize / B * B);
  if (!Chain || ChainOffset < 0 || ChainOffset % B != 0 || ChainOffset > first) return false;
  if (Count == 0) return true;
  DecodeRangeFrom(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), static_cast<size_t>(DataSize),
                  static_cast<size_t>(From), static_cast<size_t>(Count), static_cast<size_t>(ChainOffset), Chain);
  return true;
}

void TCipher::DecodeRangeFrom(const uint8_t* c, uint8_t* d, size_t DataSize, size_t from, size_t Count,
                              size_t ChainOffset, const uint8_t* Chain) {
  const size_t B = static_cast<size_t>(FBufSize);
  const size_t blocks = DataSize / B * B;  // bytes in whole blocks
  const size_t to = from + Count;
  const size_t first = std::min(from / B * B, blocks);
  const size_t last = std::min((to + B - 1) / B * B, blocks);  // the end of the whole blocks to decipher
  uint8_t f[MaxRangeBlock];
  std::memcpy(f, Chain, B);
  XorBlocksInto(f, c + ChainOffset, first - ChainOffset, B);
  // The blocks go through DecodeBlocks a few at a time, so that a class
  // that deciphers several blocks at once does so.
  constexpr size_t Step = 256;
  uint8_t x[Step];
  const size_t step = Step / B * B;
  for (size_t at = first; at < last; at += step) {
    const size_t n = std::min(step, last - at);
    std::memcpy(x, c + at, n);
    DecodeBlocks(x, static_cast<int32_t>(n / B));
    ChainDecodedBlocks(x, c + at, f, n, B);
    const size_t lo = std::max(at, from), hi = std::min(at + n, to);
    if (hi > lo) std::memcpy(d + lo, x + (lo - at), hi - lo);
  }
  if (to > blocks) {
    // The tail is xored with the enciphered chaining value after the last
    // whole block, which the loops above have brought F to.
    std::memcpy(x, f, B);
    EncodeBlock(x);
    for (size_t i = std::max(from, blocks); i < to; ++i) d[i] = c[i] ^ x[i - blocks];
  }
}

bool TCipher::ChainValues(const void* Source, int32_t DataSize, int32_t Spacing, int32_t Count, uint8_t* Values) {
  CheckInitialized();
  if (FMode != TCipherMode::cmCTS || FBufSize <= 0 || static_cast<size_t>(FBufSize) > MaxRangeBlock) return false;
  const int32_t B = FBufSize;
  if (DataSize < 0 || Spacing <= 0 || Spacing % B != 0 || Count < 0 || !Values) return false;
  if (static_cast<int64_t>(Spacing) * Count > DataSize / B * B) return false;
  const auto* c = static_cast<const uint8_t*>(Source);
  const size_t b = static_cast<size_t>(B), spacing = static_cast<size_t>(Spacing);
  uint8_t f[MaxRangeBlock];
  std::memcpy(f, FFeedback.data(), b);
  for (size_t i = 0; i < static_cast<size_t>(Count); ++i) {
    XorBlocksInto(f, c + i * spacing, spacing, b);
    std::memcpy(Values + i * b, f, b);
  }
  return true;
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
