// Tests of the single-byte form of a text in a code page.
#include "app/shell/AnsiForm.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

TEST(AnsiForm, UA) {
  struct Case {
    std::u16string W;
    uint16_t CodePage;
    std::string Expected;
  } cases[] = {
      {u"Привет", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {u"Привет", 1252, "??????"},
      {u"Café Ölweg", 1252, "Caf\xE9 \xD6lweg"},
      {u"Café", 1251, "Caf?"},
      {u"Cafe\u0301", 1252, "Caf\xE9"},      // e and a combining acute make é
      {u"\u0438\u0306", 1251, "\xE9"},       // и and a combining breve make й
      {u"x\u0331y", 1252, "xy"},             // a mark without a precomposed letter is dropped
      {u"Straße €", 1252, "Stra\xDF\x65 \x80"},
      {u"", 1251, ""},
      {u"text", 4711, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UA(c.W, c.CodePage), c.Expected) << c.CodePage;
}

}  // namespace
}  // namespace qbx
