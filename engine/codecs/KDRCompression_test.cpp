// Tests of the buffer codec, the algorithm names and the engine CRC-32.
#include "engine/codecs/KDRCompression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/codecs/KDRBZip2.h"
#include "engine/codecs/KDRZlib.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {
namespace {

using testutil::RandomBytes;
using testutil::TextLike;

using Bytes = std::vector<uint8_t>;

// Output of the codec, released to the engine memory manager as the codec's callers do.
struct TOutput {
  void* Buf = nullptr;
  int32_t Size = 0;
  ~TOutput() {
    if (Buf) KDRMemoryManager->FreeMem(Buf);
  }
  Bytes ToBytes() const {
    const uint8_t* p = static_cast<const uint8_t*>(Buf);
    return Bytes(p, p + Size);
  }
};

Bytes Compress(uint8_t alg, uint8_t mode, const Bytes& in) {
  TOutput out;
  EXPECT_TRUE(CompressBuffer(alg, mode, in.data(), static_cast<int32_t>(in.size()), out.Buf, out.Size))
      << "alg " << int(alg) << " mode " << int(mode) << " size " << in.size();
  return out.ToBytes();
}

TEST(KDRCrc32, WorkedValues) {
  const char* abc = "abc";
  EXPECT_EQ(UpdateCrc32(0, abc, 3), 0xCA6598D0u);
  EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, abc, 1), abc + 1, 2), 0xCA6598D0u);
  EXPECT_EQ(UpdateCrc32(0, abc, 0), 0u);
  EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0x2DFD2D88u);
  // Not the standard CRC-32 (which complements before and after).
  EXPECT_NE(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  // Any length and any split gives the register of the byte-by-byte rule.
  std::mt19937 rng(1);
  const Bytes data = RandomBytes(1000, 2);
  for (int round = 0; round < 200; ++round) {
    const uint32_t len = rng() % 1000, split = len ? rng() % len : 0;
    const uint32_t start = rng();
    uint32_t expected = start;
    for (uint32_t i = 0; i < len; ++i) expected = (expected >> 8) ^ Crc32Table[(expected ^ data[i]) & 0xFF];
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(start, data.data(), split), data.data() + split, len - split), expected);
  }
  EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
}

// Every length around the 64 bytes where the carry-less path starts and the
// 16-byte lanes it takes, from any alignment and start, gives the tables'
// register.
TEST(KDRCrc32, EveryLengthAndAlignmentGivesTheTablesRegister) {
  const Bytes data = RandomBytes(4200, 3);
  for (uint32_t offset = 0; offset < 4; ++offset)
    for (uint32_t len = 0; len <= 300; ++len)
      for (uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u})
        ASSERT_EQ(UpdateCrc32(start, data.data() + offset, len), UpdateCrc32WithTables(start, data.data() + offset, len))
            << "length " << len << ", offset " << offset;
  // A page's data.
  EXPECT_EQ(UpdateCrc32(0, data.data(), 4056), UpdateCrc32WithTables(0, data.data(), 4056));
}

// Each carry-less way the processor has, over every lane count from its
// shortest to past a page, from any start register and alignment, gives the
// tables' register; the wide way's folds of 256 and 64 bytes and its last
// 16-byte lanes all take part.
TEST(KDRCrc32, EachCarrylessWayGivesTheTablesRegister) {
  const Bytes data = RandomBytes(4400, 4);
  struct Way {
    bool Available;
    uint32_t (*Update)(uint32_t, const void*, uint32_t);
    uint32_t Shortest;
  } ways[] = {{crc32::HasFolding(), crc32::UpdateFolded, 64}, {crc32::HasWideFolding(), crc32::UpdateWide, 256}};
  for (const Way& way : ways) {
    if (!way.Available) continue;
    for (uint32_t offset : {0u, 1u, 7u})
      for (uint32_t len = way.Shortest; len <= 4352; len += 16)
        for (uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u})
          ASSERT_EQ(way.Update(start, data.data() + offset, len), UpdateCrc32WithTables(start, data.data() + offset, len))
              << "length " << len << ", offset " << offset << ", shortest " << way.Shortest;
  }
}

