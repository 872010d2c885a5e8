/*
 * Exercises the integer array and the bits array, first with hand-worked cases that pin allocation
 * figures, error codes and stream bytes, then with long random sequences checked against simple
 * std::vector models. For the bits array, BitsModel computes slow but obvious answers, and
 * ExpectSameAsModel compares size, count, bits, rank and select with them. ExpectError checks the
 * engine error code and, when given, the text. StreamBytes and StreamOf convert between streams
 * and byte lists, so stored forms can be written out literally. The random generators have fixed
 * seeds, so a failing sequence repeats on the next run.
 */
#include "engine/foundation/KDRBaseArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

// ---------------------------------------------------------------------------
// TKDRIntegerArray

TEST(TKDRIntegerArray, GrowthStepDoublesUpToTheCap) {
  // The step doubles before it is used: the starting 4 becomes 8 at the first growth, giving 0 + 8
  // = 8 elements, and the ninth item makes it 16, giving 8 + 16 = 24.
  TKDRIntegerArray a(0, 4, 64);
  EXPECT_EQ(a.AllocItemCount, 0);
  a.Append(1);
  EXPECT_EQ(a.AllocBy, 8);
  EXPECT_EQ(a.AllocItemCount, 8);
  for (int i = 2; i <= 8; ++i) a.Append(i);
  EXPECT_EQ(a.AllocItemCount, 8);
  a.Append(9);
  EXPECT_EQ(a.AllocItemCount, 24);
  EXPECT_EQ(a.ItemCount, 9);
  // The step is capped: 32, 64, 64 ...
  a.SetSize(25);
  EXPECT_EQ(a.AllocBy, 32);
  EXPECT_EQ(a.AllocItemCount, 56);
  // 57 is one more than the 56 allocated, so the step becomes 64 and the allocation 120. Size 121
  // then grows at the unchanged step to 120 + 64 = 184.
  a.SetSize(57);
  EXPECT_EQ(a.AllocBy, 64);
  a.SetSize(121);
  EXPECT_EQ(a.AllocBy, 64);
  EXPECT_EQ(a.AllocItemCount, 184);
  // A jump beyond the step allocates exactly the new size.
  TKDRIntegerArray b(0, 2, 10);
  // The step goes from 2 to 4, and 0 + 4 falls short of 100, so the step plays no part in the
  // result.
  b.SetSize(100);
  EXPECT_EQ(b.AllocItemCount, 100);
}

TEST(TKDRIntegerArray, ShrinksOnlyWhenTheUnusedPartExceedsTheStep) {
  TKDRIntegerArray a(0, 4, 64);
  a.SetSize(20);  // step 8, exactly 20
  ASSERT_EQ(a.AllocItemCount, 20);
  a.SetSize(17);  // 3 unused, step 4: kept
  EXPECT_EQ(a.AllocItemCount, 20);
  EXPECT_EQ(a.ItemCount, 17);
  a.SetSize(10);  // 10 unused > 4: shrink to exactly 10, step doubles
  EXPECT_EQ(a.AllocItemCount, 10);
  EXPECT_EQ(a.deAllocBy, 8);
  a.SetSize(0);
  EXPECT_EQ(a.AllocItemCount, 0);
  EXPECT_EQ(a.ItemCount, 0);
  EXPECT_TRUE(a.Items.empty());
}

