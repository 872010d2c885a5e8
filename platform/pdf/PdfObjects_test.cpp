// Tests of the PDF object reader and writer: a file written and read back
// keeps its objects, strings and streams; damaged files raise TPdfError.
#include <gtest/gtest.h>

#include "platform/pdf/PdfObjects.h"

namespace plat::pdf {
namespace {

// Checks the PDF layer from both ends: a small document built in memory goes through WritePdf and
// ParsePdf, and hand-written text goes straight to the parser. The shared document has two pages,
// 3 and 5, that use one content stream, 4, so page numbers and object numbers differ. Faults in
// syntax are expected from ParsePdf itself, faults in the page tree not until PageNumbers walks
// it.
TPdfFile SmallFile() {
  TPdfFile f;
  TPdfObject catalog = TPdfObject::MakeDict();
  catalog.Set("Type", TPdfObject::MakeName("Catalog"));
  catalog.Set("Pages", TPdfObject::MakeRef(2));
  f.Objects[1].Value = catalog;
  TPdfObject pages = TPdfObject::MakeDict();
  pages.Set("Type", TPdfObject::MakeName("Pages"));
  pages.Set("Kids", TPdfObject::MakeArray({TPdfObject::MakeRef(3), TPdfObject::MakeRef(5)}));
  pages.Set("Count", TPdfObject::MakeInt(2));
  f.Objects[2].Value = pages;
  TPdfObject page = TPdfObject::MakeDict();
  page.Set("Type", TPdfObject::MakeName("Page"));
  page.Set("Parent", TPdfObject::MakeRef(2));
  page.Set("Contents", TPdfObject::MakeRef(4));
  f.Objects[3].Value = page;
  f.Objects[5].Value = page;
  TPdfObject content = TPdfObject::MakeDict();
  f.Objects[4].Value = content;
  f.Objects[4].HasStream = true;
  // The count of 19 is needed because the zero byte would end a plain C string after "endstrea".
  // That near miss of the closing keyword and the line ends inside must come back untouched.
  f.Objects[4].Stream = std::string("BT endstrea\0m \n\r ET", 19);
  TPdfObject info = TPdfObject::MakeDict();
  // Brackets and the backslash have a meaning inside a PDF string, so this title tests that they
  // survive the round trip.
  info.Set("Title", TPdfObject::MakeString("a (nested) \\ title"));
  info.Set("Subject", TPdfObject::MakeString(PdfTextString("Заметки 笔记")));
  // A blank would end a PDF name and # starts a hex escape, so this key has to be escaped when
  // written.
  info.Set("Odd Name#", TPdfObject::MakeReal(-1.5));
  f.Objects[6].Value = info;
  f.Trailer.Set("Root", TPdfObject::MakeRef(1));
  f.Trailer.Set("Info", TPdfObject::MakeRef(6));
  return f;
}

TEST(PdfObjectsTest, WrittenFileReadsBackWithItsObjectsStringsAndStreams) {
  const std::string bytes = WritePdf(SmallFile());
  TPdfFile back = ParsePdf(bytes);
  EXPECT_EQ(back.Version, "1.7");
  // Pages come in the order of Kids; object 4 lies between them but is no page.
  EXPECT_EQ(back.PageNumbers(), (std::vector<int32_t>{3, 5}));
  ASSERT_NE(back.Find(4), nullptr);
  EXPECT_TRUE(back.Find(4)->HasStream);
  EXPECT_EQ(back.Find(4)->Stream, std::string("BT endstrea\0m \n\r ET", 19));
  // SmallFile sets no Length, so the entry is added on the way through the file.
  EXPECT_EQ(back.Find(4)->Value.Get("Length")->AsInt(), 19);
  TPdfObject* info = back.Info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Get("Title")->Text, "a (nested) \\ title");
  EXPECT_EQ(PdfTextToUtf8(info->Get("Subject")->Text), "Заметки 笔记");
  // A real is compared by its text, which is written with four decimals: -1.5 becomes -1.5000.
  EXPECT_EQ(info->Get("Odd Name#")->Text, "-1.5000");
  // The same objects write the same bytes again.
  EXPECT_EQ(WritePdf(back), bytes);
}

TEST(PdfObjectsTest, CrossReferenceOffsetsPointAtTheObjects) {
  const std::string bytes = WritePdf(SmallFile());
  const size_t start = bytes.rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  // The keyword and its line end take 10 bytes; stoul then reads the digits and stops at the next
  // line end.
  const size_t xref = std::stoul(bytes.substr(start + 10));
  ASSERT_EQ(bytes.substr(xref, 5), "xref\n");
  // Entry 3 of the table, after "xref\n0 7\n" and entries 0 to 2.
  const size_t entry = bytes.find('\n', xref + 5) + 1 + 3 * 20;
  // An entry starts with the offset as ten digits, padded with zeros and counted from the start of
  // the file.
  const size_t offset = std::stoul(bytes.substr(entry, 10));
  EXPECT_EQ(bytes.substr(offset, 8), "3 0 obj\n");
}

TEST(PdfObjectsTest, ReadsTheSyntaxOfOtherWriters) {
  // The cross-reference table holds just the entry of object 0 and startxref says 0, so the
  // objects have to be found without any offsets.
  const std::string text =
      "%PDF-1.4\n%comment\n"
      "1 0 obj <</Type/Catalog/Pages 2 0 R/A[1 2.5 -3 (x\\051\\\ny) <41 42 4>]/N /A#20B>> endobj\n"
      "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
      "3 0 obj <</Type /Page /Contents 4 0 R>> endobj\n"
      "4 0 obj <</Length 5 0 R>>\nstream\r\nabc\r\nendstream endobj\n"
      "5 0 obj 3 endobj\n"
      "xref\n0 6\n0000000000 65535 f \n"
      "trailer <</Root 1 0 R /Size 6>>\nstartxref\n0\n%%EOF\n";
  TPdfFile f = ParsePdf(text);
  EXPECT_EQ(f.Version, "1.4");
  EXPECT_EQ(f.PageNumbers(), (std::vector<int32_t>{3}));
  const TPdfObject* a = f.Catalog()->Get("A");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Items.size(), 5u);
  // Octal 051 is 41, the closing bracket, and a backslash before a line end joins the lines, so
  // neither adds a character of its own.
  EXPECT_EQ(a->Items[3].Text, "x)y");
  // Blanks between hex digits are skipped and a missing last digit counts as 0: 4 becomes 40,
  // which is "@".
  EXPECT_EQ(a->Items[4].Text, "AB@");
  EXPECT_TRUE(a->Items[4].Hex);
  EXPECT_TRUE(f.Catalog()->Get("N")->IsName("A B"));
  // The length is an object that comes later: the stream ends at "endstream".
  EXPECT_EQ(f.Find(4)->Stream, "abc");
}

