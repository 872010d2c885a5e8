// Tests of the compressed BLOB stream and its stored block format.
#include "engine/codecs/KDRCompressedBLOB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;
using testutil::RandomBytes;
using testutil::TextLike;

using Bytes = std::vector<uint8_t>;

const std::vector<uint8_t> kAlgorithms = {acaZLIB, acaBZIP, acaPPM};

TKDRBLOBDescriptor Descriptor(uint8_t alg, uint8_t mode, int32_t blockSize, int64_t start = 0) {
  TKDRBLOBDescriptor d;
  d.BlockSize = blockSize;
  d.StartPosition = start;
  d.CompressionAlgorithm = static_cast<TKDRCompressionAlgorithm>(alg);
  d.CompressionMode = mode;
  return d;
}

Bytes StreamBytes(plat::TStream& s) {
  const int64_t keep = s.GetPosition();
  Bytes b(static_cast<size_t>(s.GetSize()));
  s.SetPosition(0);
  if (!b.empty()) {
    EXPECT_EQ(s.Read(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  }
  s.SetPosition(keep);
  return b;
}

void SetStreamBytes(TKDRMemoryStream& s, const Bytes& b) {
  s.SetSize(int64_t(0));
  if (!b.empty()) s.Write(b.data(), static_cast<int32_t>(b.size()));
  s.SetPosition(0);
}

Bytes ReadAll(TKDRCompressedBLOBStream& blob) {
  Bytes b(static_cast<size_t>(blob.GetSize()));
  blob.SetPosition(0);
  if (!b.empty()) {
    EXPECT_EQ(blob.Read(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  }
  return b;
}

void WriteAll(TKDRCompressedBLOBStream& blob, const Bytes& b, size_t chunk) {
  for (size_t at = 0; at < b.size(); at += chunk) {
    const int32_t n = static_cast<int32_t>(std::min(chunk, b.size() - at));
    ASSERT_EQ(blob.Write(b.data() + at, n), n);
  }
}

// The headers of a stored form, walked as a reader does.
struct TParsedBlock {
  int64_t Position;
  TKDRCompressedStreamBlockHeader Header;
};
std::vector<TParsedBlock> ParseStoredForm(const Bytes& stored, int64_t start, int64_t numBlocks) {
  std::vector<TParsedBlock> out;
  int64_t p = start;
  for (int64_t i = 0; i < numBlocks; ++i) {
    EXPECT_LE(p + 20, static_cast<int64_t>(stored.size()));
    const auto h = ReadCompressedStreamBlockHeader(stored.data() + p);
    out.push_back({p, h});
    p += h.OffsetToNextHeader;
  }
  return out;
}

TEST(KDRBLOBFormat, BlockHeaderStoredForm) {
  TKDRCompressedStreamBlockHeader h;
  h.CompressedSize = 0x01020304;
  h.UncompressedSize = 0x05060708;
  h.Crc32 = 0xCA6598D0u;
  h.OffsetToNextHeader = 0x0102030405060708LL;
  uint8_t raw[20];
  WriteCompressedStreamBlockHeader(h, raw);
  const uint8_t expected[20] = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0xD0, 0x98,
                                0x65, 0xCA, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(raw, expected, 20), 0);
  const auto back = ReadCompressedStreamBlockHeader(raw);
  EXPECT_EQ(back.CompressedSize, h.CompressedSize);
  EXPECT_EQ(back.UncompressedSize, h.UncompressedSize);
  EXPECT_EQ(back.Crc32, h.Crc32);
  EXPECT_EQ(back.OffsetToNextHeader, h.OffsetToNextHeader);
}

TEST(KDRBLOBFormat, DefaultBlockSizeByMode) {
  const int32_t expected[10] = {102400, 0x80000, 0x80000, 0x80000, 0x100000, 0x100000, 0x100000,
                                0x180000, 0x180000, 0x180000};
  for (uint8_t mode = 0; mode <= 9; ++mode) EXPECT_EQ(GetDefaultBLOBBlockSize(mode), expected[mode]) << int(mode);
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaBZIP, 8, 0), true, false);
  EXPECT_EQ(blob.GetBLOBDescriptor().BlockSize, 1572864);
  EXPECT_EQ(blob.GetBlockSize(), 1572864);
}

// 250,000 bytes into blocks of 102,400: three blocks, headers chained by
// OffsetToNextHeader, each CRC the engine CRC-32 of its bytes.
TEST(KDRBLOBStream, OneWriteGivesThreeBlocks) {
  const Bytes data = TextLike(250000, 1);
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaBZIP, 7, 102400), true, false);
  ASSERT_EQ(blob.Write(data.data(), 250000), 250000);
  EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 3);
  EXPECT_EQ(blob.GetBLOBDescriptor().UncompressedSize, 250000);
  EXPECT_EQ(blob.GetSize(), 250000);

  const Bytes stored = StreamBytes(holding);
  const auto blocks = ParseStoredForm(stored, 0, 3);
  const int32_t sizes[3] = {102400, 102400, 45200};
  int64_t expectedPos = 0, sumCompressed = 0;
  for (int i = 0; i < 3; ++i) {
    const auto& h = blocks[i].Header;
    EXPECT_EQ(blocks[i].Position, expectedPos);
    EXPECT_EQ(h.UncompressedSize, sizes[i]);
    EXPECT_EQ(h.OffsetToNextHeader, 20 + h.CompressedSize);
    EXPECT_EQ(h.Crc32, UpdateCrc32(0, data.data() + i * 102400, static_cast<uint32_t>(sizes[i])));
    // The block's data is a complete bzip2 stream of its bytes.
    void* out = nullptr;
    int32_t outSize = sizes[i];
    ASSERT_TRUE(DecompressBuffer(acaBZIP, stored.data() + blocks[i].Position + 20, h.CompressedSize, out, outSize));
    EXPECT_EQ(std::memcmp(out, data.data() + i * 102400, static_cast<size_t>(sizes[i])), 0);
    KDRMemoryManager->FreeMem(out);
    expectedPos += 20 + h.CompressedSize;
    sumCompressed += h.CompressedSize;
  }
  EXPECT_EQ(static_cast<int64_t>(stored.size()), expectedPos);
  EXPECT_EQ(blob.GetCompressedSize(), expectedPos);
  EXPECT_DOUBLE_EQ(blob.GetCompressionRate(), (1.0 - double(sumCompressed) / 250000.0) * 100.0);
  EXPECT_EQ(ReadAll(blob), data);
}

