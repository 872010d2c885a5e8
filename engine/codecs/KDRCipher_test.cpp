// TCipher's state handling, key setup and chaining modes, run on a small
// invertible block transform of the test's own so that every rule can be
// followed block by block; and the standard modes with AES-128.
#include "engine/codecs/KDRCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/codecs/KDRCipherBlocks.h"
#include "engine/codecs/KDRCipherHash.h"

namespace kdr {
namespace {

using Bytes = std::vector<uint8_t>;

// The test transform: each byte gets a key byte and its position added and is
// rotated, then the block is rotated by one byte.
template <int B>
void ToyEncode(uint8_t* block, const uint8_t* key) {
  uint8_t t[B];
  for (int i = 0; i < B; ++i) {
    uint8_t v = static_cast<uint8_t>(block[i] + key[i % 16] + i);
    t[i] = static_cast<uint8_t>((v << 3) | (v >> 5));
  }
  for (int i = 0; i < B; ++i) block[(i + 1) % B] = t[i];
}

template <int B>
void ToyDecode(uint8_t* block, const uint8_t* key) {
  uint8_t t[B];
  for (int i = 0; i < B; ++i) t[i] = block[(i + 1) % B];
  for (int i = 0; i < B; ++i) {
    uint8_t v = static_cast<uint8_t>((t[i] >> 3) | (t[i] << 5));
    block[i] = static_cast<uint8_t>(v - key[i % 16] - i);
  }
}

// A cipher of block size B with a 16-byte key; a shorter key leaves zero bytes.
template <int B>
class TCipher_Toy : public TCipher {
public:
  static TCipherClass Class() {
    static const TCipherClassInfo info = TCipherClassInfo::Of<TCipher_Toy>(
        "TCipher_Toy", B, 16, 16, "TCipher_Toy.TestVector not implemented 99");
    return &info;
  }
  explicit TCipher_Toy(std::shared_ptr<TProtection> AProtection = nullptr)
      : TCipher(Class(), std::move(AProtection)) {}

  void Init(const uint8_t* Key, int32_t Size, const uint8_t* IVector) override {
    PrepareInit(Size);
    lastKeySize = Size;
    std::memcpy(User(), Key, static_cast<size_t>(Size));
    CompleteInit(IVector);
  }
  void EncodeBlock(uint8_t* Block) override { ToyEncode<B>(Block, User()); }
  void DecodeBlock(uint8_t* Block) override { ToyDecode<B>(Block, User()); }

  Bytes Key() { return Bytes(User(), User() + 16); }
  Bytes VectorBytes() const { return Bytes(GetVector(), GetVector() + B); }
  Bytes FeedbackBytes() const { return Bytes(GetFeedback(), GetFeedback() + B); }
  int32_t lastKeySize = -1;
};

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

template <int B>
std::shared_ptr<TCipher_Toy<B>> Keyed(const uint8_t* iv = nullptr) {
  auto c = std::make_shared<TCipher_Toy<B>>();
  c->Init(kKey, 16, iv);
  return c;
}

Bytes Pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 3));
  return b;
}

template <int B>
Bytes E(Bytes block) {
  ToyEncode<B>(block.data(), kKey);
  return block;
}

Bytes Xor(const Bytes& a, const Bytes& b, size_t n) {
  Bytes r(n);
  for (size_t i = 0; i < n; ++i) r[i] = a[i] ^ b[i];
  return r;
}

Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

// --- The vector and the first chaining value ---

TEST(KDRCipher, VectorWithoutIVectorIsTheEncipheredAllFFBlock) {
  auto c = Keyed<16>();
  EXPECT_EQ(c->VectorBytes(), E<16>(Bytes(16, 0xFF)));
  EXPECT_EQ(c->FeedbackBytes(), c->VectorBytes());
  EXPECT_TRUE(c->GetInitialized());
  EXPECT_FALSE(c->GetHasHashKey());
}

TEST(KDRCipher, GivenIVectorIsCopiedAndOwnVectorStaysAllFF) {
  const Bytes iv = Pattern(16, 0x40);
  EXPECT_EQ(Keyed<16>(iv.data())->VectorBytes(), iv);

  // Passing the object's own vector area, as the page store does: Protect has
  // just set it to 0xFF and copying it onto itself keeps that.
  auto c = Keyed<16>();
  c->Init(kKey, 16, c->GetVector());
  EXPECT_EQ(c->VectorBytes(), Bytes(16, 0xFF));
  EXPECT_EQ(c->FeedbackBytes(), Bytes(16, 0xFF));
}

// --- cmCTS, the mode of every database page ---

