// Tests of the PPM coder's entry points: round trips at every level, the
// stream framing and header word, the failures and their texts, damaged and
// truncated streams, and calls from several threads.
#include "engine/codecs/KDRPPM.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/codecs/KDRPPMModel.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {
namespace {

using testutil::RandomBytes;

using TBytes = std::vector<uint8_t>;

// Output of the coder, released to the engine memory manager as the coder's callers do.
struct THeapOutput {
  void* Buf = nullptr;
  int32_t Size = 0;
  ~THeapOutput() {
    if (Buf) KDRMemoryManager->FreeMem(Buf);
  }
  TBytes Bytes() const { return TBytes(static_cast<uint8_t*>(Buf), static_cast<uint8_t*>(Buf) + Size); }
};

TBytes Compress(const TBytes& In, int Level) {
  THeapOutput out;
  PPMCompressBuf(In.data(), static_cast<int32_t>(In.size()), out.Buf, out.Size, Level);
  return out.Bytes();
}

TBytes Decompress(const TBytes& Stream, int32_t Expected) {
  THeapOutput out;
  out.Size = Expected;
  PPMDecompressBuf(Stream.data(), static_cast<int32_t>(Stream.size()), out.Buf, out.Size);
  return out.Bytes();
}

// The failure text of a decompression, or "" when it succeeded. On failure
// the output must be released and empty.
std::string DecompressFailure(const TBytes& Stream, int32_t Expected) {
  void* buf = reinterpret_cast<void*>(1);
  int32_t size = Expected;
  try {
    PPMDecompressBuf(Stream.data(), static_cast<int32_t>(Stream.size()), buf, size);
  } catch (const plat::Exception& e) {
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0);
    return e.GetMessage();
  }
  EXPECT_NE(buf, nullptr);
  EXPECT_GT(size, 0);
  EXPECT_LE(size, Expected);
  KDRMemoryManager->FreeMem(buf);
  return "";
}

uint32_t HeaderOf(const TBytes& Stream) {
  return Stream[0] | (Stream[1] << 8) | (Stream[2] << 16) | (uint32_t{Stream[3]} << 24);
}

TBytes WithHeader(uint32_t Header, const TBytes& Coded) {
  TBytes s = {static_cast<uint8_t>(Header), static_cast<uint8_t>(Header >> 8), static_cast<uint8_t>(Header >> 16),
              static_cast<uint8_t>(Header >> 24)};
  s.insert(s.end(), Coded.begin(), Coded.end());
  return s;
}

// Text-like data: words of a fixed vocabulary with punctuation and line breaks.
TBytes TextLike(size_t Size, uint32_t Seed) {
  static const char* const words[] = {"the",   "note",  "keeper", "stores", "every", "page",  "of",    "a",
                                      "base",  "file",  "with",   "its",    "own",   "index", "and",   "record",
                                      "field", "value", "when",   "table",  "is",    "open",  "user",  "writes",
                                      "text",  "into",  "blob",   "block",  "that",  "gets",  "small", "again"};
  std::mt19937 rng(Seed);
  TBytes out;
  while (out.size() < Size) {
    const std::string w = words[rng() % 32];
    out.insert(out.end(), w.begin(), w.end());
    const uint32_t r = rng() % 16;
    out.push_back(r == 0 ? '.' : r == 1 ? ',' : ' ');
    if (r == 0 && rng() % 3 == 0) out.push_back('\n');
  }
  out.resize(Size);
  return out;
}

// A block of text-like data repeated up to Size bytes.
TBytes RepeatedBlock(size_t Size, size_t BlockSize, uint32_t Seed) {
  const TBytes block = TextLike(BlockSize, Seed);
  TBytes out;
  out.reserve(Size);
  while (out.size() < Size) out.insert(out.end(), block.begin(), block.end());
  out.resize(Size);
  return out;
}

int64_t Capacity(size_t InSize) { return static_cast<int64_t>(InSize) + InSize / 20 + 50; }

// --- Level table and header word -----------------------------------------

struct TLevelCase {
  int Level;
  uint32_t Header;
};

class PPMLevelHeader : public ::testing::TestWithParam<TLevelCase> {};