TEST(PdfObjectsTest, DamagedFilesRaiseAClearError) {
  const std::string good = WritePdf(SmallFile());
  const std::vector<std::string> damaged = {
      "",
      "%PDF-1.7\n",                                              // no trailer
      "not a pdf",
      good.substr(0, good.size() / 2),                           // cut in the middle
      "%PDF-1.7\n1 0 obj <</A [1 2 endobj trailer <<>>",         // array not closed
      "%PDF-1.7\n1 0 obj (abc endobj",                           // string not closed
      "%PDF-1.7\n1 0 obj <</Length 3>> stream\nabc",             // stream not ended
      "%PDF-1.7\n1000001 0 obj 1 endobj trailer <<>>",           // number out of range
      "%PDF-1.7\n1 0 obj <<1 2>> endobj trailer <<>>",           // key not a name
      "%PDF-1.7\n1 0 obj <ZZ> endobj trailer <<>>",              // not hex
      "%PDF-1.7\n1 0 obj " + std::string(200, '[') + " endobj",  // nested too deeply
  };
  // The start of the text is added to the message, since one loop covers all the cases.
  for (const std::string& d : damaged) EXPECT_THROW(ParsePdf(d), TPdfError) << d.substr(0, 60);
}

TEST(PdfObjectsTest, BrokenPageTreesRaise) {
  // In the third tree node 2 lists itself as its child, so a walk that did not notice would never
  // end.
  const std::vector<std::string> trees = {
      "trailer <</Root 1 0 R>>",                                                            // no catalog
      "1 0 obj <</Pages 2 0 R>> endobj trailer <</Root 1 0 R>>",                            // missing node
      "1 0 obj <</Pages 2 0 R>> endobj 2 0 obj <</Kids [2 0 R]>> endobj trailer <</Root 1 0 R>>",  // loop
      "1 0 obj <</Pages 2 0 R>> endobj 2 0 obj <</Kids [7]>> endobj trailer <</Root 1 0 R>>",      // no reference
  };
  for (const std::string& t : trees) {
    // Parsing stands outside the expectation: these files are sound as syntax, and an error here
    // would fail the test.
    TPdfFile f = ParsePdf("%PDF-1.7\n" + t);
    EXPECT_THROW(f.PageNumbers(), TPdfError) << t;
  }
}

TEST(PdfObjectsTest, TextStringsTakeUtf16OnlyWhenNeeded) {
  EXPECT_EQ(PdfTextString("Notes 1"), "Notes 1");
  // FE FF marks UTF-16 with the high byte first; the length is given because of the zero byte in
  // 00 E9.
  EXPECT_EQ(PdfTextString("é"), std::string("\xFE\xFF\x00\xE9", 4));
  // U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D
  // and lower ten bits 0x200 give DE00.
  EXPECT_EQ(PdfTextString("\xF0\x9F\x98\x80"), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
  EXPECT_EQ(PdfTextToUtf8(PdfTextString("\xF0\x9F\x98\x80 ok")), "\xF0\x9F\x98\x80 ok");
}

}  // namespace
}  // namespace plat::pdf