TEST(KDRCipher, CTSShortBufferIsXoredWithEncipheredVector) {
  auto c = Keyed<16>();
  const Bytes v = c->VectorBytes();
  const Bytes p = Pattern(5);
  Bytes out(5);
  c->EncodeBuffer(p.data(), out.data(), 5);
  const Bytes x = E<16>(v);
  EXPECT_EQ(out, Xor(p, x, 5));
  EXPECT_EQ(c->FeedbackBytes(), Xor(x, v, 16));  // F := E(F) xor F
}

TEST(KDRCipher, CTSBlocksAndTailFollowTheRule) {
  auto c = Keyed<16>();
  const Bytes p = Pattern(16 * 2 + 7);
  Bytes out(p.size());
  c->EncodeBuffer(p.data(), out.data(), static_cast<int32_t>(p.size()));

  Bytes F = E<16>(Bytes(16, 0xFF));
  ASSERT_EQ(c->VectorBytes(), F);
  // Each block: C = E(P xor F); F := C xor F.
  Bytes c0 = E<16>(Xor(Slice(p, 0, 16), F, 16));
  F = Xor(c0, F, 16);
  Bytes c1 = E<16>(Xor(Slice(p, 16, 16), F, 16));
  F = Xor(c1, F, 16);
  // Tail: X := E(F); C = P xor X; F := X xor F.
  Bytes x = E<16>(F);
  Bytes c2 = Xor(Slice(p, 32, 7), x, 7);
  F = Xor(x, F, 16);

  EXPECT_EQ(Slice(out, 0, 16), c0);
  EXPECT_EQ(Slice(out, 16, 16), c1);
  EXPECT_EQ(Slice(out, 32, 7), c2);
  EXPECT_EQ(c->FeedbackBytes(), F);

  // Deciphering walks the same chaining values back.
  c->Done();
  Bytes back(out.size());
  c->DecodeBuffer(out.data(), back.data(), static_cast<int32_t>(out.size()));
  EXPECT_EQ(back, p);
  EXPECT_EQ(c->FeedbackBytes(), F);
}

TEST(KDRCipher, CTSIsNotCiphertextStealing) {
  // The bytes of the last full block do not depend on the tail.
  auto a = Keyed<16>();
  auto b = Keyed<16>();
  Bytes p = Pattern(40);
  Bytes q = p;
  q[39] ^= 0x01;
  a->EncodeBuffer(p.data(), p.data(), 40);
  b->EncodeBuffer(q.data(), q.data(), 40);
  EXPECT_EQ(Slice(p, 0, 32), Slice(q, 0, 32));
  EXPECT_EQ(Slice(p, 32, 7), Slice(q, 32, 7));
  EXPECT_NE(p[39], q[39]);
}

TEST(KDRCipher, TwoCallsDifferFromOneBecauseTheTailAdvancesAWholeBlock) {
  const Bytes p = Pattern(16);
  auto one = Keyed<16>();
  Bytes whole = p;
  one->EncodeBuffer(whole.data(), whole.data(), 16);
  auto two = Keyed<16>();
  Bytes split = p;
  two->EncodeBuffer(split.data(), split.data(), 10);
  two->EncodeBuffer(split.data() + 10, split.data() + 10, 6);
  EXPECT_NE(whole, split);
}

// The page sizes: a 4096-byte page without its 40-byte header, and the
// crypto header's 256-byte control block. Full blocks come first, then one
// tail; splitting the call at the last block boundary changes nothing.
template <int B>
void ExpectBlocksThenTail(size_t size, size_t expectedBlocks, size_t expectedTail) {
  ASSERT_EQ(size / B, expectedBlocks);
  ASSERT_EQ(size % B, expectedTail);
  const Bytes p = Pattern(size);
  auto one = Keyed<B>();
  Bytes whole = p;
  one->EncodeBuffer(whole.data(), whole.data(), static_cast<int32_t>(size));
  auto two = Keyed<B>();
  Bytes split = p;
  const size_t cut = expectedBlocks * B;
  two->EncodeBuffer(split.data(), split.data(), static_cast<int32_t>(cut));
  const Bytes feedbackAtCut = two->FeedbackBytes();
  two->EncodeBuffer(split.data() + cut, split.data() + cut, static_cast<int32_t>(size - cut));
  EXPECT_EQ(whole, split);
  if (expectedTail > 0) {
    // The tail is the plaintext xored with the enciphered chaining value.
    EXPECT_EQ(Slice(whole, cut, expectedTail),
              Xor(Slice(p, cut, expectedTail), E<B>(feedbackAtCut), expectedTail));
  }
  one->Done();
  one->DecodeBuffer(whole.data(), whole.data(), static_cast<int32_t>(size));
  EXPECT_EQ(whole, p);
}

TEST(KDRCipher, PageDataOf4056Bytes) {
  ExpectBlocksThenTail<16>(4056, 253, 8);
  ExpectBlocksThenTail<8>(4056, 507, 0);
  ExpectBlocksThenTail<24>(4056, 169, 0);
}

