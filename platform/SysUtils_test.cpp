/*
 * Tests the text helpers by comparing exact results. Format is run through a table of format,
 * arguments and expected text, then through calls that must raise EConvertError. UpperCase and
 * QuotedStr are checked on ordinary text and on edges such as empty input.
 */
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

struct FormatCase {
  const char* format;
  FormatArgs args;
  const char* expected;
};

TEST(Format, Directives) {
  const FormatCase cases[] = {
      {"%d", {42}, "42"},
      {"%.5d", {2011}, "02011"},
      {"%.5d", {-12}, "-00012"},
      {"%5d", {2156}, " 2156"},
      {"%-5d|", {7}, "7    |"},
      {"%s and %s", {"a", std::string("b")}, "a and b"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%*d", {4, 1}, "   1"},
      {"%1:s %0:s", {"x", "y"}, "y x"},
      {"%x", {255}, "FF"},
      {"%.2f", {3.14159}, "3.14"},
      {"%n", {1234567.5}, "1,234,567.50"},
      {"100%%", {}, "100%"},
      {"%u", {4294967295u}, "4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(Format, MismatchRaisesConvertError) {
  EXPECT_THROW(Format("%s %s", {"a"}), EConvertError);
  EXPECT_THROW(Format("%d", {"a"}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
  EXPECT_THROW(Format("%", {}), EConvertError);
  // The argument is supplied so that the unknown letter, not a missing argument, causes the error.
  EXPECT_THROW(Format("%q", {1}), EConvertError);
}

TEST(UpperCase, ChangesAsciiLettersOnly) {
  EXPECT_EQ(UpperCase("abc_Xyz 09"), "ABC_XYZ 09");
  EXPECT_EQ(UpperCase("\xc3\xa4\xc3\xb6"), "\xc3\xa4\xc3\xb6");  // UTF-8 umlauts stay as they are
  EXPECT_EQ(UpperCase(""), "");
}

TEST(QuotedStr, DoublesEveryInnerQuote) {
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(QuotedStr("plain"), "'plain'");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  // Two inner quotes become four, and the enclosing pair makes six.
  EXPECT_EQ(QuotedStr("''"), "''''''");
}

}  // namespace
}  // namespace plat