TEST(KDRBLOBStream, SmallWritesGiveSameStoredForm) {
  const Bytes data = TextLike(250000, 1);
  for (uint8_t alg : {uint8_t(acaBZIP)}) {
    TKDRMemoryStream whole, pieces;
    {
      TKDRCompressedBLOBStream blob(whole, Descriptor(alg, 7, 102400), true, false);
      WriteAll(blob, data, data.size());
    }
    TKDRCompressedBLOBStream blob(pieces, Descriptor(alg, 7, 102400), true, false);
    WriteAll(blob, data, 1000);
    EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 3);
    EXPECT_EQ(StreamBytes(pieces), StreamBytes(whole)) << int(alg);
    EXPECT_EQ(ReadAll(blob), data);
  }
}

TEST(KDRBLOBStream, ReadAcrossBlockBoundaryAndReopen) {
  const Bytes data = TextLike(250000, 2);
  TKDRMemoryStream holding;
  TKDRBLOBDescriptor d;
  {
    TKDRCompressedBLOBStream blob(holding, Descriptor(acaZLIB, 6, 102400), true, false);
    WriteAll(blob, data, data.size());
    d = blob.GetBLOBDescriptor();
  }
  TKDRCompressedBLOBStream blob(holding, d, false, false);
  EXPECT_EQ(blob.GetSize(), 250000);
  uint8_t buf[10];
  blob.SetPosition(102395);
  EXPECT_EQ(blob.Read(buf, 10), 10);
  EXPECT_EQ(std::memcmp(buf, data.data() + 102395, 10), 0);
  EXPECT_EQ(blob.GetPosition(), 102405);
  // Reads stop at the end; at or beyond it they return 0.
  blob.SetPosition(249995);
  EXPECT_EQ(blob.Read(buf, 10), 5);
  EXPECT_EQ(blob.Read(buf, 10), 0);
  blob.SetPosition(300000);
  EXPECT_EQ(blob.Read(buf, 10), 0);
  EXPECT_EQ(blob.Read(buf, 0), 0);
}

TEST(KDRBLOBStream, WriteInsideDataChangesNothing) {
  const Bytes data = TextLike(5000, 3);
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaBZIP, 9, 2048), true, false);
  WriteAll(blob, data, data.size());
  const Bytes before = StreamBytes(holding);
  blob.SetPosition(100);
  EXPECT_EQ(blob.Write(data.data(), 10), 0);
  EXPECT_EQ(blob.GetPosition(), 100);
  EXPECT_EQ(blob.GetSize(), 5000);
  EXPECT_EQ(StreamBytes(holding), before);
  EXPECT_EQ(ReadAll(blob), data);
}