TEST(KDRCipher, ControlBlockOf256Bytes) {
  ExpectBlocksThenTail<16>(256, 16, 0);
  ExpectBlocksThenTail<24>(256, 10, 16);
  ExpectBlocksThenTail<8>(256, 32, 0);
}

// --- The other modes ---

TEST(KDRCipher, CBCBlocksAndTail) {
  auto c = Keyed<8>();
  c->SetMode(TCipherMode::cmCBC);
  const Bytes p = Pattern(8 * 2 + 3);
  Bytes out(p.size());
  c->EncodeBuffer(p.data(), out.data(), static_cast<int32_t>(p.size()));
  Bytes F = E<8>(Bytes(8, 0xFF));
  Bytes c0 = E<8>(Xor(Slice(p, 0, 8), F, 8));
  Bytes c1 = E<8>(Xor(Slice(p, 8, 8), c0, 8));
  Bytes x = E<8>(c1);
  EXPECT_EQ(Slice(out, 0, 8), c0);
  EXPECT_EQ(Slice(out, 8, 8), c1);
  EXPECT_EQ(Slice(out, 16, 3), Xor(Slice(p, 16, 3), x, 3));
  EXPECT_EQ(c->FeedbackBytes(), Xor(x, c1, 8));
}

TEST(KDRCipher, CFBAndOFBShiftOneByteAtATime) {
  const Bytes p = Pattern(3);
  const Bytes v = E<8>(Bytes(8, 0xFF));
  for (TCipherMode mode : {TCipherMode::cmCFB, TCipherMode::cmOFB}) {
    auto c = Keyed<8>();
    c->SetMode(mode);
    Bytes out(3);
    c->EncodeBuffer(p.data(), out.data(), 3);
    Bytes F = v;
    for (size_t i = 0; i < 3; ++i) {
      const uint8_t k = E<8>(F)[0];
      EXPECT_EQ(out[i], p[i] ^ k) << "byte " << i;
      F.erase(F.begin());
      F.push_back(mode == TCipherMode::cmCFB ? out[i] : k);
    }
    EXPECT_EQ(c->FeedbackBytes(), F);
  }
}

TEST(KDRCipher, ECBEnciphersEachBlockAlone) {
  auto c = Keyed<8>();
  c->SetMode(TCipherMode::cmECB);
  Bytes p = Pattern(16);
  std::copy(p.begin(), p.begin() + 8, p.begin() + 8);  // two equal blocks
  Bytes out(16);
  c->EncodeBuffer(p.data(), out.data(), 16);
  EXPECT_EQ(Slice(out, 0, 8), E<8>(Slice(p, 0, 8)));
  EXPECT_EQ(Slice(out, 8, 8), Slice(out, 0, 8));
  EXPECT_EQ(c->FeedbackBytes(), c->VectorBytes());
}

TEST(KDRCipher, MACModesWriteNoOutput) {
  const Bytes p = Pattern(8 * 2 + 5);
  const Bytes v = E<8>(Bytes(8, 0xFF));
  struct Case {
    TCipherMode mode;
    Bytes expected;
  };
  // cmCTSMAC per block X := E(P xor F); F := X xor F; cmCBCMAC F := X; a tail
  // advances F by F := E(F) xor F and its bytes take no part.
  Bytes cts = v;
  for (int b = 0; b < 2; ++b) cts = Xor(E<8>(Xor(Slice(p, b * 8, 8), cts, 8)), cts, 8);
  cts = Xor(E<8>(cts), cts, 8);
  Bytes cbc = v;
  for (int b = 0; b < 2; ++b) cbc = E<8>(Xor(Slice(p, b * 8, 8), cbc, 8));
  cbc = Xor(E<8>(cbc), cbc, 8);
  Bytes cfb = v;
  for (uint8_t byte : p) {
    const uint8_t k = E<8>(cfb)[0];
    cfb.erase(cfb.begin());
    cfb.push_back(byte ^ k);
  }
  const Case cases[] = {{TCipherMode::cmCTSMAC, cts}, {TCipherMode::cmCBCMAC, cbc},
                        {TCipherMode::cmCFBMAC, cfb}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    for (bool decode : {false, true}) {
      auto c = Keyed<8>();
      c->SetMode(k.mode);
      Bytes out(p.size(), 0xEE);
      if (decode)
        c->DecodeBuffer(p.data(), out.data(), static_cast<int32_t>(p.size()));
      else
        c->EncodeBuffer(p.data(), out.data(), static_cast<int32_t>(p.size()));
      EXPECT_EQ(out, Bytes(p.size(), 0xEE));
      EXPECT_EQ(c->FeedbackBytes(), k.expected);
    }
  }
}

