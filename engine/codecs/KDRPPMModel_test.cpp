// Tests of the PPM model and its sub-allocator below the entry points: model
// restarts when the memory fills, the output bounds of encoder and decoder,
// the accepted orders and memory sizes, and gluing of free blocks.
#include "engine/codecs/KDRPPMModel.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/codecs/KDRPPMSubAlloc.h"

namespace kdr {
namespace {

using TBytes = std::vector<uint8_t>;

// Words of a large random vocabulary: varied text that keeps adding contexts.
TBytes VariedText(size_t Size, uint32_t Seed) {
  std::mt19937 rng(Seed);
  std::vector<std::string> vocabulary;
  for (int w = 0; w < 4000; ++w) {
    std::string word;
    for (int k = 0, len = 2 + static_cast<int>(rng() % 9); k < len; ++k) word += static_cast<char>('a' + rng() % 26);
    vocabulary.push_back(word);
  }
  TBytes out;
  while (out.size() < Size) {
    const std::string& w = vocabulary[rng() % vocabulary.size()];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(rng() % 10 == 0 ? '\n' : ' ');
  }
  out.resize(Size);
  return out;
}

int32_t Encode(TKDRPPMModel& Model, const TBytes& In, TBytes& Out, int Order, int MiB) {
  return Model.EncodeBuffer(In.data(), static_cast<int32_t>(In.size()), Out.data(), static_cast<int32_t>(Out.size()),
                            Order, MiB);
}

TEST(PPMModel, RestartsWhenTheMemoryFillsAndDecodesAlike) {
  const TBytes in = VariedText(400000, 1);
  for (const int order : {4, 16}) {
    TKDRPPMModel encoder, decoder;
    TBytes coded(in.size() + in.size() / 20 + 50);
    const int32_t n = Encode(encoder, in, coded, order, 1);
    ASSERT_GT(n, 0);
    EXPECT_GE(encoder.GetRestartCount(), 2) << order;
    TBytes out(in.size());
    EXPECT_EQ(decoder.DecodeBuffer(coded.data(), n, out.data(), static_cast<int32_t>(out.size()), order, 1),
              static_cast<int32_t>(in.size()));
    EXPECT_EQ(decoder.GetRestartCount(), encoder.GetRestartCount());
    EXPECT_EQ(out, in);
  }
}

TEST(PPMModel, MoreMemoryMeansFewerRestarts) {
  const TBytes in = VariedText(400000, 2);
  TBytes coded(in.size() * 2);
  TKDRPPMModel small, large;
  const int32_t a = Encode(small, in, coded, 8, 1);
  const int32_t b = Encode(large, in, coded, 8, 16);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_GT(small.GetRestartCount(), 0);
  EXPECT_EQ(large.GetRestartCount(), 0);
  EXPECT_LT(b, a);
}

// The encoder never writes past its capacity: every capacity short of the
// stream's size fails the call and leaves the bytes after it alone.
TEST(PPMModel, EncoderStaysWithinItsCapacity) {
  const TBytes in = VariedText(300, 3);
  TKDRPPMModel model;
  TBytes full(1000);
  const int32_t needed = Encode(model, in, full, 3, 1);
  ASSERT_GT(needed, 8);
  full.resize(needed);
  for (int32_t capacity = 0; capacity < needed; ++capacity) {
    TBytes out(needed + 16, 0xA5);
    EXPECT_EQ(model.EncodeBuffer(in.data(), static_cast<int32_t>(in.size()), out.data(), capacity, 3, 1), -1)
        << capacity;
    for (size_t j = capacity; j < out.size(); ++j) ASSERT_EQ(out[j], 0xA5) << capacity;
  }
  TBytes exact(needed);
  EXPECT_EQ(Encode(model, in, exact, 3, 1), needed);
  EXPECT_EQ(exact, full);
}

TEST(PPMModel, DecoderStaysWithinItsCapacity) {
  const TBytes in = VariedText(5000, 4);
  TKDRPPMModel model;
  TBytes coded(6000);
  const int32_t n = Encode(model, in, coded, 6, 1);
  ASSERT_GT(n, 0);
  for (const int32_t capacity : {1, 100, 4999}) {
    TBytes out(in.size() + 16, 0x5A);
    EXPECT_EQ(model.DecodeBuffer(coded.data(), n, out.data(), capacity, 6, 1), -1) << capacity;
    for (size_t j = capacity; j < out.size(); ++j) ASSERT_EQ(out[j], 0x5A) << capacity;
  }
}

// A stream cut short reads -1 bytes past its end and ends or fails; decoding
// pure noise as a stream does the same.
TEST(PPMModel, TruncatedAndNoiseStreamsEnd) {
  const TBytes in = VariedText(20000, 5);
  TKDRPPMModel model;
  TBytes coded(22000);
  const int32_t n = Encode(model, in, coded, 5, 2);
  ASSERT_GT(n, 0);
  TBytes out(in.size());
  for (const int32_t cut : {0, 1, 3, n / 2, n - 4, n - 1}) {
    const int32_t r = model.DecodeBuffer(coded.data(), cut, out.data(), static_cast<int32_t>(out.size()), 5, 2);
    EXPECT_LE(r, static_cast<int32_t>(out.size()));
  }
  std::mt19937 rng(6);
  TBytes noise(4000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  for (const int order : {1, 2, 16}) {
    const int32_t r = model.DecodeBuffer(noise.data(), static_cast<int32_t>(noise.size()), out.data(),
                                         static_cast<int32_t>(out.size()), order, 1);
    EXPECT_LE(r, static_cast<int32_t>(out.size()));
  }
}

TEST(PPMModel, OrdersAndMemoryOutsideTheHeaderRangeAreRefused) {
  const TBytes in = {1, 2, 3};
  TBytes out(100);
  TKDRPPMModel model;
  EXPECT_EQ(Encode(model, in, out, 0, 1), 0);
  EXPECT_EQ(Encode(model, in, out, 17, 1), 0);
  EXPECT_EQ(Encode(model, in, out, 2, 0), 0);
  EXPECT_EQ(Encode(model, in, out, 2, 257), 0);
  EXPECT_EQ(model.DecodeBuffer(out.data(), 10, out.data() + 50, 50, 17, 1), 0);
  EXPECT_GT(Encode(model, in, out, 1, 1), 0);
}

// --- Sub-allocator -------------------------------------------------------------

TEST(PPMSubAllocator, SizeClasses) {
  EXPECT_EQ(TKDRPPMSubAllocator::IndexToUnits(0), 1u);
  EXPECT_EQ(TKDRPPMSubAllocator::IndexToUnits(TKDRPPMSubAllocator::IndexCount - 1), 128u);
  for (uint32_t nu = 1; nu <= 128; ++nu) {
    const int i = TKDRPPMSubAllocator::UnitsToIndex(nu);
    EXPECT_GE(TKDRPPMSubAllocator::IndexToUnits(i), nu);
    if (i > 0) {
      EXPECT_LT(TKDRPPMSubAllocator::IndexToUnits(i - 1), nu);
    }
  }
}

// Used up, the heap gives 0; freed neighbouring units are glued into one
// block that meets a larger request (gluing runs at most every 256 rare
// requests, so a few requests may fail first).
TEST(PPMSubAllocator, ExhaustionAndGluing) {
  TKDRPPMSubAllocator a;
  ASSERT_TRUE(a.Start(1 << 20));
  a.Init();
  std::vector<uint32_t> units;
  std::set<uint32_t> seen;
  for (uint32_t p; (p = a.AllocContext()) != 0;) {
    ASSERT_EQ(p % TKDRPPMSubAllocator::UnitSize, (1u << 20) % TKDRPPMSubAllocator::UnitSize);
    ASSERT_LE(p + TKDRPPMSubAllocator::UnitSize, 1u << 20);
    ASSERT_TRUE(seen.insert(p).second);
    units.push_back(p);
  }
  // Nearly the whole heap went to units, the text area included.
  EXPECT_GT(units.size(), (1u << 20) / TKDRPPMSubAllocator::UnitSize - 4);
  // Free four neighbours (contexts come from the top down).
  const size_t k = units.size() / 2;
  for (size_t j = k; j < k + 4; ++j) a.FreeUnits(units[j], 1);
  uint32_t block = 0;
  for (int attempt = 0; attempt < 300 && !block; ++attempt) block = a.AllocUnits(4);
  EXPECT_EQ(block, units[k + 3]);
  EXPECT_EQ(a.AllocUnits(1), 0u);
}

TEST(PPMSubAllocator, ExpandAndShrinkKeepTheContents) {
  TKDRPPMSubAllocator a;
  ASSERT_TRUE(a.Start(1 << 20));
  a.Init();
  uint32_t p = a.AllocUnits(1);
  ASSERT_NE(p, 0u);
  for (uint32_t nu = 1; nu < 128; ++nu) {
    uint8_t* heap = a.GetHeap();
    heap[p + nu * TKDRPPMSubAllocator::UnitSize - 1] = static_cast<uint8_t>(nu);
    p = a.ExpandUnits(p, nu);
    ASSERT_NE(p, 0u);
  }
  for (uint32_t nu = 128; nu > 1; --nu) {
    p = a.ShrinkUnits(p, nu, nu - 1);
    for (uint32_t j = 1; j < nu - 1; ++j)
      ASSERT_EQ(a.GetHeap()[p + j * TKDRPPMSubAllocator::UnitSize - 1], j) << nu;
  }
}

}  // namespace
}  // namespace kdr
