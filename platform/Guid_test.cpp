/*
 * Checks the GUID text form against one fixed value, then creates a thousand GUIDs and checks the
 * length, version, variant, alphabet and distinctness of their texts.
 */
#include "platform/Guid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace plat {
namespace {

TEST(Guid, TextForm) {
  TGUID g;
  g.D1 = 0x0123ABCD;
  g.D2 = 0x4567;
  g.D3 = 0x89EF;
  const uint8_t d4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (int i = 0; i < 8; ++i) g.D4[i] = d4[i];
  EXPECT_EQ(GUIDToString(g), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
}

TEST(Guid, NewGuidsAreDistinctVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string s = GUIDToString(CreateGUID());
    ASSERT_EQ(s.size(), 38u);
    EXPECT_EQ(s[15], '4');  // version nibble
    // Index 20 starts the fourth group, the high half of D4[0]; its top bits are 10, leaving 8 to
    // B.
    EXPECT_NE(std::string("89AB").find(s[20]), std::string::npos);  // variant
    for (char c : s) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F') ||
                                 c == '{' || c == '}' || c == '-') << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace plat