// Encipher, Done, decipher restores in every mode that writes output, for
// block sizes 8, 16 and 24, in place and between two buffers.
template <int B>
void RoundTripAllModes() {
  const size_t lengths[] = {1, 5, B - 1, B, B + 1, 3 * B, 3 * B + 2, 256, 4056};
  for (TCipherMode mode : {TCipherMode::cmCTS, TCipherMode::cmCBC, TCipherMode::cmCFB,
                           TCipherMode::cmOFB, TCipherMode::cmECB}) {
    for (size_t n : lengths) {
      SCOPED_TRACE(::testing::Message() << "B=" << B << " mode=" << static_cast<int>(mode)
                                        << " n=" << n);
      if (mode == TCipherMode::cmECB && n % B != 0) continue;  // an ECB tail is not restored
      const Bytes p = Pattern(n, static_cast<uint8_t>(n));
      auto c = Keyed<B>();
      c->SetMode(mode);
      Bytes inPlace = p;
      c->EncodeBuffer(inPlace.data(), inPlace.data(), static_cast<int32_t>(n));
      EXPECT_NE(inPlace, p);
      c->Done();
      Bytes apart(n);
      c->EncodeBuffer(p.data(), apart.data(), static_cast<int32_t>(n));
      EXPECT_EQ(apart, inPlace);
      c->Done();
      Bytes back(n);
      c->DecodeBuffer(apart.data(), back.data(), static_cast<int32_t>(n));
      EXPECT_EQ(back, p);
      c->Done();
      c->DecodeBuffer(inPlace.data(), inPlace.data(), static_cast<int32_t>(n));
      EXPECT_EQ(inPlace, p);
    }
  }
}

// Ranges of a CTS buffer deciphered alone equal the same bytes of the whole
// buffer deciphered; every other byte of the output and the chaining value
// are left alone.
void DecodeRangesAsTheWhole(TCipher& c, const char* Name) {
  const int32_t B = c.GetBufSize();
  const int32_t sizes[] = {4056, 4000, 3 * B + 5, B, 5, 1};
  for (const int32_t size : sizes) {
    const Bytes p = Pattern(static_cast<size_t>(size), static_cast<uint8_t>(size));
    c.Done();
    Bytes enciphered(p.size());
    c.EncodeBuffer(p.data(), enciphered.data(), size);
    c.Done();
    const Bytes feedback(c.GetFeedback(), c.GetFeedback() + B);
    const int32_t tail = size / B * B;
    const int32_t ranges[][2] = {{0, 0},        {0, 1},           {0, size},        {1, B - 1},
                                 {B - 1, 2},    {B, B},           {size / 2, 7},    {size - 1, 1},
                                 {tail, size - tail}, {tail - 1, size - tail + 1}, {size / 3, size / 3}};
    for (const auto& r : ranges) {
      const int32_t from = std::max(r[0], 0), count = std::min(r[1], size - from);
      if (count < 0) continue;
      SCOPED_TRACE(::testing::Message() << Name << " size=" << size << " from=" << from << " count=" << count);
      Bytes out(p.size(), 0xEE);
      ASSERT_TRUE(c.DecodeRange(enciphered.data(), out.data(), size, from, count));
      for (int32_t i = 0; i < size; ++i) {
        const bool inRange = i >= from && i < from + count;
        ASSERT_EQ(out[static_cast<size_t>(i)], inRange ? p[static_cast<size_t>(i)] : 0xEE) << i;
      }
      EXPECT_EQ(Bytes(c.GetFeedback(), c.GetFeedback() + B), feedback);
    }
    // Outside the data nothing is written.
    Bytes out(p.size(), 0xEE);
    for (const auto& r : {std::pair{-1, 2}, std::pair{0, size + 1}, std::pair{size, 1}, std::pair{1, -1}})
      EXPECT_FALSE(c.DecodeRange(enciphered.data(), out.data(), size, r.first, r.second));
    EXPECT_EQ(out, Bytes(p.size(), 0xEE));
  }
}

