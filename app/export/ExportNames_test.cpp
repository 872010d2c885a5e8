/*
 * Pins down the exact output of the text routines behind export file names and embedded video
 * HTML. Each test calls a routine directly on literal strings and shares no state with the others.
 * CheckFilename edits its argument in place, so its tests inspect the string they passed, while
 * the other routines return their result.
 */
#include "app/export/ExportNames.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

TEST(ExportNamesTest, TextBeforeTab) {
  EXPECT_EQ(TextBeforeTab("RTF File\t.rtf"), "RTF File");
  EXPECT_EQ(TextBeforeTab("a\tb\tc"), "a");
  // A TAB at index 0 gives an empty prefix, the same result as a text with no TAB.
  EXPECT_EQ(TextBeforeTab("\t.rtf"), "");
  // Without a TAB nothing comes before one.
  EXPECT_EQ(TextBeforeTab("RTF File"), "");
}

TEST(ExportNamesTest, CheckFilenameReplacesEveryReservedCharacter) {
  const std::pair<std::string, std::string> kCases[] = {
      {"a/b:c?", "a_b-c_"}, {"x*y|z", "xxy!z"}, {"<a>\\\"b\"", "(a)_'b'"},
      {" .name. ", " .name. "}, {"tab\there", "tab\there"}, {"Заметка: 1", "Заметка- 1"},
  };
  for (auto [in, expected] : kCases) {
    std::string name = in;
    CheckFilename(name);
    EXPECT_EQ(name, expected) << in;
  }
}

TEST(ExportNamesTest, CutToBytesKeepsWholeCharacters) {
  // For the third name and Max 3, the byte at index 3 is a continuation byte, so the cut steps
  // back to index 2 and leaves "ab". The last case steps back to 0 and leaves nothing.
  const struct {
    std::string Name;
    size_t Max;
    std::string Expected;
  } kCases[] = {
      {"short", 255, "short"},
      {std::string(300, 'a'), 255, std::string(255, 'a')},
      {"ab\xD0\x96", 3, "ab"},                   // a two-byte letter that would be halved
      {"a\xE4\xB8\xAD", 3, "a"},                // a three-byte one
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},  // a four-byte one that just fits
      {"\xF0\x9F\x98\x80", 2, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(CutToBytes(c.Name, c.Max), c.Expected) << c.Name;
}

TEST(ExportNamesTest, CheckFilenameCutsLongNamesTo255) {
  std::string name(300, 'n');
  CheckFilename(name);
  EXPECT_EQ(name, std::string(255, 'n'));
  std::string exact(255, 'e');
  CheckFilename(exact);
  EXPECT_EQ(exact.size(), 255u);
  // Counted in UTF-16 units; a character outside the basic plane that the
  // cut would halve goes as a whole.
  std::string wide = std::string(254, 'w');
  // Each emoji takes two UTF-16 units, making 254 + 20 = 274. The 255th unit is a high surrogate,
  // so the cut drops to 254.
  for (int i = 0; i < 10; ++i) wide += "\U0001F600";
  CheckFilename(wide);
  EXPECT_EQ(wide, std::string(254, 'w'));
  std::string cyrillic;
  for (int i = 0; i < 300; ++i) cyrillic += "ж";
  CheckFilename(cyrillic);
  // 255 kept units take 510 UTF-8 bytes here, which is why the byte limit needs CutToBytes as
  // well.
  EXPECT_EQ(cyrillic.size(), 255u * 2);
}

TEST(ExportNamesTest, ExtractFileNameNoExt) {
  EXPECT_EQ(ExtractFileNameNoExt("report.final.txt"), "report.final");
  EXPECT_EQ(ExtractFileNameNoExt("notes"), "notes");
  EXPECT_EQ(ExtractFileNameNoExt("C:\\my.docs\\readme"), "C:\\my");
  EXPECT_EQ(ExtractFileNameNoExt("/out/page.htm"), "/out/page");
  EXPECT_EQ(ExtractFileNameNoExt("name."), "name");
}

TEST(ExportNamesTest, FlashVideoHtmlLinesEndWithLfCr) {
  EXPECT_EQ(FlashVideoHtml(320, 240, "http://v.example/m.swf"),
            "<object width=\"320\" height=\"240\">\n\r"
            "<param name=\"movie\" value=\"http://v.example/m.swf\"></param>\n\r"
            "<param name=\"allowFullScreen\" value=\"true\"></param>\n\r"
            "<param name=\"allowscriptaccess\" value=\"always\"></param>\n\r"
            "<embed src=\"http://v.example/m.swf\" type=\"application/x-shockwave-flash\" allowscriptaccess=\"always\" "
            "allowfullscreen=\"true\" width=\"320\" height=\"240\"></embed>\n\r"
            "</object>\n\r");
}

TEST(ExportNamesTest, FlashVideoAddressCannotEndItsAttribute) {
  const std::string html = FlashVideoHtml(1, 2, "m.swf\"><script>x</script>&");
  // The address is written into both the param and the embed element, so this searches the whole
  // output.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("value=\"m.swf&quot;&gt;&lt;script&gt;x&lt;/script&gt;&amp;\""), std::string::npos);
}

}  // namespace
}  // namespace qbx