TEST_P(PPMLevelHeader, HeaderWordHoldsOrderMemoryAndVariant) {
  const TBytes s = Compress(TextLike(300, 1), GetParam().Level);
  ASSERT_GE(s.size(), 8u);
  EXPECT_EQ(HeaderOf(s), GetParam().Header);
}

// With no input the encoder codes only the end symbol: the escape from the
// root's 256 symbols of frequency 1 (count 256 to 257 of 257), the same at
// every order. The range 0xFFFFFFFF / 257 = 0x00FF00FF puts low at
// 0xFF00FF00; normalizing shifts out 0xFF, and the flush gives the low
// register 0x00FF0000 most significant byte first.
TEST_P(PPMLevelHeader, EmptyInputIsTheHeaderTheEndSymbolAndTheFlush) {
  const TBytes s = Compress({}, GetParam().Level);
  EXPECT_EQ(s, WithHeader(GetParam().Header, {0xFF, 0x00, 0xFF, 0x00, 0x00}));
  // It decodes to nothing, which is a failure.
  EXPECT_EQ(DecompressFailure(s, 10), "PPM Decompression error");
}

// (order - 1) | ((MiB - 1) << 4) | 0x6000 for orders 2,3,4,5,7,8,10,13,16 and
// 2,3,7,16,22,25,40,100,100 MiB; levels outside 1..9 are clamped.
INSTANTIATE_TEST_SUITE_P(Levels, PPMLevelHeader,
                         ::testing::Values(TLevelCase{-3, 0x6011}, TLevelCase{0, 0x6011}, TLevelCase{1, 0x6011},
                                           TLevelCase{2, 0x6022}, TLevelCase{3, 0x6063}, TLevelCase{4, 0x60F4},
                                           TLevelCase{5, 0x6156}, TLevelCase{6, 0x6187}, TLevelCase{7, 0x6279},
                                           TLevelCase{8, 0x663C}, TLevelCase{9, 0x663F}, TLevelCase{12, 0x663F}));

TEST(PPMCoder, ClampedLevelsGiveTheSameStreams) {
  const TBytes in = TextLike(5000, 2);
  EXPECT_EQ(Compress(in, 0), Compress(in, 1));
  EXPECT_EQ(Compress(in, 12), Compress(in, 9));
  EXPECT_NE(Compress(in, 1), Compress(in, 9));
}

// --- Framing -----------------------------------------------------------------