// Ranges deciphered from every chaining value ChainValues gives in front of
// them equal the same bytes of the whole buffer deciphered, and read nothing
// of the ciphertext before that value's offset (it is overwritten here).
void DecodeRangesFromChainValues(TCipher& c, const char* Name) {
  const int32_t B = c.GetBufSize();
  for (const int32_t size : {4056, 472, 5 * B + 3}) {
    const Bytes p = Pattern(static_cast<size_t>(size), static_cast<uint8_t>(size + 1));
    c.Done();
    Bytes enciphered(p.size());
    c.EncodeBuffer(p.data(), enciphered.data(), size);
    c.Done();
    const int32_t spacing = 2 * B, count = size / B * B / spacing;
    Bytes values(static_cast<size_t>(count * B));
    ASSERT_TRUE(c.ChainValues(enciphered.data(), size, spacing, count, values.data())) << Name;
    const Bytes feedback(c.GetFeedback(), c.GetFeedback() + B);
    for (int32_t from = 0; from < size; from += std::max(1, size / 97)) {
      for (const int32_t count2 : {1, B, 70}) {
        const int32_t n = std::min(count2, size - from);
        // The nearest value in front of the range, one further back, and
        // the first.
        const int32_t nearest = std::min(count, from / B * B / spacing);
        for (const int32_t mark : {nearest, nearest / 2, 1}) {
          if (mark < 1 || mark > nearest) continue;
          SCOPED_TRACE(::testing::Message() << Name << " size=" << size << " from=" << from << " count=" << n
                                            << " mark=" << mark);
          Bytes source = enciphered;
          std::fill(source.begin(), source.begin() + mark * spacing, 0x5A);
          Bytes out(p.size(), 0xEE);
          ASSERT_TRUE(c.DecodeRange(source.data(), out.data(), size, from, n, mark * spacing,
                                    values.data() + (mark - 1) * B));
          for (int32_t i = 0; i < size; ++i) {
            const bool inRange = i >= from && i < from + n;
            ASSERT_EQ(out[static_cast<size_t>(i)], inRange ? p[static_cast<size_t>(i)] : 0xEE) << i;
          }
        }
      }
    }
    EXPECT_EQ(Bytes(c.GetFeedback(), c.GetFeedback() + B), feedback);
    // A start that is not a block start in front of the range, or no value.
    Bytes out(p.size(), 0xEE);
    const int32_t from = 3 * spacing + 1;
    for (const int32_t offset : {-B, 1, B + 1, 3 * spacing + B})
      EXPECT_FALSE(c.DecodeRange(enciphered.data(), out.data(), size, from, 4, offset, values.data())) << offset;
    EXPECT_FALSE(c.DecodeRange(enciphered.data(), out.data(), size, from, 4, 0, nullptr));
    EXPECT_EQ(out, Bytes(p.size(), 0xEE));
    // Values that would lie past the whole blocks, or apart by no whole
    // number of blocks, are not given.
    Bytes more(static_cast<size_t>((count + 1) * B), 0xEE);
    EXPECT_FALSE(c.ChainValues(enciphered.data(), size, spacing, count + 1, more.data()));
    EXPECT_FALSE(c.ChainValues(enciphered.data(), size, B + 1, 1, more.data()));
    EXPECT_FALSE(c.ChainValues(enciphered.data(), size, 0, 1, more.data()));
    EXPECT_EQ(more, Bytes(more.size(), 0xEE));
  }
}

TEST(KDRCipher, CTSRangesDecipherFromChainValuesAsTheWholeBuffer) {
  auto toy8 = Keyed<8>();
  DecodeRangesFromChainValues(*toy8, "toy 8");
  auto toy16 = Keyed<16>();
  DecodeRangesFromChainValues(*toy16, "toy 16");
  for (TCipherClass cls : {TCipher_Rijndael::Class(), TCipher_Blowfish::Class()}) {
    auto c = cls->Create(std::string());
    c->SetHashClass(THash_RipeMD128::Class());
    c->InitKey("marks", nullptr);
    DecodeRangesFromChainValues(*c, cls->ClassName);
  }
}

TEST(KDRCipher, CTSRangesDecipherAsTheWholeBuffer) {
  auto toy8 = Keyed<8>();
  DecodeRangesAsTheWhole(*toy8, "toy 8");
  auto toy16 = Keyed<16>();
  DecodeRangesAsTheWhole(*toy16, "toy 16");
  for (TCipherClass cls : {TCipher_Rijndael::Class(), TCipher_Blowfish::Class(), TCipher_3TDES::Class()}) {
    auto c = cls->Create(std::string());
    c->SetHashClass(THash_RipeMD128::Class());
    c->InitKey("range", nullptr);
    DecodeRangesAsTheWhole(*c, cls->ClassName);
  }
}

TEST(KDRCipher, RangesOnlyInTheCTSMode) {
  const Bytes p = Pattern(64);
  for (TCipherMode mode : {TCipherMode::cmCBC, TCipherMode::cmCFB, TCipherMode::cmOFB, TCipherMode::cmECB,
                           TCipherMode::cmCTSMAC}) {
    auto c = Keyed<16>();
    c->SetMode(mode);
    Bytes out(p.size(), 0xEE);
    EXPECT_FALSE(c->DecodeRange(p.data(), out.data(), 64, 16, 16)) << static_cast<int>(mode);
    EXPECT_FALSE(c->DecodeRange(p.data(), out.data(), 64, 16, 16, 16, p.data())) << static_cast<int>(mode);
    EXPECT_EQ(out, Bytes(p.size(), 0xEE));
    EXPECT_FALSE(c->ChainValues(p.data(), 64, 16, 2, out.data())) << static_cast<int>(mode);
    EXPECT_EQ(out, Bytes(p.size(), 0xEE));
  }
  auto none = std::make_shared<TCipher_Toy<16>>();
  Bytes out(p.size());
  EXPECT_THROW(none->DecodeRange(p.data(), out.data(), 64, 0, 16), ECipherException);
  EXPECT_THROW(none->ChainValues(p.data(), 64, 16, 2, out.data()), ECipherException);
}