TEST(TKDRIntegerArray, OperationsMatchAVectorModel) {
  std::mt19937 rng(7);
  TKDRIntegerArray a(0, 2, 16);
  std::vector<int32_t> model;
  for (int step = 0; step < 5000; ++step) {
    const int op = static_cast<int>(rng() % 4);
    // Just 50 different values, -25 to 24, so duplicates are common and IndexOf has to pick the
    // first of several.
    const int32_t value = static_cast<int32_t>(rng() % 50) - 25;
    if (op == 0) {
      a.Append(value);
      model.push_back(value);
    } else if (op == 1) {
      const int32_t at = static_cast<int32_t>(rng() % (model.size() + 3));  // also beyond the end
      a.Insert(at, value);
      // vector::insert needs an iterator within the vector, so the model clamps the position that
      // the array itself accepts as an append.
      model.insert(model.begin() + std::min<size_t>(at, model.size()), value);
    } else if (op == 2 && !model.empty()) {
      const int32_t at = static_cast<int32_t>(rng() % model.size());
      a.Delete(at);
      model.erase(model.begin() + at);
    } else {
      // A delete drawn while the model is empty also lands here, so lookups in an empty array are
      // covered.
      const auto it = std::find(model.begin(), model.end(), value);
      EXPECT_EQ(a.IndexOf(value), it == model.end() ? -1 : static_cast<int32_t>(it - model.begin()));
      EXPECT_EQ(a.IsValueExists(value), it != model.end());
    }
    ASSERT_EQ(a.ItemCount, static_cast<int32_t>(model.size()));
    ASSERT_GE(a.AllocItemCount, a.ItemCount);
    // Items is as long as the allocation, not the used part, so the comparison below runs over the
    // model's length and ignores the spare tail.
    ASSERT_EQ(static_cast<int32_t>(a.Items.size()), a.AllocItemCount);
    ASSERT_TRUE(std::equal(model.begin(), model.end(), a.Items.begin()));
  }
  // Starts with three items, so Assign has old contents to replace.
  TKDRIntegerArray copy(3, 1, 1);
  copy.Assign(a);
  ASSERT_EQ(copy.ItemCount, a.ItemCount);
  EXPECT_TRUE(std::equal(model.begin(), model.end(), copy.Items.begin()));
}

// With two items, Delete takes 0 and 1. Insert is tried only with a negative number, because one
// past the end is a valid append. The final count shows that a refused call changes nothing.
TEST(TKDRIntegerArray, RefusesItemNumbersOutsideTheArray) {
  TKDRIntegerArray a(2, 4, 8);
  EXPECT_THROW(a.Delete(2), std::out_of_range);
  EXPECT_THROW(a.Delete(-1), std::out_of_range);
  EXPECT_THROW(a.Insert(-1, 5), std::out_of_range);
  EXPECT_EQ(a.ItemCount, 2);
}

// ---------------------------------------------------------------------------
// TKDRBitsArray

// Brute-force model of a bits array.
struct BitsModel {
  std::vector<bool> bits;
  int32_t Count() const { return static_cast<int32_t>(std::count(bits.begin(), bits.end(), true)); }
  // The position is decremented only at set bits, because && skips the right side for clear ones.
  // With bits 1, 3 and 9 set and position 2, it drops to 1 at bit 1, to 0 at bit 3, and bit 9 is
  // returned. The result -2 means that there are too few set bits, and cannot be mistaken for a
  // bit number or for the rank -1.
  int32_t Select(int32_t position) const {
    for (int32_t i = 0; i < static_cast<int32_t>(bits.size()); ++i)
      if (bits[i] && position-- == 0) return i;
    return -2;
  }
  // The range end is bitNo + 1 so that bitNo itself is counted; bitNo must be below the size. With
  // bits 1, 3 and 9 set, Rank(4) counts two and gives 1, and Rank(0) counts none and gives -1.
  int32_t Rank(int32_t bitNo) const {
    return static_cast<int32_t>(std::count(bits.begin(), bits.begin() + bitNo + 1, true)) - 1;
  }
};

// A failed ASSERT here returns from this helper only, and the calling test goes on. Callers that
// must not continue have to ask HasFailure().
void ExpectSameAsModel(const TKDRBitsArray& a, const BitsModel& m) {
  const int32_t n = static_cast<int32_t>(m.bits.size());
  ASSERT_EQ(a.GetSize(), n);
  ASSERT_EQ(a.GetNonZeroBitCount(), m.Count());
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(a.GetBit(i), m.bits[i]) << i;
    ASSERT_EQ(a.GetBitPositionByBitNo(i), m.Rank(i)) << i;
  }
  for (int32_t p = 0; p < m.Count(); ++p) ASSERT_EQ(a.GetBitNoByBitPosition(p), m.Select(p)) << p;
}