TEST(PPMCoder, DecoderStopsAtTheEndSymbol) {
  const TBytes in = TextLike(4000, 3);
  TBytes s = Compress(in, 5);
  // Bytes after the stream are never read...
  TBytes padded = s;
  padded.insert(padded.end(), {0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_EQ(Decompress(padded, 4000), in);
  // ...and a larger expected size gives the stream's own length.
  EXPECT_EQ(Decompress(s, 10000), in);
}

TEST(PPMCoder, EveryNonEmptyStreamHasHeaderAndFlush) {
  for (int level = 1; level <= 9; ++level) {
    const TBytes s = Compress({'x'}, level);
    EXPECT_GE(s.size(), 8u) << level;
    EXPECT_EQ(Decompress(s, 1), TBytes{'x'}) << level;
  }
}

// The decoder takes order and memory from the header word, not from a level:
// streams of orders and memory sizes outside the level table decode.
TEST(PPMCoder, DecoderFollowsTheHeaderWord) {
  const TBytes in = TextLike(20000, 4);
  struct TCase {
    int Order, MiB;
  };
  for (const TCase c : {TCase{1, 1}, TCase{6, 5}, TCase{16, 1}, TCase{12, 256}}) {
    TBytes coded(Capacity(in.size()));
    TKDRPPMModel model;
    const int32_t n = model.EncodeBuffer(in.data(), static_cast<int32_t>(in.size()), coded.data(),
                                         static_cast<int32_t>(coded.size()), c.Order, c.MiB);
    ASSERT_GT(n, 0);
    coded.resize(n);
    const uint32_t header = (c.Order - 1) | ((c.MiB - 1) << 4) | 0x6000;
    EXPECT_EQ(Decompress(WithHeader(header, coded), static_cast<int32_t>(in.size())), in) << c.Order << " " << c.MiB;
  }
}

// --- Round trips -----------------------------------------------------------

class PPMLevelRoundTrip : public ::testing::TestWithParam<int> {
protected:
  void RoundTrip(const TBytes& In) {
    const TBytes s = Compress(In, GetParam());
    EXPECT_LE(static_cast<int64_t>(s.size()), Capacity(In.size()));
    EXPECT_EQ(Decompress(s, static_cast<int32_t>(In.size())), In);
  }
};

TEST_P(PPMLevelRoundTrip, OneByte) {
  for (const int b : {0x00, 0x41, 0x80, 0xFF}) RoundTrip({static_cast<uint8_t>(b)});
}

TEST_P(PPMLevelRoundTrip, ShortAndEveryByteValue) {
  RoundTrip({'a', 'b'});
  RoundTrip(TBytes(1000, 0x00));
  TBytes all;
  for (int rep = 0; rep < 4; ++rep)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(rep % 2 ? 255 - b : b));
  RoundTrip(all);
}

TEST_P(PPMLevelRoundTrip, TextCompresses) {
  const TBytes in = TextLike(60000, 5);
  const TBytes s = Compress(in, GetParam());
  EXPECT_LT(s.size(), in.size() / 2);
  EXPECT_EQ(Decompress(s, static_cast<int32_t>(in.size())), in);
}

TEST_P(PPMLevelRoundTrip, IncompressibleRandomFitsTheCapacity) {
  for (const size_t n : {1u, 7u, 100u, 2000u, 20000u}) RoundTrip(RandomBytes(n, 6 + static_cast<uint32_t>(n)));
}

TEST_P(PPMLevelRoundTrip, MultiMegabyte) {
  const TBytes in = RepeatedBlock(2200000, 3000, 7);
  const TBytes s = Compress(in, GetParam());
  EXPECT_LT(s.size(), in.size() / 3);
  EXPECT_EQ(Decompress(s, static_cast<int32_t>(in.size())), in);
}

INSTANTIATE_TEST_SUITE_P(Levels, PPMLevelRoundTrip, ::testing::Range(1, 10));

// Nothing carries over from one call to the next.
TEST(PPMCoder, EachCallStartsAfresh) {
  const TBytes a = TextLike(30000, 8), b = RandomBytes(5000, 9);
  const TBytes first = Compress(a, 4);
  Compress(b, 4);
  Decompress(Compress(b, 7), 5000);
  EXPECT_EQ(Compress(a, 4), first);
}

// A small model that fills up restarts; encoder and decoder restart at the
// same points. Level 1 (order 2, 2 MiB) with 64 symbols in random order fills
// the model within 300,000 bytes.
TEST(PPMCoder, RoundTripThroughModelRestarts) {
  std::mt19937 rng(10);
  TBytes in(300000);
  for (auto& b : in) b = static_cast<uint8_t>(0x20 + rng() % 64);
  TBytes coded(Capacity(in.size()));
  TKDRPPMModel model;
  ASSERT_GT(model.EncodeBuffer(in.data(), static_cast<int32_t>(in.size()), coded.data(),
                               static_cast<int32_t>(coded.size()), 2, 2),
            0);
  ASSERT_GE(model.GetRestartCount(), 1);
  EXPECT_EQ(Decompress(Compress(in, 1), static_cast<int32_t>(in.size())), in);
}

// --- Failures ----------------------------------------------------------------

TEST(PPMCoder, DecompressionNeedsTheExpectedSize) {
  const TBytes s = Compress(TextLike(100, 11), 1);
  EXPECT_EQ(DecompressFailure(s, 0), "PPM DecpmpressBuf: OutSize must be set");
  EXPECT_EQ(DecompressFailure(s, -5), "PPM DecpmpressBuf: OutSize must be set");
  // It is checked before anything is decoded.
  void* buf = nullptr;
  int32_t size = 0;
  try {
    PPMDecompressBuf(nullptr, 0, buf, size);
    FAIL() << "no failure";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "PPM DecpmpressBuf: OutSize must be set");
  }
}