TEST(KDRCipher, EveryOutputModeRoundTrips) {
  RoundTripAllModes<8>();
  RoundTripAllModes<16>();
  RoundTripAllModes<24>();
}

TEST(KDRCipher, ECBTailIsEncipheredInBothDirections) {
  auto c = Keyed<8>();
  c->SetMode(TCipherMode::cmECB);
  Bytes p = Pattern(11);
  Bytes out = p;
  c->EncodeBuffer(out.data(), out.data(), 11);
  Bytes back = out;
  c->DecodeBuffer(back.data(), back.data(), 11);
  EXPECT_EQ(Slice(back, 0, 8), Slice(p, 0, 8));
  EXPECT_NE(Slice(back, 8, 3), Slice(p, 8, 3));
}

// --- Sizes, keys and errors ---

TEST(KDRCipher, NoKeyRaisesCode3AndChangesNothing) {
  auto c = TCipher::Create<TCipher_Toy<16>>("");
  EXPECT_FALSE(c->GetInitialized());
  Bytes data = Pattern(20);
  const Bytes original = data;
  for (int32_t size : {20, 0, -1}) {
    try {
      c->EncodeBuffer(data.data(), data.data(), size);
      ADD_FAILURE() << "EncodeBuffer without a key returned";
    } catch (const ECipherException& e) {
      EXPECT_EQ(e.ErrorCode, 3);
      EXPECT_STREQ(e.what(), "TCipher_Toy is not initialized call Init() or InitKey() before.");
    }
    EXPECT_THROW(c->DecodeBuffer(data.data(), data.data(), size), ECipherException);
  }
  EXPECT_THROW(c->CodeBegin(TPAction::paEncode), ECipherException);
  EXPECT_THROW(c->CodeBuffer(data.data(), 20, TPAction::paCalc), ECipherException);
  EXPECT_EQ(data, original);
  EXPECT_EQ(c->FeedbackBytes(), Bytes(16, 0xFF));
}

TEST(KDRCipher, EmptyBufferChangesNeitherOutputNorFeedback) {
  auto c = Keyed<16>();
  Bytes data = Pattern(4);
  for (int32_t size : {0, -7}) {
    c->EncodeBuffer(data.data(), data.data(), size);
    c->DecodeBuffer(data.data(), data.data(), size);
  }
  EXPECT_EQ(data, Pattern(4));
  EXPECT_EQ(c->FeedbackBytes(), c->VectorBytes());
}

TEST(KDRCipher, KeySizeIsCutToTheLargestAndNegativeIsZero) {
  auto c = std::make_shared<TCipher_Toy<16>>();
  uint8_t longKey[40] = {};
  c->Init(longKey, 40, nullptr);
  EXPECT_EQ(c->lastKeySize, 16);
  c->Init(longKey, -3, nullptr);
  EXPECT_EQ(c->lastKeySize, 0);
  c->Init(longKey, 7, nullptr);
  EXPECT_EQ(c->lastKeySize, 7);
}

