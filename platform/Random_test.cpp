/*
 * Checks that the numbers stay within their limit, drawn from one thread and from several at once.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace plat {
namespace {

TEST(Random, StaysBelowTheLimitAndReachesEveryValue) {
  std::set<int32_t> seen;
  // With seven values, the chance that 2000 uniform draws miss a given one is (6/7)^2000, far
  // below one in 10^100.
  for (int i = 0; i < 2000; ++i) {
    const int32_t n = Random(7);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 7);
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(Random(1), 0);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
}

TEST(Random, ServesSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&bad, t] {
      for (int i = 0; i < 5000; ++i) {
        const int32_t n = Random(65535);
        if (n < 0 || n >= 65535) ++bad[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace plat