TEST(KDRCompressionNames, NamesAndLookup) {
  EXPECT_STREQ(CompressionAlgorithmNames[acaNone], "NONE");
  EXPECT_STREQ(CompressionAlgorithmNames[acaZLIB], "ZLIB");
  EXPECT_STREQ(CompressionAlgorithmNames[acaBZIP], "BZIP");
  EXPECT_STREQ(CompressionAlgorithmNames[acaPPM], "PPM");
  struct Case {
    const char* name;
    TKDRCompressionAlgorithm id;
  } cases[] = {{"bzip", acaBZIP}, {"ZLIB", acaZLIB}, {"Ppm", acaPPM}, {"none", acaNone},
               {"BZIP2", acaNone}, {" zlib", acaNone}, {"", acaNone}, {"gzip", acaNone}};
  for (const auto& c : cases) EXPECT_EQ(CompressionAlgorithmFromName(c.name), c.id) << c.name;
}

TEST(KDRCompressBuffer, RefusesWithoutAllocating) {
  const Bytes data = TextLike(100, 1);
  struct Case {
    uint8_t alg, mode;
    int32_t size;
  } cases[] = {{acaNone, 5, 100}, {acaZLIB, 5, 0}, {acaBZIP, 5, 0}, {4, 5, 100}, {255, 5, 100},
               {acaBZIP, 0, 100},   // bzip2 refuses a block size of 0
               {acaBZIP, 10, 100},  // and one above 9
               {acaZLIB, 10, 100}}; // zlib refuses a level above 9
  for (const auto& c : cases) {
    TOutput out;
    out.Size = 77;
    EXPECT_FALSE(CompressBuffer(c.alg, c.mode, data.data(), c.size, out.Buf, out.Size))
        << int(c.alg) << "/" << int(c.mode) << "/" << c.size;
    EXPECT_EQ(out.Buf, nullptr);
    EXPECT_EQ(out.Size, 0);
  }
}

TEST(KDRDecompressBuffer, RefusesNoneAndEmptyKeepingOutSize) {
  const Bytes data = TextLike(100, 2);
  for (uint8_t alg : {uint8_t(acaNone), uint8_t(acaZLIB)}) {
    TOutput out;
    out.Size = 123;
    const int32_t size = alg == acaNone ? 100 : 0;
    EXPECT_FALSE(DecompressBuffer(alg, data.data(), size, out.Buf, out.Size));
    EXPECT_EQ(out.Buf, nullptr);
    EXPECT_EQ(out.Size, 123);
  }
  TOutput out;
  out.Size = 100;
  EXPECT_FALSE(DecompressBuffer(4, data.data(), 100, out.Buf, out.Size));
  EXPECT_EQ(out.Buf, nullptr);
}

// Round trips over every algorithm at low, middle and high modes, with the
// expected size given (as the engine always does) and unknown (0).
TEST(KDRCompressBuffer, RoundTripsByAlgorithmAndMode) {
  const std::vector<Bytes> inputs = {Bytes{0x41}, Bytes(1, 0), TextLike(5000, 3), RandomBytes(70000, 4),
                                     Bytes(300000, 0xAB)};
  struct Case {
    uint8_t alg, mode;
  } cases[] = {{acaZLIB, 0}, {acaZLIB, 1}, {acaZLIB, 6}, {acaZLIB, 9}, {acaBZIP, 1}, {acaBZIP, 7},
               {acaBZIP, 9}, {acaPPM, 1}, {acaPPM, 9}};
  for (const auto& c : cases) {
    for (const Bytes& in : inputs) {
      const Bytes packed = Compress(c.alg, c.mode, in);
      ASSERT_FALSE(packed.empty());
      for (int32_t expected : {static_cast<int32_t>(in.size()), 0}) {
        TOutput out;
        out.Size = expected;
        const bool ok =
            DecompressBuffer(c.alg, packed.data(), static_cast<int32_t>(packed.size()), out.Buf, out.Size);
        if (c.alg == acaPPM && expected == 0) {
          // The PPM coder needs the expected size.
          EXPECT_FALSE(ok);
          EXPECT_EQ(out.Buf, nullptr);
          continue;
        }
        ASSERT_TRUE(ok) << int(c.alg) << "/" << int(c.mode) << " size " << in.size() << " expected " << expected;
        EXPECT_EQ(out.ToBytes(), in);
      }
    }
  }
}