TEST(KDRCipher, SizesComeFromTheClass) {
  auto c = std::make_shared<TCipher_Toy<24>>();
  EXPECT_EQ(c->GetBufSize(), 24);
  EXPECT_EQ(c->GetKeySize(), 16);
  EXPECT_EQ(c->GetUserSize(), 16);
  EXPECT_EQ(c->MaxKeySize(), 16);
  EXPECT_EQ(TCipher_Toy<24>::Class()->MaxKeySize(), 16);
  int32_t b = -1, k = -1, u = -1;
  TCipher::Class()->GetCipherSizes(b, k, u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(c->GetMode(), TCipherMode::cmCTS);
  EXPECT_STREQ(c->ClassName(), "TCipher_Toy");
  EXPECT_EQ(c->ClassType(), TCipher_Toy<24>::Class());
}

TEST(KDRCipher, TheBaseClassNeverHoldsAKey) {
  // Init of the base does nothing, so the key setup of Create fails.
  EXPECT_THROW(TCipher::Class()->Create("password"), ECipherException);
  auto c = TCipher::Class()->Create("");
  EXPECT_EQ(c->GetBufSize(), 0);
  EXPECT_THROW(c->InitKey("password", nullptr), ECipherException);
  EXPECT_FALSE(c->GetInitialized());
}

TEST(KDRCipher, ProtectWipesAllState) {
  auto c = Keyed<16>();
  Bytes data = Pattern(20);
  c->EncodeBuffer(data.data(), data.data(), 20);
  c->Protect();
  EXPECT_FALSE(c->GetInitialized());
  EXPECT_FALSE(c->GetHasHashKey());
  EXPECT_EQ(c->VectorBytes(), Bytes(16, 0xFF));
  EXPECT_EQ(c->FeedbackBytes(), Bytes(16, 0xFF));
  EXPECT_EQ(c->Key(), Bytes(16, 0));
  EXPECT_THROW(c->EncodeBuffer(data.data(), data.data(), 20), ECipherException);
}

TEST(KDRCipher, DoneReturnsTheFeedbackToTheVector) {
  auto c = Keyed<16>();
  Bytes data = Pattern(20);
  c->EncodeBuffer(data.data(), data.data(), 20);
  EXPECT_NE(c->FeedbackBytes(), c->VectorBytes());
  c->Done();
  EXPECT_EQ(c->FeedbackBytes(), c->VectorBytes());
}

TEST(KDRCipher, InitKeyUsesTheLeadingDigestBytes) {
  // An empty password gives the digest of the empty message.
  for (const std::string password : {"secret", ""}) {
    for (THashClass hashClass : {THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
      SCOPED_TRACE(::testing::Message() << hashClass->ClassName << " \"" << password << '"');
      auto c = std::make_shared<TCipher_Toy<16>>();
      c->SetHashClass(hashClass);
      c->InitKey(password, nullptr);
      const std::string digest = hashClass->CalcString(password, nullptr, 1);
      EXPECT_EQ(c->lastKeySize, 16);
      EXPECT_EQ(c->Key(), Bytes(digest.begin(), digest.begin() + 16));
      EXPECT_TRUE(c->GetHasHashKey());
      EXPECT_TRUE(c->GetInitialized());
      EXPECT_EQ(c->FeedbackBytes(), c->VectorBytes());
      Bytes vector(16, 0xFF);  // no IVector: the all-0xFF block under the derived key
      ToyEncode<16>(vector.data(), reinterpret_cast<const uint8_t*>(digest.data()));
      EXPECT_EQ(c->VectorBytes(), vector);
      // The plain digest does not stay in the hash object.
      const uint8_t* left = c->GetHash()->DigestKey();
      EXPECT_NE(Bytes(left, left + 16), Bytes(digest.begin(), digest.begin() + 16));
    }
  }
}

TEST(KDRCipher, CreateWithPasswordDerivesTheKeyWithRipeMD256) {
  auto c = TCipher_Toy<16>::Class()->Create("secret");
  EXPECT_TRUE(c->GetInitialized());
  EXPECT_EQ(c->GetHashClass(), THash_RipeMD256::Class());
  auto manual = std::make_shared<TCipher_Toy<16>>();
  manual->InitKey("secret", nullptr);
  Bytes a = Pattern(30), b = Pattern(30);
  c->EncodeBuffer(a.data(), a.data(), 30);
  manual->EncodeBuffer(b.data(), b.data(), 30);
  EXPECT_EQ(a, b);
}

// The page store's sequence: create with the password, set the key hash,
// InitKey with the object's own vector, one buffer in place.
Bytes PageStoreEncode(THashClass hashClass, const std::string& password, Bytes data) {
  auto c = TCipher_Toy<16>::Class()->Create(password);
  c->SetHashClass(hashClass);
  c->InitKey(password, c->GetVector());
  c->EncodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
  return data;
}

TEST(KDRCipher, PageStoreSequenceStartsEveryBufferFromAllFF) {
  auto c = TCipher_Toy<16>::Class()->Create("pw");
  c->SetHashClass(THash_RipeMD128::Class());
  c->InitKey("pw", c->GetVector());
  EXPECT_EQ(Bytes(c->GetVector(), c->GetVector() + 16), Bytes(16, 0xFF));
  EXPECT_EQ(Bytes(c->GetFeedback(), c->GetFeedback() + 16), Bytes(16, 0xFF));

  // The key depends only on the password and the hash: two runs agree, and a
  // short buffer is xored with E(all 0xFF) under the RIPEMD-128 key.
  const Bytes p = Pattern(9);
  EXPECT_EQ(PageStoreEncode(THash_RipeMD128::Class(), "pw", p),
            PageStoreEncode(THash_RipeMD128::Class(), "pw", p));
  const std::string digest = THash_RipeMD128::Class()->CalcString("pw", nullptr, 1);
  Bytes block(16, 0xFF);
  ToyEncode<16>(block.data(), reinterpret_cast<const uint8_t*>(digest.data()));
  EXPECT_EQ(PageStoreEncode(THash_RipeMD128::Class(), "pw", p), Xor(p, block, 9));
  EXPECT_NE(PageStoreEncode(THash_RipeMD256::Class(), "pw", p),
            PageStoreEncode(THash_RipeMD128::Class(), "pw", p));
}

TEST(KDRCipher, HashClassRules) {
  auto c = std::make_shared<TCipher_Toy<16>>();
  EXPECT_EQ(c->GetHashClass(), THash_RipeMD256::Class());
  std::shared_ptr<THash> first = c->GetHash();
  EXPECT_EQ(first->ClassType(), THash_RipeMD256::Class());
  c->SetHashClass(THash_RipeMD256::Class());  // the same class keeps the object
  EXPECT_EQ(c->GetHash(), first);
  c->SetHashClass(THash_RipeMD128::Class());
  EXPECT_EQ(c->GetHash()->ClassType(), THash_RipeMD128::Class());
  c->SetHashClass(nullptr);  // none selects RIPEMD-256
  EXPECT_EQ(c->GetHashClass(), THash_RipeMD256::Class());
  EXPECT_EQ(c->GetHash()->ClassType(), THash_RipeMD256::Class());
  EXPECT_NE(c->GetHash(), first);
}

TEST(KDRCipher, ClassOperationsRaiseFixedTexts) {
  try {
    TCipher_Toy<16>::Class()->TestVector();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "TCipher_Toy.TestVector not implemented 99");
  }
  try {
    TCipher::Class()->TestVector();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "TCipher.TestVector not implemented");
  }
  try {
    TCipher_Toy<16>::Class()->SelfTest();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Not implemented 14");
  }
  EXPECT_THROW(TCipher::Class()->SelfTest(), plat::Exception);
}

