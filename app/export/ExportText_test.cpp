#include "app/export/ExportText.h"

#include <gtest/gtest.h>

#include "app/export/ExportTestUtil.h"
#include "platform/AnsiText.h"
#include "platform/CodePages.h"

namespace qbx {
namespace {

const char16_t kSampleText[] =
    u"Plain bold and italic red\r\n"
    u"Заголовок 漢字 Ελληνικά\r\n"
    u"right \\ {braces} <tag> & \"quote\"\r\n"
    u"line one\r\nline two\ttab a link\r\n"
    u"picture: \r\n"
    u"1. first item\r\n"
    u"2. second item\r\n"
    u"cell A\r\ncell B\r\ncell C\r\ncell D\r\n"
    u"after the table\r\n";

TEST(ExportTextTest, UnicodeFileIsUtf16WithByteOrderMark) {
  const std::vector<uint8_t> bytes = UnicodeTextFile(test::SampleNote());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::u16string text;
  for (size_t i = 2; i < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  EXPECT_EQ(text, kSampleText);
}

TEST(ExportTextTest, AnsiFileIsInTheAnsiCodePage) {
  TNoteDocument doc = test::EmptyNote();
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {test::Run(0, u"Grüße — 漢字 €")};
  const std::vector<uint8_t> bytes = AnsiTextFile(doc);
  // Windows-1252 holds ü, ß, the dash and the euro; the Han characters become "?".
  const std::string expected = "Gr\xFC\xDF" "e \x97 ?? \x80\r\n";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(ExportTextTest, SampleAnsiTextKeepsLatinText) {
  const std::vector<uint8_t> bytes = AnsiTextFile(test::SampleNote());
  std::u16string back;
  ASSERT_TRUE(plat::CodePageToWide(plat::AnsiCodePage, std::string(bytes.begin(), bytes.end()), back));
  std::u16string expected = kSampleText;
  for (char16_t& c : expected)
    if (c > 0xFF) c = u'?';
  EXPECT_EQ(back, expected);
}

TEST(ExportTextTest, EmptyNoteIsOneEmptyLine) {
  EXPECT_EQ(DocumentText(test::EmptyNote()), u"\r\n");
  EXPECT_EQ(UnicodeTextFile(test::EmptyNote()), (std::vector<uint8_t>{0xFF, 0xFE, '\r', 0, '\n', 0}));
}

TEST(ExportTextTest, WriteFileBytesFailsClearlyForAMissingFolder) {
  EXPECT_THROW(WriteFileBytes("/nonexistent-folder-qbx/x.txt", std::string("x")), plat::Exception);
}

TEST(ExportTextTest, ALineIsARowOfDashesAcrossTheTextWidth) {
  EXPECT_EQ(DocumentText(test::LinesAndBreaksNote()), u"before\r\n" + std::u16string(80, u'-') + u"\r\nafter\r\n");
}

}  // namespace
}  // namespace qbx