// The codecs' working memory and output come from the engine memory
// manager: under a limit too small for them, compressing and restoring fail
// with the manager's 30004, hold nothing afterwards, and work again once
// the limit is gone. Each row: algorithm, mode, a budget too small.
TEST(KDRCompressBuffer, MemoryLimitBoundsTheCodecs) {
  const Bytes input = TextLike(300000, 5);
  struct Case {
    uint8_t Algorithm, Mode;
    int64_t Budget;
  } cases[] = {{acaZLIB, 9, 100000}, {acaZLIB, 1, 1000}, {acaBZIP, 9, 2 << 20}, {acaBZIP, 1, 200000},
               {acaPPM, 5, 1 << 20}};
  for (const Case& c : cases) {
    TOutput packed;
    ASSERT_TRUE(CompressBuffer(c.Algorithm, c.Mode, input.data(), int32_t(input.size()), packed.Buf, packed.Size));
    const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
    KDRMemoryManager->SetMaxMemorySize(before + c.Budget);
    TOutput again, restored;
    restored.Size = int32_t(input.size());
    int32_t packCode = 0, restoreCode = 0;
    try {
      CompressBuffer(c.Algorithm, c.Mode, input.data(), int32_t(input.size()), again.Buf, again.Size);
    } catch (const EKDRException& e) {
      packCode = e.NativeError;
    }
    try {
      DecompressBuffer(c.Algorithm, packed.Buf, packed.Size, restored.Buf, restored.Size);
    } catch (const EKDRException& e) {
      restoreCode = e.NativeError;
    }
    KDRMemoryManager->SetMaxMemorySize(0);
    EXPECT_EQ(packCode, 30004) << int(c.Algorithm) << " " << int(c.Mode);
    EXPECT_EQ(again.Buf, nullptr);
    if (c.Algorithm != acaZLIB || c.Mode != 1) {
      EXPECT_EQ(restoreCode, 30004) << int(c.Algorithm) << " " << int(c.Mode);
      EXPECT_EQ(restored.Buf, nullptr);
    }
    EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before + (restored.Buf ? KDRMemoryManager->GetMemoryBufferSize(restored.Buf) : 0));
    restored.Size = int32_t(input.size());
    if (restored.Buf) KDRMemoryManager->FreeAndNillMem(restored.Buf);
    ASSERT_TRUE(DecompressBuffer(c.Algorithm, packed.Buf, packed.Size, restored.Buf, restored.Size));
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(restored.Buf), static_cast<uint8_t*>(restored.Buf) + restored.Size), input);
    EXPECT_GE(KDRMemoryManager->GetMemoryBufferSize(packed.Buf), packed.Size);
  }
}

TEST(KDRCompressBuffer, PPMModeIsTheLevel) {
  const Bytes in = TextLike(3000, 12);
  // Levels below 1 count as 1, above 9 as 9: the header word tells them apart.
  struct Case {
    uint8_t mode;
    uint32_t header;
  } cases[] = {{0, 0x6011}, {1, 0x6011}, {5, 0x6156}, {9, 0x663F}, {12, 0x663F}};
  for (const auto& c : cases) {
    const Bytes packed = Compress(acaPPM, c.mode, in);
    ASSERT_GE(packed.size(), 8u);
    const uint32_t word = packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t(packed[3]) << 24;
    EXPECT_EQ(word, c.header) << int(c.mode);
  }
}

void ExpectRoundTrip(uint8_t alg, uint8_t mode, const Bytes& in) {
  const Bytes packed = Compress(alg, mode, in);
  EXPECT_LT(packed.size(), in.size());
  TOutput out;
  out.Size = static_cast<int32_t>(in.size());
  ASSERT_TRUE(DecompressBuffer(alg, packed.data(), static_cast<int32_t>(packed.size()), out.Buf, out.Size));
  EXPECT_TRUE(out.ToBytes() == in);
}

TEST(KDRCompressBuffer, MultiMegabyteInputs) {
  Bytes big = TextLike(3 << 20, 5);
  const Bytes noise = RandomBytes(1 << 20, 6);
  big.insert(big.end(), noise.begin(), noise.end());
  ExpectRoundTrip(acaZLIB, 9, big);
  ExpectRoundTrip(acaBZIP, 9, big);
}

// PPM is slow on noise: mostly text here.
TEST(KDRCompressBuffer, MultiMegabyteInputPPM) {
  Bytes in = TextLike(2200000, 13);
  const Bytes noise = RandomBytes(50000, 6);
  in.insert(in.end(), noise.begin(), noise.end());
  ExpectRoundTrip(acaPPM, 1, in);
}