TEST(KDRBLOBStream, SeekRules) {
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaZLIB, 1, 100), true, false);
  const Bytes data = TextLike(250, 4);
  WriteAll(blob, data, data.size());
  EXPECT_EQ(blob.Seek(int64_t(-10), plat::TSeekOrigin::soEnd), 240);
  EXPECT_EQ(blob.Seek(int64_t(5), plat::TSeekOrigin::soCurrent), 245);
  EXPECT_EQ(blob.Seek(int64_t(-1000), plat::TSeekOrigin::soCurrent), 0);
  EXPECT_EQ(blob.Seek(int64_t(1000), plat::TSeekOrigin::soBeginning), 1000);
  EXPECT_EQ(blob.Seek(int32_t(7), uint16_t(3)), 1000);  // unknown origin keeps the position
  EXPECT_EQ(blob.GetSize(), 250);                        // seeking beyond does not extend
}

// Writing beyond the end first extends the data with zero bytes.
TEST(KDRBLOBStream, WriteBeyondEndFillsWithZeros) {
  for (uint8_t alg : kAlgorithms) {
    TKDRMemoryStream holding;
    TKDRCompressedBLOBStream blob(holding, Descriptor(alg, 5, 1000), true, false);
    const Bytes head = TextLike(1500, 5);
    WriteAll(blob, head, head.size());
    blob.SetPosition(4321);
    const uint8_t tail[3] = {1, 2, 3};
    ASSERT_EQ(blob.Write(tail, 3), 3);
    Bytes expected = head;
    expected.resize(4321, 0);
    expected.insert(expected.end(), tail, tail + 3);
    EXPECT_EQ(blob.GetSize(), 4324);
    EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 5);
    EXPECT_EQ(ReadAll(blob), expected);
  }
}

TEST(KDRBLOBStream, SetSizeCutsAndExtends) {
  const Bytes data = TextLike(250000, 6);
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaBZIP, 7, 102400), true, false);
  WriteAll(blob, data, data.size());
  auto blocks = ParseStoredForm(StreamBytes(holding), 0, 3);

  // A cut at a block boundary keeps two whole blocks; the bytes of the third
  // are dropped from the holding stream.
  blob.SetSize(int64_t(204800));
  EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 2);
  EXPECT_EQ(blob.GetSize(), 204800);
  EXPECT_EQ(holding.GetSize(), blocks[2].Position);
  EXPECT_EQ(ReadAll(blob), Bytes(data.begin(), data.begin() + 204800));

  // A cut inside block 1 recompresses its first 47,600 bytes and ends the
  // holding stream after it.
  blob.SetPosition(200000);
  blob.SetSize(int64_t(150000));
  EXPECT_EQ(blob.GetPosition(), 150000);
  EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 2);
  blocks = ParseStoredForm(StreamBytes(holding), 0, 2);
  EXPECT_EQ(blocks[1].Header.UncompressedSize, 47600);
  EXPECT_EQ(blocks[1].Header.Crc32, UpdateCrc32(0, data.data() + 102400, 47600));
  EXPECT_EQ(holding.GetSize(), blocks[1].Position + 20 + blocks[1].Header.CompressedSize);
  EXPECT_EQ(ReadAll(blob), Bytes(data.begin(), data.begin() + 150000));

  // Extending appends zero bytes.
  blob.SetSize(int64_t(210000));
  Bytes expected(data.begin(), data.begin() + 150000);
  expected.resize(210000, 0);
  EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 3);
  EXPECT_EQ(ReadAll(blob), expected);

  blob.SetSize(int64_t(0));
  EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 0);
  EXPECT_EQ(holding.GetSize(), 0);
  EXPECT_EQ(blob.GetCompressionRate(), 0);
}

TEST(KDRBLOBStream, EmptyBLOBHasNoBytes) {
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaZLIB, 6, 1000), true, false);
  EXPECT_EQ(blob.GetSize(), 0);
  EXPECT_EQ(holding.GetSize(), 0);
  EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 0);
  TKDRCompressedBLOBStream reopened(holding, blob.GetBLOBDescriptor(), false, false);
  EXPECT_EQ(reopened.GetSize(), 0);
}

