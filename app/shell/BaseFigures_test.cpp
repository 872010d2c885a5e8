// Tests of the Database menu's figure texts: the file size mask, the
// unreadable values and the cipher names.
#include "app/shell/BaseFigures.h"

#include <gtest/gtest.h>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// Checks the figure texts without a window or a base, from plain sizes and from TBaseFigures
// values filled by hand.
TEST(BaseFigures, TheFileSizeMaskGroupsRightAlignedDigits) {
  // The cases cover zero, both sides of the first group's edge, exactly nine digits, and ten,
  // where the padding ends and the text grows.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "          0"},          {999, "        999"},           {1000, "      1 000"},
      {12345, "     12 345"},      {123456789, "123 456 789"},      {1234567890, "1 234 567 890"},
  };
  for (auto [size, text] : cases) EXPECT_EQ(FormatFileSize(size), text) << size;
}

TEST(BaseFigures, UnreadableValuesAndCiphers) {
  TLanguages l;
  TBaseFigures unknown;
  // A default TBaseFigures counts as unread, so this one comparison covers the substitutes and the
  // order of all eight lines.
  EXPECT_EQ(BaseFigureTexts(unknown, l),
            (std::vector<std::string>{"Nodes: ???", "Compression: ???", "Attachments: 0", "Icons: 0", "Filesize:",
                                      "Last modified: -", "Maximum users: 0", "Encryption: None"}));
  // Takes both ends of the cipher list and the numbers just outside them, -1 and 8.
  const std::pair<int32_t, const char*> ciphers[] = {
      {-1, "None"}, {0, "Rijndael (AES), 128 bit"}, {4, "Blowfish, 448 bit"}, {7, "Square"}, {8, "None"}};
  for (auto [cipher, name] : ciphers) {
    TBaseFigures f;
    f.Cipher = cipher;
    EXPECT_EQ(BaseFigureTexts(f, l)[7], std::string("Encryption: ") + name) << cipher;
  }
  l.UILanguage = LangRussian;
  EXPECT_EQ(BaseFigureTexts(unknown, l)[7], "Шифрование: Нет");
}

}  // namespace
}  // namespace qbx