// Only EKDRException is caught; an exception of another type leaves the helper and fails the test
// in the framework. A null text skips the message comparison.
void ExpectError(const std::function<void()>& f, int32_t code, const char* text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << code;
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, code);
    if (text) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

std::vector<uint8_t> StreamBytes(TKDRMemoryStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.GetBuffer());
  return std::vector<uint8_t>(p, p + s.GetSize());
}

TEST(TKDRBitsArray, RankAndSelectOfTheWorkedExample) {
  TKDRBitsArray a;
  a.SetSize(10);
  for (int32_t b : {1, 3, 9}) a.SetBit(b, true);
  EXPECT_EQ(a.GetNonZeroBitCount(), 3);
  EXPECT_EQ(a.GetBitNoByBitPosition(0), 1);
  EXPECT_EQ(a.GetBitNoByBitPosition(2), 9);
  EXPECT_EQ(a.GetBitPositionByBitNo(3), 1);
  EXPECT_EQ(a.GetBitPositionByBitNo(4), 1);  // a clear bit: the rank of the set bit before it
  EXPECT_EQ(a.GetBitPositionByBitNo(0), -1);  // clear, and no set bit before it
  EXPECT_EQ(a.GetBitPositionByBitNo(9), 2);

  TKDRMemoryStream s;
  a.SaveToStream(s);
  // Bits 1 and 3 make the first byte 2 + 8 = 0x0A, and bit 9 is bit 1 of the second byte, 0x02.
  // Ten bits need two bytes after the 8-byte header.
  EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{10, 0, 0, 0, 3, 0, 0, 0, 0x0A, 0x02}));
}

TEST(TKDRBitsArray, RangeErrors) {
  TKDRBitsArray a;
  a.SetSize(10);
  a.SetBit(4, true);
  ExpectError([&] { a.GetBit(10); }, 10394, "Invalid bit no = 10, number of bits = 10 - Native error: 10394");
  ExpectError([&] { a.SetBit(12, true); }, 10395, "Invalid bit no = 12, number of bits = 10 - Native error: 10395");
  // For select, the limit in the message is the number of set bits, here 1, not the size of 10.
  ExpectError([&] { a.GetBitNoByBitPosition(1); }, 10428,
              "Invalid bit no = 1, number of bits = 1 - Native error: 10428");
  ExpectError([&] { a.GetBitPositionByBitNo(10); }, 10429,
              "Invalid bit no = 10, number of bits = 10 - Native error: 10429");
  // Negative numbers are refused the same way instead of reading before the buffer.
  ExpectError([&] { a.GetBit(-1); }, 10394, nullptr);
  ExpectError([&] { a.SetBit(-1, true); }, 10395, nullptr);
  ExpectError([&] { a.GetBitNoByBitPosition(-1); }, 10428, nullptr);
  ExpectError([&] { a.GetBitPositionByBitNo(-1); }, 10429, nullptr);
}

TEST(TKDRBitsArray, ShrinkingDropsTheBitsBeyondTheNewSize) {
  TKDRBitsArray a;
  a.SetSize(12);
  for (int32_t b : {2, 9, 10, 11}) a.SetBit(b, true);
  // Sizes 12 and 10 both take two bytes, so bits 10 and 11 stay inside the buffer and disappear
  // only if they are cleared. Otherwise growing back to 12 would show them again and the count of
  // 2 would be wrong.
  a.SetSize(10);
  EXPECT_EQ(a.GetNonZeroBitCount(), 2);
  a.SetSize(12);
  EXPECT_FALSE(a.GetBit(10));
  EXPECT_FALSE(a.GetBit(11));
  EXPECT_EQ(a.GetNonZeroBitCount(), 2);
  EXPECT_EQ(a.GetBitPositionByBitNo(11), 1);

  // The same after SetAllBits, which fills whole bytes.
  a.SetAllBits();
  EXPECT_EQ(a.GetNonZeroBitCount(), 12);
  a.SetSize(3);
  EXPECT_EQ(a.GetNonZeroBitCount(), 3);
  a.SetSize(16);
  EXPECT_EQ(a.GetNonZeroBitCount(), 3);
  for (int32_t b = 3; b < 16; ++b) EXPECT_FALSE(a.GetBit(b)) << b;

  a.SetSize(0);
  EXPECT_EQ(a.GetBits(), nullptr);
  EXPECT_EQ(a.GetNonZeroBitCount(), 0);
  a.SetSize(5);
  EXPECT_EQ(a.GetNonZeroBitCount(), 0);
}