TEST(KDRCompressBuffer, ExpectedSizeTooSmallStillRestoresAll) {
  const Bytes in = TextLike(200000, 7);
  for (uint8_t alg : {uint8_t(acaZLIB), uint8_t(acaBZIP)}) {
    const Bytes packed = Compress(alg, 5, in);
    TOutput out;
    out.Size = 10;
    ASSERT_TRUE(DecompressBuffer(alg, packed.data(), static_cast<int32_t>(packed.size()), out.Buf, out.Size));
    EXPECT_EQ(out.ToBytes(), in);
  }
}

// With a limit, output up to the limit restores as without one; a stream
// that restores to more fails like damaged data, however far past the limit
// it would go, and leaves nothing behind.
TEST(KDRDecompressBuffer, LimitRefusesOutputPastIt) {
  const Bytes text = TextLike(50000, 9);
  const Bytes zeros(8 << 20, 0);
  for (uint8_t alg : {uint8_t(acaZLIB), uint8_t(acaBZIP)}) {
    const Bytes packedText = Compress(alg, 5, text);
    const Bytes packedZeros = Compress(alg, 9, zeros);
    const int32_t n = static_cast<int32_t>(text.size());
    struct Case {
      const Bytes* Packed;
      int32_t Expected, Limit;
      bool Restores;
    } cases[] = {
        {&packedText, n, n, true},          {&packedText, 0, n, true},   {&packedText, 100, n, true},
        {&packedText, n - 1, n - 1, false}, {&packedText, 0, 1, false},  {&packedZeros, 1000, 1000, false},
        {&packedZeros, 0, 1000, false},     {&packedZeros, (8 << 20) + 1, 8 << 20, true},
    };
    for (const Case& c : cases) {
      TOutput out;
      out.Size = c.Expected;
      const bool ok = DecompressBuffer(alg, c.Packed->data(), static_cast<int32_t>(c.Packed->size()), out.Buf,
                                       out.Size, c.Limit);
      ASSERT_EQ(ok, c.Restores) << "alg " << int(alg) << " expected " << c.Expected << " limit " << c.Limit;
      if (ok) {
        EXPECT_EQ(out.ToBytes(), c.Packed == &packedText ? text : zeros);
      } else {
        EXPECT_EQ(out.Buf, nullptr);
        EXPECT_EQ(out.Size, 0);
      }
    }
  }
}

// The rooms of a bounded decompression: a stated size is trusted up to
// 16 MiB for the first room, later rooms double, and none passes limit + 1.
TEST(KDRCodecSizes, BoundedRooms) {
  struct Case {
    int64_t Previous;
    int32_t Expected;
    int64_t Estimate;
    int32_t Limit;
    int64_t Room;
  } cases[] = {
      {0, 1000, 256, 1000, 1000},
      {0, 0, 256, 1000, 256},
      {0, 0, 65536, 1000, 1001},
      {0, 2000000000, 256, 2000000000, KDRBoundedFirstCapacity},
      {1000, 1000, 256, 1000, 1001},
      {1001, 1000, 256, 1000, 1001},
      {KDRBoundedFirstCapacity, 2000000000, 256, 2000000000, 2 * KDRBoundedFirstCapacity},
      {300, 0, 256, 100000, 600},
      {100, 0, 256, 100000, 356},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KDRDecompressionCapacity(c.Previous, c.Expected, c.Estimate, c.Limit), c.Room)
        << c.Previous << " " << c.Expected << " " << c.Estimate << " " << c.Limit;
}

TEST(KDRCompressBuffer, ZlibOutputIsPlainZlibStream) {
  const Bytes in = TextLike(40000, 8);
  const Bytes packed = Compress(acaZLIB, 9, in);
  Bytes restored(in.size() + 16);
  uLongf len = restored.size();
  ASSERT_EQ(uncompress(restored.data(), &len, packed.data(), packed.size()), Z_OK);
  restored.resize(len);
  EXPECT_EQ(restored, in);
  // Level 0 stores: the output is larger than the input.
  EXPECT_GT(Compress(acaZLIB, 0, in).size(), in.size());
}