// --- The modes that are standard, with a published cipher ---

Bytes FromHex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

// NIST SP 800-38A, appendix F, with AES-128: full blocks of cmECB and cmCBC
// are ECB and CBC, and cmCFB is CFB with 8-bit feedback. cmCTS, the 8-bit
// cmOFB, the tails of cmCBC and the MAC modes have no published vector; the
// rules above pin them.
TEST(KDRCipher, PublishedModeVectorsWithAES128) {
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  struct Case {
    TCipherMode mode;
    size_t length;
    const char* cipherText;
  } cases[] = {
      {TCipherMode::cmECB, 64,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
      {TCipherMode::cmCBC, 64,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {TCipherMode::cmCFB, 18, "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TCipher_Rijndael cipher;
    cipher.SetMode(c.mode);
    cipher.Init(key.data(), 16, iv.data());
    Bytes data(plain.begin(), plain.begin() + static_cast<long>(c.length));
    cipher.EncodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, FromHex(c.cipherText));
    cipher.Done();
    cipher.DecodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, Bytes(plain.begin(), plain.begin() + static_cast<long>(c.length)));
  }

  // cmCBCMAC leaves the last CBC ciphertext block in the chaining value.
  TCipher_Rijndael mac;
  mac.SetMode(TCipherMode::cmCBCMAC);
  mac.Init(key.data(), 16, iv.data());
  mac.EncodeBuffer(plain.data(), nullptr, 64);
  EXPECT_EQ(Bytes(mac.GetFeedback(), mac.GetFeedback() + 16),
            FromHex("3ff1caa1681fac09120eca307586e1a7"));
}

// --- In a protection chain ---

TEST(KDRCipher, ChainOfTwoCiphersEnciphersFarEndFirst) {
  auto inner = Keyed<8>();
  auto outer = std::make_shared<TCipher_Toy<16>>(inner);
  uint8_t otherKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  outer->Init(otherKey, 16, nullptr);

  const Bytes p = Pattern(50);
  Bytes chained = p;
  outer->CodeBuffer(chained.data(), 50, TPAction::paEncode);

  Bytes manual = p;
  auto a = Keyed<8>();
  a->EncodeBuffer(manual.data(), manual.data(), 50);
  auto b = std::make_shared<TCipher_Toy<16>>();
  b->Init(otherKey, 16, nullptr);
  b->EncodeBuffer(manual.data(), manual.data(), 50);
  EXPECT_EQ(chained, manual);

  // Begin and end return the chaining values to the vectors, so a decode run
  // right after restores the data.
  outer->CodeBuffer(chained.data(), 50, TPAction::paDecode);
  EXPECT_EQ(chained, p);
}

TEST(KDRCipher, ChainWipeIsNotImplementedAndCalcLeavesFeedback) {
  auto c = Keyed<16>();
  Bytes data = Pattern(16);
  try {
    c->CodeBuffer(data.data(), 16, TPAction::paWipe);
    ADD_FAILURE() << "paWipe returned";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Not implemented 12");
  }
  // paCalc is among the actions: the buffer is enciphered and, without Done
  // at the end, the chaining value stays advanced.
  c->CodeBuffer(data.data(), 16, TPAction::paCalc);
  EXPECT_NE(data, Pattern(16));
  EXPECT_NE(c->FeedbackBytes(), c->VectorBytes());
}

}  // namespace
}  // namespace kdr
