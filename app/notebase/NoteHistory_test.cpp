// Tests of the history of visited notes, as tables of visits and steps.
#include "app/notebase/NoteHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace qbx {
namespace {

std::vector<int32_t> Entries(const TNoteHistory& H) {
  std::vector<int32_t> out;
  // Stops at Last, so values left in the array beyond it are not compared.
  for (int32_t i = 0; i <= H.Last(); ++i) out.push_back(H.Entry(i));
  return out;
}

TEST(NoteHistory, VisitsGiveTheirEntries) {
  struct TCase {
    const char* Name;
    int32_t Start;
    std::vector<int32_t> Visits;
    std::vector<int32_t> Entries;
  };
  const TCase kCases[] = {
      {"A, B, A, B", 1, {2, 1, 2}, {1, 2, 1, 2}},
      {"a repeat keeps one entry", 1, {2, 2, 3}, {1, 2, 3}},
      {"the loaded note again", 1, {1}, {1}},
      {"no note at the load", 0, {5}, {0, 5}},
  };
  for (const TCase& c : kCases) {
    TNoteHistory h;
    h.Reset(c.Start);
    for (int32_t v : c.Visits) h.Record(v);
    EXPECT_EQ(Entries(h), c.Entries) << c.Name;
    // Record makes the entry it writes the last one too, so nothing lies ahead after a visit.
    EXPECT_EQ(h.Current(), h.Last()) << c.Name;
  }
}

TEST(NoteHistory, A101stVisitDropsTheOldest) {
  TNoteHistory h;
  h.Reset(1);
  // Reset stored visit 1, visits 2 to 101 fill entries 1 to 100, and visit 102 shifts them all
  // down by one.
  for (int32_t v = 2; v <= 102; ++v) h.Record(v);  // 102 visits in all
  EXPECT_EQ(h.Current(), 100);
  EXPECT_EQ(h.Entry(0), 2);
  EXPECT_EQ(h.Entry(100), 102);
  // Step 1 returns 101 from entry 99, step 100 returns 2 from entry 0.
  for (int32_t step = 1; step <= 100; ++step) EXPECT_EQ(h.Back(), 102 - step);
  EXPECT_EQ(h.Current(), 0);
  EXPECT_EQ(h.Back(), 2);  // no further
}

TEST(NoteHistory, BackAtZeroStaysAndReselects) {
  TNoteHistory h;
  h.Reset(7);
  EXPECT_EQ(h.Back(), 7);
  EXPECT_EQ(h.Current(), 0);
  // Passing true shows that the result comes from the indexes: returning Previous would fail here.
  EXPECT_FALSE(h.BackEnabled(true));
  EXPECT_FALSE(h.ForwardEnabled(true));
}

TEST(NoteHistory, StepsAndTheirButtons) {
  TNoteHistory h;
  h.Reset(1);
  h.Record(2);
  h.Record(3);
  // Each Previous is the opposite of the expected answer, so handing it back cannot pass.
  EXPECT_TRUE(h.BackEnabled(false));
  EXPECT_FALSE(h.ForwardEnabled(true));
  EXPECT_EQ(h.Back(), 2);
  EXPECT_TRUE(h.BackEnabled(false));
  EXPECT_TRUE(h.ForwardEnabled(false));
  EXPECT_EQ(h.Forward(), 3);
  EXPECT_EQ(h.Forward(), 3);  // no further
  EXPECT_EQ(h.Back(), 2);
  EXPECT_EQ(h.Back(), 1);
  EXPECT_FALSE(h.BackEnabled(true));
  // A visit after going back drops the entries beyond it.
  h.Record(5);
  // The visit at index 0 writes entry 1 and sets Last to 1; the 3 still stored in entry 2 is out
  // of Forward's reach.
  EXPECT_EQ(Entries(h), (std::vector<int32_t>{1, 5}));
  EXPECT_FALSE(h.ForwardEnabled(true));
}

}  // namespace
}  // namespace qbx
