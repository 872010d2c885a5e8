/*
 * Checks the message text and the NativeError field of EKDRException for both constructors. The
 * two pad a short code differently, so the tests use codes below five digits to tell them apart.
 * The remaining cases cover arguments that do not fit the text and a handler that catches the base
 * class.
 */
#include "engine/foundation/KDRExcept.h"

#include <gtest/gtest.h>

namespace kdr {
namespace {

TEST(KDRExcept, FixedTextCarriesZeroPaddedCode) {
  EKDRException e(30005, "Invalid pointer");
  EXPECT_STREQ(e.what(), "Invalid pointer - Native error: 30005");
  EXPECT_EQ(e.NativeError, 30005);
  EXPECT_EQ(std::string(EKDRException(2011, "x").what()), "x - Native error: 02011");
  EXPECT_EQ(std::string(EKDRException(0, "x").what()), "x - Native error: 00000");
}

TEST(KDRExcept, FormattedTextCarriesBlankPaddedCode) {
  EKDRException e(30004, "Memory limit exceeded (Limit = %d bytes)", {1048576});
  EXPECT_STREQ(e.what(), "Memory limit exceeded (Limit = 1048576 bytes) - Native error: 30004");
  // The empty argument list is enough to select the formatting constructor, hence the blank
  // instead of a zero.
  EXPECT_EQ(std::string(EKDRException(2156, "x", {}).what()), "x - Native error:  2156");
  EXPECT_EQ(std::string(EKDRException(0, "x", {}).what()), "x - Native error:     0");
}

TEST(KDRExcept, BadArgumentsFallBackToUnformattedText) {
  EKDRException e(10001, "Table %s field %s", {"a"});
  EXPECT_STREQ(e.what(), "Table %s field %s Arguments are invalid! - Native error: 10001");
  // The number of arguments is right here, but a string cannot serve %d.
  EKDRException wrongKind(10002, "Count %d", {"text"});
  EXPECT_STREQ(wrongKind.what(), "Count %d Arguments are invalid! - Native error: 10002");
}

TEST(KDRExcept, HandlerReadsCodeWithoutParsing) {
  try {
    throw EKDRException(20056, "Buffer size exceeded");
  } catch (const plat::Exception& e) {
    auto* k = dynamic_cast<const EKDRException*>(&e);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->NativeError, 20056);
  }
}

}  // namespace
}  // namespace kdr