// Random operations checked against a plain byte vector; after each step the
// stored form reopens to the same data and the holding stream holds nothing
// beyond its last block.
TEST(KDRBLOBStream, RandomOperationsMatchModel) {
  for (uint8_t alg : kAlgorithms) {
    std::mt19937 rng(77 + alg);
    TKDRMemoryStream holding;
    const Bytes prefix(13, 0x5A);
    holding.Write(prefix.data(), 13);
    auto blob = std::make_unique<TKDRCompressedBLOBStream>(holding, Descriptor(alg, 3, 700, 13), true, false);
    Bytes model;
    for (int step = 0; step < 60; ++step) {
      const int op = static_cast<int>(rng() % 5);
      if (op <= 1) {  // append, possibly after a gap
        const int64_t at = static_cast<int64_t>(model.size()) + (op == 1 ? rng() % 900 : 0);
        const Bytes chunk = rng() % 2 ? TextLike(1 + rng() % 1600, rng()) : RandomBytes(1 + rng() % 800, rng());
        blob->SetPosition(at);
        ASSERT_EQ(blob->Write(chunk.data(), static_cast<int32_t>(chunk.size())), static_cast<int32_t>(chunk.size()));
        model.resize(static_cast<size_t>(at), 0);
        model.insert(model.end(), chunk.begin(), chunk.end());
      } else if (op == 2) {  // set the size
        const int64_t n = rng() % (model.size() + 1500);
        blob->SetSize(n);
        model.resize(static_cast<size_t>(n), 0);
      } else if (op == 3 && !model.empty()) {  // read somewhere
        const int64_t at = rng() % model.size();
        Bytes buf(1 + rng() % 2000);
        blob->SetPosition(at);
        const int32_t got = blob->Read(buf.data(), static_cast<int32_t>(buf.size()));
        ASSERT_EQ(got, std::min<int64_t>(buf.size(), model.size() - at));
        ASSERT_EQ(std::memcmp(buf.data(), model.data() + at, static_cast<size_t>(got)), 0);
      } else {  // reopen from the descriptor
        const TKDRBLOBDescriptor d = blob->GetBLOBDescriptor();
        blob.reset();
        blob = std::make_unique<TKDRCompressedBLOBStream>(holding, d, false, false);
      }
      ASSERT_EQ(blob->GetSize(), static_cast<int64_t>(model.size())) << "step " << step;
      const TKDRBLOBDescriptor d = blob->GetBLOBDescriptor();
      ASSERT_EQ(d.UncompressedSize, static_cast<int64_t>(model.size()));
      ASSERT_EQ(d.NumBlocks, (static_cast<int64_t>(model.size()) + 699) / 700);
      const Bytes stored = StreamBytes(holding);
      ASSERT_EQ(Bytes(stored.begin(), stored.begin() + 13), prefix);
      int64_t end = 13;
      for (const auto& b : ParseStoredForm(stored, 13, d.NumBlocks)) end = b.Position + b.Header.OffsetToNextHeader;
      ASSERT_EQ(static_cast<int64_t>(stored.size()), end) << "stale bytes after the stored form, step " << step;
    }
    EXPECT_EQ(ReadAll(*blob), model);
  }
}

// Builds a BLOB of Blocks blocks and returns its stored form and descriptor.
struct TStoredBLOB {
  Bytes Data;
  Bytes Stored;
  TKDRBLOBDescriptor Descriptor;
};
TStoredBLOB MakeStored(uint8_t alg, uint8_t mode, int32_t blockSize, size_t size, uint32_t seed) {
  TStoredBLOB r;
  r.Data = TextLike(size, seed);
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(alg, mode, blockSize), true, false);
  blob.Write(r.Data.data(), static_cast<int32_t>(r.Data.size()));
  r.Descriptor = blob.GetBLOBDescriptor();
  r.Stored = StreamBytes(holding);
  return r;
}