TEST(TKDRBitsArray, FindAndFindBit) {
  TKDRBitsArray a;
  int32_t found = -7;
  EXPECT_FALSE(a.Find(true, true, 0, found));
  EXPECT_FALSE(a.FindBit(true, found));
  a.SetSize(20);
  EXPECT_FALSE(a.Find(true, true, 0, found));
  EXPECT_TRUE(a.FindBit(false, found));
  EXPECT_EQ(found, 0);
  a.SetBit(0, true);
  a.SetBit(5, true);
  a.SetBit(17, true);
  EXPECT_FALSE(a.Find(false, false, 0, found));  // backward from bit 0: nothing before it
  // Restart makes the search begin at the last bit, so the CurBitNo of 0 has no effect here.
  EXPECT_TRUE(a.Find(true, false, 0, found));
  EXPECT_EQ(found, 17);
  EXPECT_TRUE(a.Find(false, false, 17, found));
  EXPECT_EQ(found, 5);
  EXPECT_TRUE(a.Find(false, true, 5, found));
  EXPECT_EQ(found, 17);
  EXPECT_FALSE(a.Find(false, true, 17, found));
  a.SetAllBits();
  // Twenty bits occupy three bytes, which leaves four clear padding bits; a search that scanned
  // whole bytes would report bit 20.
  EXPECT_FALSE(a.FindBit(false, found));  // the padding bits of the last byte do not count
  a.SetBit(19, false);
  EXPECT_TRUE(a.FindBit(false, found));
  EXPECT_EQ(found, 19);
}

TEST(TKDRBitsArray, MatchesABruteForceModelOnRandomData) {
  std::mt19937 rng(20240301);
  for (int round = 0; round < 40; ++round) {
    TKDRBitsArray a;
    BitsModel m;
    for (int step = 0; step < 60; ++step) {
      const int op = static_cast<int>(rng() % 10);
      if (op == 0) {
        // Sizes run from 0 to 199, so empty arrays and partly used last bytes both occur.
        const int32_t n = static_cast<int32_t>(rng() % 200);
        a.SetSize(n);
        m.bits.resize(n, false);
      } else if (op == 1 && !m.bits.empty()) {
        a.SetAllBits();
        std::fill(m.bits.begin(), m.bits.end(), true);
      } else if (!m.bits.empty()) {
        // Dense and sparse phases.
        const int32_t b = static_cast<int32_t>(rng() % m.bits.size());
        // The chance of setting rather than clearing a bit rises from 10% in round 0 to 88% in
        // round 39.
        const bool v = (rng() % 100) < static_cast<unsigned>(round * 2 + 10);
        a.SetBit(b, v);
        m.bits[b] = v;
      }
      ExpectSameAsModel(a, m);
      // Find walks agree with the model in both directions.
      int32_t found;
      int32_t expected = -1;
      for (int32_t i = 0; i < static_cast<int32_t>(m.bits.size()); ++i)
        if (m.bits[i]) { expected = i; break; }
      ASSERT_EQ(a.Find(true, true, 0, found), expected >= 0);
      if (expected >= 0) {
        ASSERT_EQ(found, expected);
      }
      // Skipped once something has failed, since a mismatch found by ExpectSameAsModel does not
      // end this test. A cur of 0 leaves want at -1, because nothing lies before the first bit.
      if (!HasFailure() && !m.bits.empty()) {
        int32_t cur = static_cast<int32_t>(rng() % m.bits.size()), want = -1;
        for (int32_t i = cur - 1; i >= 0; --i)
          if (m.bits[i]) { want = i; break; }
        ASSERT_EQ(a.Find(false, false, cur, found), want >= 0);
        if (want >= 0) {
          ASSERT_EQ(found, want);
        }
      }
    }
  }
}

