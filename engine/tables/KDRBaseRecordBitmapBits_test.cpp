// Tests of the chunked 64-bit bit set of record bitmaps against a plain set model.
#include "engine/tables/KDRBaseRecordBitmapBits.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

// Checks the chunked bit set by doing the same changes to a std::set of bit numbers and comparing
// the answers. ExpectMatches makes that comparison for size, count, rank, select and searches in
// both directions. The random test feeds it sparse numbers below 2^40, and the smaller tests cover
// shrinking, filling, searches from outside the range and error numbers. CodeOf turns a thrown
// EKDRException into its native error number and gives 0 when nothing is thrown; other exceptions
// pass through.
int32_t CodeOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKDRException& e) {
    return e.NativeError;
  }
  return 0;
}

// Compares every query of the bits with the model at the given probe numbers.
void ExpectMatches(const TKDRRecordBitmapBits& Bits, const std::set<int64_t>& Model, int64_t Size,
                   const std::vector<int64_t>& Probes) {
  // A failed ASSERT leaves this helper but not the test that called it, which runs on.
  ASSERT_EQ(Bits.GetSize(), Size);
  ASSERT_EQ(Bits.GetNonZeroBitCount(), static_cast<int64_t>(Model.size()));
  int64_t rank = 0;
  for (int64_t n : Model) {
    // The set iterates in ascending order, so the running counter is the expected rank of n.
    ASSERT_EQ(Bits.GetBitNoByBitPosition(rank), n);
    ASSERT_EQ(Bits.GetBitPositionByBitNo(n), rank);
    ++rank;
  }
  for (int64_t p : Probes) {
    // GetBit and the rank query raise errors outside the size, so callers may pass probes such as
    // n + 1 without checking them.
    if (p < 0 || p >= Size) continue;
    const auto upper = Model.upper_bound(p);
    ASSERT_EQ(Bits.GetBit(p), Model.count(p) == 1) << p;
    // The distance counts members up to and including p. With members 5 and 9, p = 7 gives 1 - 1 =
    // 0, the rank of 5.
    ASSERT_EQ(Bits.GetBitPositionByBitNo(p), static_cast<int64_t>(std::distance(Model.begin(), upper)) - 1) << p;
    // No bit number is negative, so a search that reports success without storing a result shows
    // up as -7.
    int64_t found = -7;
    const bool next = Bits.Find(false, true, p, found);
    ASSERT_EQ(next, upper != Model.end()) << p;
    if (next) {
      ASSERT_EQ(found, *upper);
    }
    // lower_bound stops at p itself when p is set, so the expected prior bit lies strictly before
    // p.
    const auto lower = Model.lower_bound(p);
    const bool prior = Bits.Find(false, false, p, found);
    ASSERT_EQ(prior, lower != Model.begin()) << p;
    if (prior) {
      ASSERT_EQ(found, *std::prev(lower));
    }
  }
  int64_t found = -7;
  ASSERT_EQ(Bits.Find(true, true, 0, found), !Model.empty());
  if (!Model.empty()) {
    ASSERT_EQ(found, *Model.begin());
  }
  ASSERT_EQ(Bits.Find(true, false, 0, found), !Model.empty());
  if (!Model.empty()) {
    ASSERT_EQ(found, *Model.rbegin());
  }
}

TEST(RecordBitmapBits, NewIsEmpty) {
  TKDRRecordBitmapBits bits;
  EXPECT_EQ(bits.GetSize(), 0);
  EXPECT_EQ(bits.GetNonZeroBitCount(), 0);
  int64_t found;
  // At size 0 a backward restart would begin at bit -1, so the empty case has to be answered
  // first.
  EXPECT_FALSE(bits.Find(true, true, 0, found));
  EXPECT_FALSE(bits.Find(true, false, 0, found));
}

TEST(RecordBitmapBits, RandomBitsBeyondTwoToThe31MatchModel) {
  // Numbers spread over a range far beyond 32 bits, clustered the way key
  // path numbers are (runs of neighbours on one leaf, wide gaps between).
  std::mt19937_64 rng(12345);
  const int64_t size = int64_t{1} << 40;
  TKDRRecordBitmapBits bits;
  bits.SetSize(size);
  std::set<int64_t> model;
  std::vector<int64_t> probes = {0, 1, size - 1, size - 2, (int64_t{1} << 31) - 1, int64_t{1} << 31};
  for (int round = 0; round < 3000; ++round) {
    // Leaving 200 numbers free keeps n in range, since the line below adds at most 89.
    const int64_t base = static_cast<int64_t>(rng() % static_cast<uint64_t>(size - 200));
    // Three in four numbers are moved near a multiple of 97: base 1000 becomes 970 plus 0 to 89.
    const int64_t n = (rng() % 4 == 0) ? base : base - base % 97 + static_cast<int64_t>(rng() % 90);
    // One in five calls clears a bit, which may lie in a chunk that does not exist.
    const bool value = rng() % 5 != 0;
    bits.SetBit(n, value);
    if (value)
      model.insert(n);
    else
      model.erase(n);
    if (round % 7 == 0) probes.push_back(n);
    if (round % 11 == 0) probes.push_back(n + 1);
  }
  // Clearing existing bits too.
  int k = 0;
  for (auto it = model.begin(); it != model.end();) {
    // Removing every third member also empties chunks whose single bit it was, so their removal is
    // tested.
    if (++k % 3 == 0) {
      bits.SetBit(*it, false);
      probes.push_back(*it);
      it = model.erase(it);
    } else {
      ++it;
    }
  }
  ExpectMatches(bits, model, size, probes);
}