// A changed byte in the compressed data of a block fails the read of that
// block with 10087, 10088 or 10089; the blocks before it still read. A change
// that decodes to the same bytes (a match pointing at an equal copy of the
// text, say) cannot be told apart and must give the right data.
TEST(KDRBLOBDamage, FlippedDataByteFailsThatBlock) {
  const std::set<int32_t> codes = {10087, 10088, 10089};
  std::mt19937 rng(99);
  for (uint8_t alg : kAlgorithms) {
    const TStoredBLOB s = MakeStored(alg, alg == acaZLIB ? 6 : 1, 4096, 5 * 4096 - 100, 7);
    const auto blocks = ParseStoredForm(s.Stored, 0, 5);
    int detected = 0, trials = 0;
    for (int k = 0; k < 5; ++k) {
      for (int trial = 0; trial < 12; ++trial, ++trials) {
        Bytes bad = s.Stored;
        const int64_t at = blocks[k].Position + 20 + rng() % blocks[k].Header.CompressedSize;
        bad[static_cast<size_t>(at)] ^= static_cast<uint8_t>(1 + rng() % 255);
        TKDRMemoryStream holding;
        SetStreamBytes(holding, bad);
        TKDRCompressedBLOBStream blob(holding, s.Descriptor, false, false);
        Bytes buf(4096);
        for (int j = 0; j < k; ++j) {
          blob.SetPosition(int64_t(j) * 4096);
          ASSERT_EQ(blob.Read(buf.data(), 4096), 4096);
          ASSERT_EQ(std::memcmp(buf.data(), s.Data.data() + j * 4096, 4096), 0);
        }
        blob.SetPosition(int64_t(k) * 4096);
        int32_t got = 0;
        const int32_t code = NativeErrorOf([&] { got = blob.Read(buf.data(), 4096); });
        if (code == -1) {
          ASSERT_GT(got, 0);
          EXPECT_EQ(std::memcmp(buf.data(), s.Data.data() + k * 4096, static_cast<size_t>(got)), 0);
        } else {
          EXPECT_TRUE(codes.count(code)) << "alg " << int(alg) << " block " << k << " code " << code;
          ++detected;
        }
      }
    }
    EXPECT_GE(detected, trials * 9 / 10) << "alg " << int(alg);
  }
}

// Damage anywhere (headers included) gives an engine error on opening or on
// reading, or, where the damage touches nothing that is used, the right data.
TEST(KDRBLOBDamage, AnyFlippedByteIsCaughtOrHarmless) {
  const std::set<int32_t> codes = {10082, 10083, 10084, 10086, 10087, 10088, 10089};
  std::mt19937 rng(5);
  for (uint8_t alg : kAlgorithms) {
    const TStoredBLOB s = MakeStored(alg, 2, 1500, 5000, 8);
    for (size_t at = 0; at < s.Stored.size(); at += 1 + rng() % 3) {
      Bytes bad = s.Stored;
      bad[at] ^= static_cast<uint8_t>(1 << (rng() % 8));
      TKDRMemoryStream holding;
      SetStreamBytes(holding, bad);
      Bytes got;
      const int32_t code = NativeErrorOf([&] {
        TKDRCompressedBLOBStream blob(holding, s.Descriptor, false, false);
        got = ReadAll(blob);
      });
      if (code != -1)
        EXPECT_TRUE(codes.count(code)) << "byte " << at << " code " << code;
      else
        EXPECT_EQ(got, s.Data) << "byte " << at;
    }
  }
}

TEST(KDRBLOBDamage, StoredFormCutInsideThirdHeader) {
  const TStoredBLOB s = MakeStored(acaZLIB, 6, 2000, 5000, 9);
  const auto blocks = ParseStoredForm(s.Stored, 0, 3);
  Bytes cut(s.Stored.begin(), s.Stored.begin() + blocks[2].Position + 11);
  TKDRMemoryStream holding;
  SetStreamBytes(holding, cut);
  EXPECT_EQ(NativeErrorOf([&] { TKDRCompressedBLOBStream blob(holding, s.Descriptor, false, false); }), 10082);
  holding.SetPosition(0);
  TKDRCompressedBLOBStream repaired(holding, s.Descriptor, false, true);
  EXPECT_EQ(repaired.GetBLOBDescriptor().NumBlocks, 2);
  EXPECT_EQ(repaired.GetSize(), 4000);
  EXPECT_EQ(ReadAll(repaired), Bytes(s.Data.begin(), s.Data.begin() + 4000));
}