TEST(KDRCompressBuffer, BZip2OutputDecodesWithCommandLineTool) {
  const Bytes in = TextLike(250000, 9);
  const Bytes packed = Compress(acaBZIP, 7, in);
  ASSERT_GE(packed.size(), 4u);
  EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "BZh7");

  const testutil::TempDir dir("kdrbz2");
  ASSERT_FALSE(dir.Path().empty());
  const std::string file = dir / "block.bz2";
  const std::string plain = dir / "block";
  {
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  }
  const std::string cmd = "/usr/bin/bzip2 -d -q " + file;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(plain, std::ios::binary);
  const Bytes decoded((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(decoded, in);
}

TEST(KDRCodecSizes, StartCapacitiesAndSteps) {
  EXPECT_EQ(ZlibCompressCapacity(1000), 1280);
  EXPECT_EQ(ZlibCompressCapacity(0), 256);
  EXPECT_EQ(ZlibDecompressIncrement(1000), 1024);
  EXPECT_EQ(ZlibCompressCapacity(2147483000), -1);
  EXPECT_EQ(BZCompressCapacity(1000), 1610);
  // Rounding half to even: 50.5 -> 50, 151.5 -> 152, 252.5 -> 252.
  EXPECT_EQ(BZCompressCapacity(50), 650);
  EXPECT_EQ(BZCompressCapacity(150), 752);
  EXPECT_EQ(BZCompressCapacity(250), 852);
  EXPECT_EQ(BZDecompressIncrement(1000), 65536);
  EXPECT_EQ(BZDecompressIncrement(6554), 131072);
  EXPECT_EQ(BZDecompressIncrement(214741811), (214741811LL * 10 + 0xFFFF) & ~0xFFFFLL);
  EXPECT_EQ(BZDecompressIncrement(214741812), -1);
}

TEST(KDRDecompressBuffer, DamagedZlibFailsAndRecordsReason) {
  Bytes packed = Compress(acaZLIB, 6, TextLike(10000, 10));
  packed[0] ^= 0xFF;  // the stream header
  TOutput out;
  out.Size = 10000;
  EXPECT_FALSE(DecompressBuffer(acaZLIB, packed.data(), static_cast<int32_t>(packed.size()), out.Buf, out.Size));
  EXPECT_EQ(out.Buf, nullptr);
  EXPECT_EQ(out.Size, 0);
  EXPECT_FALSE(GetLastCompressionError().empty());
}

// A zlib header asking for a preset dictionary: the engine has none, so this is
// damaged data and must fail rather than loop on "need more room".
TEST(KDRDecompressBuffer, ZlibDictionaryRequestFails) {
  const Bytes packed = {0x78, 0xBB, 0x01, 0x02, 0x03, 0x04, 0x4B, 0x4C, 0x4A, 0x06, 0x00};
  TOutput out;
  EXPECT_FALSE(DecompressBuffer(acaZLIB, packed.data(), static_cast<int32_t>(packed.size()), out.Buf, out.Size));
  EXPECT_EQ(out.Buf, nullptr);
}

// Random damage: flipped bytes, truncation, garbage and trailing bytes. The
// codec must answer false or true with a buffer of exactly OutSize bytes (the
// sanitizers catch an overrun), and must not hang.
TEST(KDRDecompressBuffer, SurvivesRandomCorruption) {
  const Bytes in = TextLike(12000, 11);
  std::mt19937 rng(12345);
  for (uint8_t alg : {uint8_t(acaZLIB), uint8_t(acaBZIP), uint8_t(acaPPM)}) {
    const Bytes packed = Compress(alg, alg == acaZLIB ? 6 : 1, in);
    for (int round = 0; round < 400; ++round) {
      Bytes bad = packed;
      switch (round % 4) {
        case 0:
          bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
          break;
        case 1:
          bad.resize(1 + rng() % (bad.size() - 1));
          break;
        case 2:
          for (int k = 0; k < 8; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
          break;
        default:
          bad = RandomBytes(1 + rng() % 200, rng());
          break;
      }
      TOutput out;
      out.Size = (round & 8) ? 0 : static_cast<int32_t>(in.size());
      const bool ok = DecompressBuffer(alg, bad.data(), static_cast<int32_t>(bad.size()), out.Buf, out.Size);
      if (!ok) {
        EXPECT_EQ(out.Buf, nullptr);
        EXPECT_EQ(out.Size, 0);
      } else {
        ASSERT_NE(out.Buf, nullptr);
        ASSERT_GT(out.Size, 0);
        volatile uint8_t last = static_cast<uint8_t*>(out.Buf)[out.Size - 1];
        (void)last;
      }
    }
  }
}

}  // namespace
}  // namespace kdr