TEST(RecordBitmapBits, FindFromOutsideTheBits) {
  TKDRRecordBitmapBits bits;
  bits.SetSize(300000);
  bits.SetBit(5, true);
  bits.SetBit(200000, true);
  int64_t found = 0;
  EXPECT_TRUE(bits.Find(false, false, 5000000, found));
  EXPECT_EQ(found, 200000);
  EXPECT_TRUE(bits.Find(false, true, -1, found));
  EXPECT_EQ(found, 5);
  EXPECT_FALSE(bits.Find(false, true, 200000, found));
  EXPECT_FALSE(bits.Find(false, false, 5, found));
  // Bit 200000 is in chunk 3 with nothing set before it there, so the search must cross the absent
  // chunks 1 and 2 to reach bit 5.
  EXPECT_TRUE(bits.Find(false, false, 200000, found));
  EXPECT_EQ(found, 5);
}

TEST(RecordBitmapBits, ShrinkDropsBitsAndGrowingBringsNoneBack) {
  TKDRRecordBitmapBits bits;
  // The cut falls at offset 100 of chunk 3, so that chunk must lose some bits and keep others.
  const int64_t cut = 3 * TKDRRecordBitmapBits::ChunkBits + 100;
  bits.SetSize(cut + 5 * TKDRRecordBitmapBits::ChunkBits);
  std::set<int64_t> model;
  for (int64_t n : {int64_t{1}, cut - 1, cut, cut + 1, cut + 70000, 3 * TKDRRecordBitmapBits::ChunkBits + 99,
                    3 * TKDRRecordBitmapBits::ChunkBits}) {
    // cut - 1 and chunk 3's offset 99 are the same number, so one bit is set twice and must count
    // once.
    bits.SetBit(n, true);
    model.insert(n);
  }
  bits.SetSize(cut);
  for (auto it = model.begin(); it != model.end();) it = *it >= cut ? model.erase(it) : std::next(it);
  ExpectMatches(bits, model, cut, {0, 1, cut - 1, cut - 2});
  // The larger size covers the dropped numbers again, and they must read as clear.
  bits.SetSize(cut + 100000);
  ExpectMatches(bits, model, cut + 100000, {cut, cut + 1, cut + 70000});
  bits.SetSize(0);
  EXPECT_EQ(bits.GetNonZeroBitCount(), 0);
}

TEST(RecordBitmapBits, SetAllBitsStopsAtTheSize) {
  TKDRRecordBitmapBits bits;
  // The last chunk has three bits below the size, so filling it whole would show in the count.
  const int64_t size = 2 * TKDRRecordBitmapBits::ChunkBits + 3;
  bits.SetSize(size);
  bits.SetAllBits();
  EXPECT_EQ(bits.GetNonZeroBitCount(), size);
  EXPECT_EQ(bits.GetBitNoByBitPosition(size - 1), size - 1);
  EXPECT_EQ(bits.GetBitPositionByBitNo(TKDRRecordBitmapBits::ChunkBits + 7), TKDRRecordBitmapBits::ChunkBits + 7);
  bits.SetSize(size + 10);
  EXPECT_FALSE(bits.GetBit(size));
  EXPECT_EQ(bits.GetNonZeroBitCount(), size);
  bits.SetBit(4, false);
  int64_t found;
  EXPECT_TRUE(bits.Find(false, true, 3, found));
  EXPECT_EQ(found, 5);
}

TEST(RecordBitmapBits, NumbersOutsideTheBitsRaiseTheBitsArrayErrors) {
  TKDRRecordBitmapBits bits;
  bits.SetSize(10);
  bits.SetBit(3, true);
  struct Case {
    std::function<void()> Action;
    int32_t Code;
  };
  // Select is limited by the number of set bits, here 1, not by the size of 10. Clearing out of
  // range fails just as setting does.
  const Case cases[] = {
      {[&] { bits.GetBit(10); }, 10394},
      {[&] { bits.GetBit(-1); }, 10394},
      {[&] { bits.SetBit(10, true); }, 10395},
      {[&] { bits.SetBit(int64_t{1} << 33, false); }, 10395},
      {[&] { bits.GetBitNoByBitPosition(1); }, 10428},
      {[&] { bits.GetBitNoByBitPosition(-1); }, 10428},
      {[&] { bits.GetBitPositionByBitNo(10); }, 10429},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.Action), c.Code);
  EXPECT_THROW(bits.SetSize(-1), std::out_of_range);
  // The failed calls must leave the one set bit as it was.
  EXPECT_EQ(bits.GetNonZeroBitCount(), 1);
}

}  // namespace
}  // namespace kdr