// Stored headers that disagree with the field's block size are refused, not
// read as wrong data; a repair keeps the blocks before the first bad header.
TEST(KDRBLOBDamage, HeadersDisagreeingWithBlockSize) {
  const TStoredBLOB s = MakeStored(acaBZIP, 1, 2000, 5000, 10);
  struct Case {
    int32_t blockSize;
    int64_t keptOnRepair;
  } cases[] = {{1000, 0}, {4000, 0}, {2500, 0}};
  for (const auto& c : cases) {
    TKDRBLOBDescriptor d = s.Descriptor;
    d.BlockSize = c.blockSize;
    TKDRMemoryStream holding;
    SetStreamBytes(holding, s.Stored);
    EXPECT_EQ(NativeErrorOf([&] { TKDRCompressedBLOBStream blob(holding, d, false, false); }), 10084) << c.blockSize;
    holding.SetPosition(0);
    TKDRCompressedBLOBStream repaired(holding, d, false, true);
    EXPECT_EQ(repaired.GetBLOBDescriptor().NumBlocks, c.keptOnRepair);
  }
  // A middle block shorter than the block size.
  Bytes bad = s.Stored;
  const auto blocks = ParseStoredForm(bad, 0, 3);
  TKDRCompressedStreamBlockHeader h = blocks[1].Header;
  h.UncompressedSize = 1999;
  WriteCompressedStreamBlockHeader(h, bad.data() + blocks[1].Position);
  TKDRMemoryStream holding;
  SetStreamBytes(holding, bad);
  EXPECT_EQ(NativeErrorOf([&] { TKDRCompressedBLOBStream blob(holding, s.Descriptor, false, false); }), 10084);
  holding.SetPosition(0);
  TKDRCompressedBLOBStream repaired(holding, s.Descriptor, false, true);
  EXPECT_EQ(repaired.GetBLOBDescriptor().NumBlocks, 1);
  EXPECT_EQ(ReadAll(repaired), Bytes(s.Data.begin(), s.Data.begin() + 2000));
  // No block size at all for a BLOB that has blocks.
  TKDRBLOBDescriptor none = s.Descriptor;
  none.BlockSize = 0;
  holding.SetPosition(0);
  EXPECT_EQ(NativeErrorOf([&] { TKDRCompressedBLOBStream blob(holding, none, false, false); }), 10084);
}

// A block count or stated size in the descriptor that disagrees with the
// stored blocks fails the open (10084) instead of reading back an empty or
// shortened BLOB; a repair still keeps what the count allows.
TEST(KDRBLOBDamage, DescriptorDisagreeingWithBlocks) {
  for (uint8_t alg : {uint8_t(acaZLIB), uint8_t(acaBZIP)}) {
    const TStoredBLOB s = MakeStored(alg, 6, 1024, 1500, 12);
    ASSERT_EQ(s.Descriptor.NumBlocks, 2);
    struct Case {
      int64_t numBlocks;
      int64_t uncompressedSize;
    } cases[] = {{-1, 1500}, {-2147483647, 1500}, {0, 1500}, {1, 1500}, {2, 1024}, {2, 1499}, {2, 0}, {2, 3000}};
    for (const auto& c : cases) {
      TKDRBLOBDescriptor d = s.Descriptor;
      d.NumBlocks = c.numBlocks;
      d.UncompressedSize = c.uncompressedSize;
      TKDRMemoryStream holding;
      SetStreamBytes(holding, s.Stored);
      EXPECT_EQ(NativeErrorOf([&] { TKDRCompressedBLOBStream blob(holding, d, false, false); }), 10084)
          << int(alg) << " " << c.numBlocks << " " << c.uncompressedSize;
    }
    TKDRBLOBDescriptor shortCount = s.Descriptor;
    shortCount.NumBlocks = 1;
    TKDRMemoryStream holding;
    SetStreamBytes(holding, s.Stored);
    TKDRCompressedBLOBStream repaired(holding, shortCount, false, true);
    EXPECT_EQ(ReadAll(repaired), Bytes(s.Data.begin(), s.Data.begin() + 1024));
  }
}

// A block whose compressed data is a sound zlib or bzip2 stream of far more
// bytes than its header states (8 MiB of zeros for a 1,000-byte block, the
// header's checksum that of the first 1,000) is a damaged block: the read
// fails with 10087 as soon as the output passes the stated size, and neither
// takes the whole output nor hands out the first 1,000 bytes.
TEST(KDRBLOBDamage, BlockRestoringToMoreThanItsHeaderStates) {
  const Bytes zeros(8 << 20, 0);
  for (uint8_t alg : {uint8_t(acaZLIB), uint8_t(acaBZIP)}) {
    TStoredBLOB s;
    s.Data = Bytes(1000, 0);
    {
      TKDRMemoryStream holding;
      TKDRCompressedBLOBStream blob(holding, Descriptor(alg, 9, 1000), true, false);
      blob.Write(s.Data.data(), 1000);
      s.Descriptor = blob.GetBLOBDescriptor();
      s.Stored = StreamBytes(holding);
    }
    ASSERT_EQ(s.Descriptor.NumBlocks, 1);
    void* packed = nullptr;
    int32_t packedSize = 0;
    ASSERT_TRUE(CompressBuffer(alg, 9, zeros.data(), static_cast<int32_t>(zeros.size()), packed, packedSize));
    TKDRCompressedStreamBlockHeader h = ParseStoredForm(s.Stored, 0, 1)[0].Header;
    h.CompressedSize = packedSize;
    h.OffsetToNextHeader = 20 + packedSize;
    Bytes bad(20);
    WriteCompressedStreamBlockHeader(h, bad.data());
    bad.insert(bad.end(), static_cast<uint8_t*>(packed), static_cast<uint8_t*>(packed) + packedSize);
    KDRMemoryManager->FreeMem(packed);
    TKDRMemoryStream holding;
    SetStreamBytes(holding, bad);
    TKDRCompressedBLOBStream blob(holding, s.Descriptor, false, false);
    ASSERT_EQ(blob.GetSize(), 1000);
    Bytes out(1000);
    EXPECT_EQ(NativeErrorOf([&] { blob.Read(out.data(), 1000); }), 10087) << int(alg);
  }
}