TEST(PPMCoder, HeaderOtherThanVariantGFails) {
  const TBytes in = TextLike(500, 12);
  const TBytes s = Compress(in, 1);
  const TBytes coded(s.begin() + 4, s.end());
  for (const uint32_t header : {0x5011u, 0x16011u, 0x7011u, 0x0u, 0xFFFFFFFFu, 0x80006011u})
    EXPECT_EQ(DecompressFailure(WithHeader(header, coded), 500), "PPM Decompression error") << std::hex << header;
  // Too short to hold a header.
  EXPECT_EQ(DecompressFailure({0x11, 0x60, 0x00}, 500), "PPM Decompression error");
}

// The decoder never writes past the expected size: a stream that would
// decode to more fails the call.
TEST(PPMCoder, StreamLongerThanTheExpectedSizeFails) {
  const TBytes in = TextLike(3000, 13);
  const TBytes s = Compress(in, 3);
  EXPECT_EQ(DecompressFailure(s, 2999), "PPM Decompression error");
  EXPECT_EQ(DecompressFailure(s, 1), "PPM Decompression error");
  EXPECT_EQ(DecompressFailure(s, 3000), "");
}

TEST(PPMCoder, BadInputToCompressionFails) {
  void* buf = reinterpret_cast<void*>(1);
  int32_t size = 99;
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_THROW(PPMCompressBuf(data, -1, buf, size, 1), plat::Exception);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(size, 0);
  try {
    PPMCompressBuf(nullptr, 10, buf, size, 1);
    FAIL() << "no failure";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "PPM Compression error");
  }
}

// Damaged and truncated streams: the decoder fails the call or yields at
// most the expected number of bytes; it never crashes, hangs or writes out of
// bounds (the sanitizers watch the last).
TEST(PPMCoder, DamagedStreamsNeverBreakTheDecoder) {
  std::mt19937 rng(14);
  const TBytes text = TextLike(200000, 15);
  int failures = 0;
  for (int iteration = 0; iteration < 240; ++iteration) {
    const int level = 1 + static_cast<int>(rng() % 3);
    const size_t n = 1 + rng() % 6000;
    const size_t start = rng() % (text.size() - n);
    TBytes in(text.begin() + start, text.begin() + start + n);
    if (iteration % 8 == 0) in = RandomBytes(n, iteration);
    TBytes s = Compress(in, level);
    switch (iteration % 5) {
      case 0:  // truncated
        s.resize(rng() % s.size());
        break;
      case 1:  // a few flipped bits after the header
        for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) s[4 + rng() % (s.size() - 4)] ^= 1 << (rng() % 8);
        break;
      case 2:  // the tail replaced by noise
        for (size_t j = 4 + rng() % (s.size() - 4); j < s.size(); ++j) s[j] = static_cast<uint8_t>(rng());
        break;
      case 3:  // one byte anywhere, the header included
        s[rng() % s.size()] = static_cast<uint8_t>(rng());
        break;
      default:  // a valid header over noise
        for (size_t j = 4; j < s.size(); ++j) s[j] = static_cast<uint8_t>(rng());
        break;
    }
    const int32_t expected = static_cast<int32_t>(n) + static_cast<int32_t>(rng() % 3) - 1;
    const std::string failure = DecompressFailure(s, expected);
    if (!failure.empty()) {
      ++failures;
      EXPECT_TRUE(failure == "PPM Decompression error" || (expected <= 0 && failure.find("OutSize") != std::string::npos))
          << failure;
    }
  }
  EXPECT_GT(failures, 0);
}

// Every call runs under the PPM lock; calls of several threads give the
// streams and bytes that they give alone.
TEST(PPMCoder, CallsFromSeveralThreads) {
  std::vector<TBytes> inputs, streams;
  for (uint32_t t = 0; t < 4; ++t) {
    inputs.push_back(t % 2 ? TextLike(20000, 20 + t) : RandomBytes(3000, 20 + t));
    streams.push_back(Compress(inputs.back(), 1 + static_cast<int>(t)));
  }
  std::vector<int> good(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        try {
          const TBytes s = Compress(inputs[t], 1 + t);
          if (s == streams[t] && Decompress(s, static_cast<int32_t>(inputs[t].size())) == inputs[t]) ++good[t];
        } catch (const plat::Exception&) {
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good, std::vector<int>(4, 5));
}

}  // namespace
}  // namespace kdr
