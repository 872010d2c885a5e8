/*
 * Checks the bit numbering of KDRSetBit and KDRGetBit against literal byte values, and the length,
 * punctuation and uniqueness of the names from KDRGetUniqueName.
 */
#include "engine/foundation/KDRBaseUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kdr {
namespace {

TEST(KDRBits, GetAndSetAddressBitsLeastSignificantFirst) {
  uint8_t buffer[3] = {0, 0, 0};
  KDRSetBit(true, 0, buffer);
  KDRSetBit(true, 9, buffer);
  KDRSetBit(true, 23, buffer);
  EXPECT_EQ(buffer[0], 0x01);
  // Bit 9 is bit 1 of byte 1, hence 0x02; bit 23 is bit 7 of byte 2, hence 0x80.
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_EQ(buffer[2], 0x80);
  KDRSetBit(false, 9, buffer);
  EXPECT_EQ(buffer[1], 0x00);
  // Clearing or setting one bit leaves its neighbours alone.
  std::memset(buffer, 0xFF, 3);
  KDRSetBit(false, 12, buffer);
  // Bit 12 has the mask 0x10 in byte 1, and 0xFF without it is 0xEF.
  EXPECT_EQ(buffer[1], 0xEF);
  EXPECT_FALSE(KDRGetBit(12, buffer));
  EXPECT_TRUE(KDRGetBit(11, buffer));
  EXPECT_TRUE(KDRGetBit(13, buffer));
}

TEST(KDRGetUniqueName, PrefixAndGuidText) {
  const std::string a = KDRGetUniqueName("TEMPORARY_INDEX_");
  const std::string b = KDRGetUniqueName("TEMPORARY_INDEX_");
  // 16 characters of prefix and 38 of GUID text.
  EXPECT_EQ(a.size(), 54u);
  EXPECT_EQ(a.rfind("TEMPORARY_INDEX_{", 0), 0u);
  EXPECT_EQ(a.back(), '}');
  for (size_t pos : {16u + 9u, 16u + 14u, 16u + 19u, 16u + 24u}) EXPECT_EQ(a[pos], '-') << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(KDRGetUniqueName("").size(), 38u);
}

}  // namespace
}  // namespace kdr