// Headers farther apart than their blocks need: readers follow the offsets,
// and an append after the last block goes to its position + offset, the gap
// before it written as zeros.
TEST(KDRBLOBStream, GapsBetweenBlocks) {
  const TStoredBLOB s = MakeStored(acaZLIB, 6, 1000, 2000, 11);
  const auto blocks = ParseStoredForm(s.Stored, 0, 2);
  Bytes spaced;
  std::vector<int64_t> positions;
  for (int i = 0; i < 2; ++i) {
    TKDRCompressedStreamBlockHeader h = blocks[i].Header;
    h.OffsetToNextHeader += 7;
    positions.push_back(static_cast<int64_t>(spaced.size()));
    uint8_t raw[20];
    WriteCompressedStreamBlockHeader(h, raw);
    spaced.insert(spaced.end(), raw, raw + 20);
    auto data = s.Stored.begin() + blocks[i].Position + 20;
    spaced.insert(spaced.end(), data, data + h.CompressedSize);
    if (i == 0) spaced.insert(spaced.end(), 7, 0xEE);  // the last block's gap lies beyond the end
  }
  TKDRMemoryStream holding;
  SetStreamBytes(holding, spaced);
  TKDRCompressedBLOBStream blob(holding, s.Descriptor, false, false);
  EXPECT_EQ(ReadAll(blob), s.Data);
  const Bytes more = TextLike(500, 12);
  blob.SetPosition(2000);
  ASSERT_EQ(blob.Write(more.data(), 500), 500);
  const Bytes stored = StreamBytes(holding);
  const int64_t gapStart = positions[1] + 20 + blocks[1].Header.CompressedSize;
  const int64_t newHeader = positions[1] + blocks[1].Header.OffsetToNextHeader + 7;
  EXPECT_EQ(Bytes(stored.begin() + gapStart, stored.begin() + newHeader), Bytes(7, 0));
  const auto h = ReadCompressedStreamBlockHeader(stored.data() + newHeader);
  EXPECT_EQ(h.UncompressedSize, 500);
  Bytes expected = s.Data;
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(ReadAll(blob), expected);
}

// When the partial last block is recompressed into a shorter form, the bytes
// of its old, longer form are not left behind in the holding stream.
TEST(KDRBLOBStream, RecompressedBlockLeavesNoStaleBytes) {
  // Find a block whose zlib form shrinks when a few bytes are appended.
  std::mt19937 rng(3);
  Bytes first, second;
  auto packedSize = [](const Bytes& b) {
    void* out = nullptr;
    int32_t n = 0;
    EXPECT_TRUE(CompressBuffer(acaZLIB, 9, b.data(), static_cast<int32_t>(b.size()), out, n));
    KDRMemoryManager->FreeMem(out);
    return n;
  };
  for (int trial = 0; trial < 200000 && second.empty(); ++trial) {
    const int symbols = 1 + static_cast<int>(rng() % 6);
    auto pick = [&] { return static_cast<uint8_t>('a' + rng() % symbols); };
    Bytes p(1 + rng() % 40), e(1 + rng() % 40);
    for (auto& x : p) x = pick();
    for (auto& x : e) x = pick();
    Bytes pe = p;
    pe.insert(pe.end(), e.begin(), e.end());
    if (packedSize(pe) < packedSize(p)) {
      first = p;
      second = e;
    }
  }
  ASSERT_FALSE(second.empty());
  TKDRMemoryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaZLIB, 9, 1000), true, false);
  WriteAll(blob, first, first.size());
  const int64_t before = holding.GetSize();
  WriteAll(blob, second, second.size());
  const auto blocks = ParseStoredForm(StreamBytes(holding), 0, 1);
  EXPECT_LT(holding.GetSize(), before);
  EXPECT_EQ(holding.GetSize(), 20 + blocks[0].Header.CompressedSize);
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(ReadAll(blob), expected);
}

