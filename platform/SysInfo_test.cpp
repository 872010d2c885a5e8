// Tests of the system version probe's reading of a release text.
#include "platform/SysInfo.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(SystemVersion, TheReleaseTextGivesMajorAndMinor) {
  struct TCase {
    const char* Release;
    int32_t Major, Minor;
  } cases[] = {{"6.1.0-13-amd64", 6, 1}, {"10.0", 10, 0}, {"5", 5, 0}, {"4.x", 4, 0},
               {"", 0, 0},               {"abc", 0, 0},  {"-3.2", 0, 0}, {nullptr, 0, 0}};
  for (const TCase& c : cases) {
    const TSystemVersion v = ParseSystemVersion(c.Release);
    EXPECT_EQ(v.Major, c.Major) << (c.Release ? c.Release : "null");
    EXPECT_EQ(v.Minor, c.Minor) << (c.Release ? c.Release : "null");
  }
  EXPECT_GT(GetSystemVersion().Major, 0);
}

}  // namespace
}  // namespace plat
