/*
 * Checks the block position search at block boundaries and outside the covered range, and the
 * joint growth and release of the two parallel arrays.
 */
#include "engine/foundation/KDRBaseBlockHeaders.h"

#include <gtest/gtest.h>

namespace kdr {
namespace {

TEST(TKDRCompressedStreamBlockHeadersArray, FindPosition) {
  TKDRCompressedStreamBlockHeadersArray a;
  EXPECT_EQ(a.FindPosition(0), 0);
  EXPECT_EQ(a.FindPosition(500), 0);
  for (int64_t start : {0, 102400, 204800}) {
    TKDRCompressedStreamBlockHeader h;
    h.UncompressedSize = 102400;
    // Gives each header a different value, 0, 102 and 204, so the last check can tell that item 2
    // holds its own header.
    h.CompressedSize = static_cast<int32_t>(start / 1000);
    a.AppendItem(h, start);
  }
  EXPECT_EQ(a.ItemCount, 3);
  EXPECT_EQ(a.FindPosition(0), 0);
  EXPECT_EQ(a.FindPosition(102399), 0);
  EXPECT_EQ(a.FindPosition(102400), 1);
  EXPECT_EQ(a.FindPosition(150000), 1);
  EXPECT_EQ(a.FindPosition(900000), 2);
  EXPECT_EQ(a.FindPosition(-1), 0);
  EXPECT_EQ(a.Items[2].CompressedSize, 204);
}

TEST(TKDRCompressedStreamBlockHeadersArray, GrowsBothArraysTogether) {
  TKDRCompressedStreamBlockHeadersArray a;
  EXPECT_EQ(a.AllocItemCount, 0);
  TKDRCompressedStreamBlockHeader h;
  a.AppendItem(h, 0);
  EXPECT_EQ(a.AllocBy, 20);
  EXPECT_EQ(a.AllocItemCount, 20);
  // The doubling steps take the allocation through 20, 60, 140, 300 and 620 to 1260.
  for (int i = 1; i < 1000; ++i) a.AppendItem(h, i * 10);
  EXPECT_EQ(a.Items.size(), a.Positions.size());
  EXPECT_EQ(static_cast<int64_t>(a.Items.size()), a.AllocItemCount);
  // Block i starts at i * 10, so pos / 10 is the expected number, limited to the last block, 999.
  for (int pos : {0, 5, 10, 9990, 99999}) EXPECT_EQ(a.FindPosition(pos), std::min(pos / 10, 999)) << pos;
  a.SetSize(0);
  EXPECT_TRUE(a.Items.empty());
  EXPECT_TRUE(a.Positions.empty());
}

}  // namespace
}  // namespace kdr