// A new BLOB over a holding stream that still holds an old value: the old
// bytes after StartPosition are dropped, the ones before are kept.
TEST(KDRBLOBStream, CreateDropsOldStoredForm) {
  for (uint8_t alg : {uint8_t(acaNone), uint8_t(acaBZIP)}) {
    TKDRMemoryStream holding;
    const Bytes old = RandomBytes(3000, 13);
    SetStreamBytes(holding, old);
    TKDRCompressedBLOBStream blob(holding, Descriptor(alg, 2, 1000, 100), true, false);
    EXPECT_EQ(blob.GetSize(), 0);
    EXPECT_EQ(holding.GetSize(), 100);
    const Bytes data = TextLike(50, 14);
    WriteAll(blob, data, data.size());
    EXPECT_EQ(ReadAll(blob), data);
    const Bytes stored = StreamBytes(holding);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 100), Bytes(old.begin(), old.begin() + 100));
  }
}

// Without compression the stream is a window onto the holding stream from
// StartPosition; bytes never written are zeros in the holding stream.
TEST(KDRBLOBPlain, WindowOntoHoldingStream) {
  TKDRMemoryStream holding;
  const Bytes junk(4096, 0xEE);
  SetStreamBytes(holding, junk);
  holding.SetSize(int64_t(8));  // the memory stream keeps the junk beyond its size
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaNone, 0, 1000, 8), true, false);
  const uint8_t a[4] = {1, 2, 3, 4};
  ASSERT_EQ(blob.Write(a, 4), 4);
  blob.SetPosition(100);
  ASSERT_EQ(blob.Write(a, 4), 4);
  EXPECT_EQ(blob.GetSize(), 104);
  EXPECT_EQ(blob.GetBLOBDescriptor().UncompressedSize, 104);
  Bytes expected(104, 0);
  std::memcpy(expected.data(), a, 4);
  std::memcpy(expected.data() + 100, a, 4);
  EXPECT_EQ(ReadAll(blob), expected);
  blob.SetSize(int64_t(300));
  expected.resize(300, 0);
  EXPECT_EQ(ReadAll(blob), expected);
  const Bytes stored = StreamBytes(holding);
  EXPECT_EQ(Bytes(stored.begin() + 8, stored.end()), expected);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), Bytes(8, 0xEE));
  EXPECT_EQ(blob.GetCompressionRate(), 0);
  blob.SetSize(int64_t(50));
  EXPECT_EQ(holding.GetSize(), 58);
  EXPECT_EQ(blob.Seek(int64_t(0), plat::TSeekOrigin::soEnd), 50);

  // Reopened, the window ends at the BLOB's size even when the holding stream
  // goes on; a holding stream that is too short fails unless repairing.
  uint8_t tail[3] = {9, 9, 9};
  holding.SetPosition(holding.GetSize());
  holding.Write(tail, 3);
  TKDRBLOBDescriptor d = blob.GetBLOBDescriptor();
  TKDRCompressedBLOBStream reopened(holding, d, false, false);
  EXPECT_EQ(ReadAll(reopened), Bytes(expected.begin(), expected.begin() + 50));
  d.UncompressedSize = 1000;
  EXPECT_EQ(NativeErrorOf([&] { TKDRCompressedBLOBStream b(holding, d, false, false); }), 10081);
  TKDRCompressedBLOBStream repaired(holding, d, false, true);
  EXPECT_EQ(repaired.GetSize(), 53);
}

// A BLOB larger than the temporary stream's memory limit: the holding stream
// moves to its file and the BLOB still reads back.
TEST(KDRBLOBStream, TemporaryHoldingStreamOnDisk) {
  Bytes data = RandomBytes(1500000, 15);
  const Bytes text = TextLike(600000, 16);
  data.insert(data.end(), text.begin(), text.end());
  TKDRTemporaryStream holding;
  TKDRCompressedBLOBStream blob(holding, Descriptor(acaZLIB, 1, 0), true, false);
  EXPECT_EQ(blob.GetBLOBDescriptor().BlockSize, 0x80000);
  WriteAll(blob, data, 102400);
  EXPECT_FALSE(holding.GetInMemory());
  EXPECT_EQ(blob.GetBLOBDescriptor().NumBlocks, 5);
  TKDRCompressedBLOBStream reopened(holding, blob.GetBLOBDescriptor(), false, false);
  EXPECT_TRUE(ReadAll(reopened) == data);
}

}  // namespace
}  // namespace kdr
