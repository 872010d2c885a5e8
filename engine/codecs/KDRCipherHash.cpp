// The hash base in a protection chain, the class operations of the hash
// classes, and the MD4, RIPEMD-128 and RIPEMD-256 compression functions (see
// KDRCipherHash.h). The compression functions are unrolled at compile time
// from their word-order and rotation lists, so they run without tables.
#include "engine/codecs/KDRCipherHash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <memory>
#include <utility>
#include <vector>

#include "engine/codecs/KDRDecConst2.h"
#include "platform/Files.h"

namespace kdr {

// ---------------------------------------------------------------------------
// Class operations

void THashClassInfo::TestVector() const { throw plat::Exception(TestVectorText); }

void THashClassInfo::SelfTest() const { throw plat::Exception(sNotImplementedSelfTest); }

// The digest belongs to the temporary hash object, so it is turned into text before that object
// goes out of scope. Done must come before the digest is read, because it adds the padding and the
// length.
std::string THashClassInfo::CalcBuffer(const void* Buffer, int32_t BufferSize,
                                       std::shared_ptr<TProtection> Protection,
                                       int32_t Format) const {
  std::shared_ptr<THash> hash = Create(std::move(Protection));
  hash->Init();
  hash->Calc(Buffer, BufferSize);
  hash->Done();
  return BytesToFormat(hash->DigestKey(), DigestKeySize(), Format);
}

// The length comes from the string object, so zero bytes inside the data are hashed too.
std::string THashClassInfo::CalcString(const std::string& Data,
                                       std::shared_ptr<TProtection> Protection,
                                       int32_t Format) const {
  return CalcBuffer(Data.data(), static_cast<int32_t>(Data.size()), std::move(Protection), Format);
}

// A negative StreamSize hashes the whole stream from its beginning. Otherwise reading starts at
// the current position and takes at most StreamSize bytes; if the stream ends earlier, the digest
// covers what was read and no error is raised.
std::string THashClassInfo::CalcStream(std::istream& Stream, int32_t StreamSize,
                                       std::shared_ptr<TProtection> Protection,
                                       int32_t Format) const {
  std::shared_ptr<THash> hash = Create(std::move(Protection));
  hash->Init();
  if (StreamSize < 0) {
    // An end-of-file or fail bit left from earlier reading would make the seek and tellg fail.
    Stream.clear();
    Stream.seekg(0, std::ios::end);
    std::streampos end = Stream.tellg();
    Stream.seekg(0);
    // A stream that cannot report its position gives -1 here and is hashed as an empty message.
    StreamSize = end < 0 ? 0 : static_cast<int32_t>(end);
  }
  std::vector<char> buffer(4096);
  while (StreamSize > 0) {
    Stream.read(buffer.data(), std::min<int32_t>(StreamSize, 4096));
    // A short read sets the fail bit but still delivers its bytes, so gcount decides how much to
    // hash and not the stream state.
    int32_t got = static_cast<int32_t>(Stream.gcount());
    if (got <= 0) break;
    hash->Calc(buffer.data(), got);
    StreamSize -= got;
  }
  // Reading up to the end may have set the end and fail bits; clearing them leaves the stream
  // usable for the caller.
  Stream.clear();
  hash->Done();
  return BytesToFormat(hash->DigestKey(), DigestKeySize(), Format);
}

std::string THashClassInfo::CalcFile(const std::string& FileName,
                                     std::shared_ptr<TProtection> Protection,
                                     int32_t Format) const {
  const std::unique_ptr<std::iostream> file = plat::OpenFileStream(FileName, plat::FileStreamMode::Read);
  if (!file) throw plat::Exception(plat::Format(sFileOpenError, {FileName, std::strerror(errno)}));
  return CalcStream(*file, -1, std::move(Protection), Format);
}

// ---------------------------------------------------------------------------
// THash

THashClass THash::Class() {
  // A function-local static is built once, on the first call, and keeps its address, so the
  // returned pointer stays valid afterwards.
  static const THashClassInfo info = THashClassInfo::Of<THash>("THash", 0, sNotImplementedSelfTest);
  return &info;
}

uint8_t* THash::DigestKey() { throw plat::Exception(sNotImplementedSelfTest); }

std::string THash::DigestStr(int32_t Format) {
  return BytesToFormat(DigestKey(), DigestKeySize(), Format);
}

// Init runs before the check, so a refused paWipe has already reset the hash, while the base class
// has not yet been told of the action.
void THash::CodeBegin(TPAction Action) {
  Init();
  if (Action == TPAction::paWipe) throw plat::Exception(sNotImplementedWipe);
  TProtection::CodeBegin(Action);
}

// After paCalc the digest is finished and kept for reading. After the other actions the state is
// only what is left of the chained digests, so it is reset.
void THash::CodeEnd(TPAction Action) {
  TProtection::CodeEnd(Action);
  if (Action == TPAction::paCalc)
    Done();
  else
    Init();
}

// The base class handles the buffer before this hash does, except when decoding, where it comes
// last. Decoding thus undoes the two steps in the opposite order.
void THash::CodeChunk(void* Buffer, int32_t Size, TPAction Action) {
  if (Action != TPAction::paDecode) TProtection::CodeChunk(Buffer, Size, Action);
  if (FActions.Contains(Action) && Buffer != nullptr) {
    auto* data = static_cast<uint8_t*>(Buffer);
    if (Action == TPAction::paCalc) {
      Calc(data, Size);
    } else {
      // The pointer is fetched once, and the loop counts on it showing the digest as changed by
      // each later Done.
      uint8_t* digest = DigestKey();
      const int32_t step = DigestKeySize();
      // The test on step prevents an endless loop for a digest size of 0, which THash itself
      // declares. With 16-byte digests, 40 bytes are handled as 16, 16 and 8.
      for (int32_t off = 0; step > 0 && off < Size; off += step) {
        const int32_t n = std::min(step, Size - off);
        if (Action == TPAction::paScramble || Action == TPAction::paWipe) {
          // The chunk is replaced by the digest that continues over it.
          Calc(data + off, n);
          Done();
          std::memcpy(data + off, digest, static_cast<size_t>(n));
        } else {
          // paEncode and paDecode: the digest fed back into the hash is the key stream.
          Calc(digest, step);
          Done();
          for (int32_t i = 0; i < n; ++i) data[off + i] ^= digest[i];
        }
      }
    }
  }
  if (Action == TPAction::paDecode) TProtection::CodeChunk(Buffer, Size, Action);
}

// ---------------------------------------------------------------------------
// Compression functions

namespace {

// Assembling the word from bytes makes the result independent of the machine's byte order and of
// the alignment of p. Bytes 01 23 45 67 give 0x67452301.
inline uint32_t LoadLE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

template <int S>
inline uint32_t Rol(uint32_t x) {
  // A rotation by 0 would shift right by 32, which is undefined for a 32-bit value.
  static_assert(S > 0 && S < 32);
  return (x << S) | (x >> (32 - S));
}

// The boolean functions of MD4 and RIPEMD, by number.
template <int N>
inline uint32_t Fn(uint32_t x, uint32_t y, uint32_t z) {
  if constexpr (N == 1) return x ^ y ^ z;
  // A bitwise choice: y where x has a 1, z where it has a 0.
  if constexpr (N == 2) return (x & y) | (~x & z);
  if constexpr (N == 3) return (x | ~y) ^ z;
  // The same choice with z as the selector: x where z has a 1, otherwise y.
  if constexpr (N == 4) return (x & z) | (y & ~z);
  if constexpr (N == 5) return (x & y) | (x & z) | (y & z);  // MD4 majority
}

// One line of a compression function: per round a function and a constant,
// per step a message word and a rotation.
struct MD4Line {
  static constexpr int Fns[3] = {2, 5, 1};
  static constexpr uint32_t K[3] = {0x00000000, 0x5A827999, 0x6ED9EBA1};
  // Round 2 reads the words as the columns of a 4 by 4 square. Round 3 takes them in bit-reversed
  // order: position 1 (0001) reads word 8 (1000).
  static constexpr uint8_t Order[48] = {
      0, 1, 2,  3,  4, 5, 6,  7,  8, 9, 10, 11, 12, 13, 14, 15,
      0, 4, 8,  12, 1, 5, 9,  13, 2, 6, 10, 14, 3,  7,  11, 15,
      0, 8, 4,  12, 2, 10, 6, 14, 1, 9, 5,  13, 3,  11, 7,  15};
  // The rotations repeat every four steps, so within a round each register keeps its own amount.
  static constexpr uint8_t Shift[48] = {
      3, 7, 11, 19, 3, 7, 11, 19, 3, 7, 11, 19, 3, 7, 11, 19,
      3, 5, 9,  13, 3, 5, 9,  13, 3, 5, 9,  13, 3, 5, 9,  13,
      3, 9, 11, 15, 3, 9, 11, 15, 3, 9, 11, 15, 3, 9, 11, 15};
};

struct RipeLeftLine {
  static constexpr int Fns[4] = {1, 2, 3, 4};
  static constexpr uint32_t K[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
  // The second row is a permutation, and each later row is the row before it passed through that
  // permutation: 7 leads to 3, and 3 leads to 1.
  static constexpr uint8_t Order[64] = {
      0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
      7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,
      3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,
      1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2};
  static constexpr uint8_t Shift[64] = {
      11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
      7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
      11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
      11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
};

// This line uses the left line's functions in reverse order, and its last round is the one without
// a constant.
struct RipeRightLine {
  static constexpr int Fns[4] = {4, 3, 2, 1};
  static constexpr uint32_t K[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};
  // The first row is 9 * i + 5 modulo 16, giving 5, 14, 7, 0 and so on. The following rows arise
  // from it through the second row of the left line's Order.
  static constexpr uint8_t Order[64] = {
      5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
      6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
      15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
      8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
  static constexpr uint8_t Shift[64] = {
      8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
      9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
      9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
      15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
};

// Step J of a line on the registers v: A := ROL(A + f(B, C, D) + X[r] + K, s),
// after which the roles move on (A, B, C, D) := (D, A, B, C). The roles are
// tracked in the indices, so no register is moved.
template <class Line, int J>
inline void Step(uint32_t (&v)[4], const uint32_t (&X)[16]) {
  // Step 0 updates v[0], step 1 updates v[3] from v[0], v[1] and v[2], then come v[2] and v[1].
  // Four steps complete the cycle, which is why a round of 16 ends with the roles in place.
  constexpr int a = (4 - J % 4) % 4, b = (5 - J % 4) % 4, c = (6 - J % 4) % 4, d = (7 - J % 4) % 4;
  constexpr int round = J / 16;
  v[a] = Rol<Line::Shift[J]>(v[a] + Fn<Line::Fns[round]>(v[b], v[c], v[d]) + X[Line::Order[J]] +
                             Line::K[round]);
}

// The 16 steps of one round; after them the roles are back in place.
template <class Line, int Round, size_t... I>
inline void RunRound(uint32_t (&v)[4], const uint32_t (&X)[16], std::index_sequence<I...>) {
  (Step<Line, Round * 16 + static_cast<int>(I)>(v, X), ...);
}

template <class Line, int Round>
inline void RunRound(uint32_t (&v)[4], const uint32_t (&X)[16]) {
  RunRound<Line, Round>(v, X, std::make_index_sequence<16>());
}

inline void LoadBlock(uint32_t (&X)[16], const uint8_t* Block) {
  for (int i = 0; i < 16; ++i) X[i] = LoadLE(Block + 4 * i);
}

// The first four words start the MD4 state; the last four are used only for the upper half of
// RIPEMD-256.
constexpr uint32_t kInitial[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                  0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};

}  // namespace

// ---------------------------------------------------------------------------
// THash_MD4

THashClass THash_MD4::Class() {
  static const THashClassInfo info = THashClassInfo::Of<THash_MD4>("THash_MD4", 16, sTestVectorMD4);
  return &info;
}

THash_MD4::~THash_MD4() {
  std::memset(FDigest, 0, sizeof FDigest);
  std::memset(FBuffer, 0, sizeof FBuffer);
}

// The state is kept as little-endian bytes in FDigest rather than as words, so the digest is in
// its output form after each block and Done needs no conversion.
uint32_t THash_MD4::GetState(int i) const { return LoadLE(FDigest + 4 * i); }
void THash_MD4::SetState(int i, uint32_t v) { StoreLE(FDigest + 4 * i, v); }

void THash_MD4::Init() {
  std::memset(FBuffer, 0, sizeof FBuffer);
  FCount = 0;
  std::memset(FDigest, 0, sizeof FDigest);
  for (int i = 0; i < 4; ++i) SetState(i, kInitial[i]);
}

// Input may arrive in pieces of any size. With 50 bytes waiting and 100 new ones, 14 complete the
// buffered block, 64 are compressed directly from Data, and 22 stay in FBuffer.
void THash_MD4::Calc(const void* Data, int32_t DataSize) {
  if (Data == nullptr || DataSize <= 0) return;
  const auto* p = static_cast<const uint8_t*>(Data);
  uint32_t n = static_cast<uint32_t>(DataSize);
  // This is the number of bytes waiting in FBuffer, so it must be taken before FCount grows.
  const uint32_t index = FCount % 64;
  FCount += n;
  if (index > 0) {
    const uint32_t fill = 64 - index;
    if (n < fill) {
      std::memcpy(FBuffer + index, p, n);
      return;
    }
    std::memcpy(FBuffer + index, p, fill);
    CompressBlock(FBuffer);
    p += fill;
    n -= fill;
  }
  for (; n >= 64; p += 64, n -= 64) CompressBlock(p);
  if (n > 0) std::memcpy(FBuffer, p, n);
}

// Neither the state nor FCount is reset here, so a later Calc goes on from the finished digest.
// CodeChunk builds its chain on this; a fresh message needs Init first.
void THash_MD4::Done() {
  const uint32_t p = FCount % 64;
  FBuffer[p] = 0x80;
  // The length takes the last 8 bytes of a block. With p = 55 the 0x80 still fits before it; with
  // p = 60 the bytes 61 to 63 are zeroed, that block is compressed, and the length goes into a
  // second block.
  if (p + 1 > 56) {
    std::memset(FBuffer + p + 1, 0, 63 - p);
    CompressBlock(FBuffer);
    std::memset(FBuffer, 0, sizeof FBuffer);
  } else {
    std::memset(FBuffer + p + 1, 0, 56 - (p + 1));
  }
  // The bit count modulo 2^32, as a 64-bit little-endian number.
  StoreLE(FBuffer + 56, FCount * 8u);
  StoreLE(FBuffer + 60, 0);
  CompressBlock(FBuffer);
  // After a partial block FCount still points into the buffer, so the next Calc appends behind
  // these zeros. Leaving the old bytes would change the chained digests in CodeChunk.
  std::memset(FBuffer, 0, sizeof FBuffer);
}

void THash_MD4::CompressBlock(const uint8_t* Block) {
  uint32_t X[16];
  LoadBlock(X, Block);
  uint32_t v[4] = {GetState(0), GetState(1), GetState(2), GetState(3)};
  RunRound<MD4Line, 0>(v, X);
  RunRound<MD4Line, 1>(v, X);
  RunRound<MD4Line, 2>(v, X);
  // The old state is added to the result of the rounds, so each block's outcome depends on the
  // blocks before it.
  for (int i = 0; i < 4; ++i) SetState(i, GetState(i) + v[i]);
}

// ---------------------------------------------------------------------------
// THash_RipeMD128

THashClass THash_RipeMD128::Class() {
  static const THashClassInfo info =
      THashClassInfo::Of<THash_RipeMD128>("THash_RipeMD128", 16, sTestVectorRipeMD128);
  return &info;
}

void THash_RipeMD128::CompressBlock(const uint8_t* Block) {
  uint32_t X[16];
  LoadBlock(X, Block);
  // The old words are held in locals because the sums below need them after SetState has begun to
  // overwrite the state: h1 goes into word 0, and h0 is still needed for word 3.
  const uint32_t h0 = GetState(0), h1 = GetState(1), h2 = GetState(2), h3 = GetState(3);
  uint32_t l[4] = {h0, h1, h2, h3};
  uint32_t r[4] = {h0, h1, h2, h3};
  RunRound<RipeLeftLine, 0>(l, X);
  RunRound<RipeLeftLine, 1>(l, X);
  RunRound<RipeLeftLine, 2>(l, X);
  RunRound<RipeLeftLine, 3>(l, X);
  RunRound<RipeRightLine, 0>(r, X);
  RunRound<RipeRightLine, 1>(r, X);
  RunRound<RipeRightLine, 2>(r, X);
  RunRound<RipeRightLine, 3>(r, X);
  // The two lines are combined into the new state.
  SetState(0, h1 + l[2] + r[3]);
  // Each new word adds an old word, a left register and a right register with three different
  // indices: word 1 takes h2, l[3] and r[0].
  SetState(1, h2 + l[3] + r[0]);
  SetState(2, h3 + l[0] + r[1]);
  SetState(3, h0 + l[1] + r[2]);
}

// ---------------------------------------------------------------------------
// THash_RipeMD256

THashClass THash_RipeMD256::Class() {
  static const THashClassInfo info =
      THashClassInfo::Of<THash_RipeMD256>("THash_RipeMD256", 32, sTestVectorRipeMD256);
  return &info;
}

void THash_RipeMD256::Init() {
  // The base Init clears the whole digest, so it has to run before words 4 to 7 are set.
  THash_MD4::Init();
  for (int i = 4; i < 8; ++i) SetState(i, kInitial[i]);
}

// Unlike RIPEMD-128, each line has its own four state words and the results are not merged. The
// swaps are the only link between the halves; without them these would be two separate 128-bit
// hashes.
void THash_RipeMD256::CompressBlock(const uint8_t* Block) {
  uint32_t X[16];
  LoadBlock(X, Block);
  uint32_t l[4] = {GetState(0), GetState(1), GetState(2), GetState(3)};
  uint32_t r[4] = {GetState(4), GetState(5), GetState(6), GetState(7)};
  // The lines run side by side and exchange one register after each round.
  RunRound<RipeLeftLine, 0>(l, X);
  RunRound<RipeRightLine, 0>(r, X);
  // The roles are back in place after 16 steps, so index 0 is register A in both lines. The later
  // rounds exchange B, C and D in turn.
  std::swap(l[0], r[0]);
  RunRound<RipeLeftLine, 1>(l, X);
  RunRound<RipeRightLine, 1>(r, X);
  std::swap(l[1], r[1]);
  RunRound<RipeLeftLine, 2>(l, X);
  RunRound<RipeRightLine, 2>(r, X);
  std::swap(l[2], r[2]);
  RunRound<RipeLeftLine, 3>(l, X);
  RunRound<RipeRightLine, 3>(r, X);
  std::swap(l[3], r[3]);
  // The registers are added where the swaps have left them, not to the half they started from.
  for (int i = 0; i < 4; ++i) {
    SetState(i, GetState(i) + l[i]);
    SetState(4 + i, GetState(4 + i) + r[i]);
  }
}

}  // namespace kdr
