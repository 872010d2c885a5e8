// Tests of the cursor's cached index position.
#include "engine/tables/KDRBaseIndexPositionCache.h"

#include <gtest/gtest.h>

#include "engine/tables/KDRBTreeKeys.h"

namespace kdr {
namespace {

// A new cache must own a key path at once yet match no index, because -1 is neither an object id
// nor a counter value in use.
TEST(KDRBaseIndexPositionCache, ANewCacheMatchesNoIndexAndNoTableState) {
  TKDRIndexPositionCache cache;
  ASSERT_NE(cache.Position, nullptr);
  EXPECT_EQ(cache.Position->Count, 0);
  EXPECT_EQ(cache.Position->ItemNo, 0);
  EXPECT_EQ(cache.IndexID, -1);
  EXPECT_EQ(cache.TableState, -1);
  EXPECT_EQ(cache.RecordID, TKDRPageItemID{});
}

}  // namespace
}  // namespace kdr