TEST(TKDRBitsArray, StreamRoundTrip) {
  std::mt19937 rng(3);
  for (int32_t n : {0, 1, 7, 8, 9, 64, 1000}) {
    TKDRBitsArray a;
    a.SetSize(n);
    BitsModel m;
    m.bits.resize(n, false);
    for (int32_t i = 0; i < n; ++i)
      if (rng() % 3 == 0) {
        a.SetBit(i, true);
        m.bits[i] = true;
      }
    TKDRMemoryStream s;
    a.SaveToStream(s);
    // Size 0 gives the 8 header bytes alone; sizes 7, 8 and 9 give 1, 1 and 2 bit bytes.
    EXPECT_EQ(s.GetSize(), 8 + (n + 7) / 8);
    s.SetPosition(0);
    TKDRBitsArray b;
    // The target already holds a set bit, so the load has to replace old contents and not merge
    // with them.
    b.SetSize(3);
    b.SetBit(1, true);
    b.LoadFromStream(s);
    ExpectSameAsModel(b, m);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
  }
}

// A stream of the given bytes.
std::unique_ptr<TKDRMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto s = std::make_unique<TKDRMemoryStream>();
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

TEST(TKDRBitsArray, DamagedStreamsGiveEngineErrorsAndLeaveTheArrayAlone) {
  const std::vector<uint8_t> good = {10, 0, 0, 0, 3, 0, 0, 0, 0x0A, 0x02};
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  std::vector<Case> cases;
  // Every proper prefix of the good stream is tried. The code tells which part is cut: the size (0
  // to 3 bytes), the set bit count (4 to 7) or the bit bytes (8 and 9).
  for (size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back({std::vector<uint8_t>(good.begin(), good.begin() + cut), cut < 4 ? 10401 : cut < 8 ? 10426 : 10402});
  cases.push_back({{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 10401});          // negative size
  cases.push_back({{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1}, 10402});       // far more bytes than the stream holds
  cases.push_back({{10, 0, 0, 0, 4, 0, 0, 0, 0x0A, 0x02}, 10426});         // count disagrees with the bits
  cases.push_back({{10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x02}, 10426});
  cases.push_back({{0, 0, 0, 0, 1, 0, 0, 0}, 10426});                     // set bits in an empty array
  for (const Case& c : cases) {
    // A fresh array with known contents for each case, so that a partly applied load would show up
    // in the checks after the error.
    TKDRBitsArray a;
    a.SetSize(4);
    a.SetBit(2, true);
    auto s = StreamOf(c.bytes);
    ExpectError([&] { a.LoadFromStream(*s); }, c.code, nullptr);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a.GetNonZeroBitCount(), 1);
    EXPECT_TRUE(a.GetBit(2));
  }
  // Padding bits stored beyond the size (a writer that filled whole bytes) are
  // dropped; the count then agrees with the remaining bits.
  auto s = StreamOf({3, 0, 0, 0, 3, 0, 0, 0, 0xFF});
  TKDRBitsArray a;
  a.LoadFromStream(*s);
  EXPECT_EQ(a.GetNonZeroBitCount(), 3);
  // Size 8 stays within the same byte, so the five padding bits of 0xFF would become visible here
  // if the load had kept them.
  a.SetSize(8);
  EXPECT_EQ(a.GetNonZeroBitCount(), 3);
  EXPECT_FALSE(a.GetBit(3));
}

}  // namespace
}  // namespace kdr
