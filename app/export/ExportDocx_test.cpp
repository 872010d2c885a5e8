/*
 * Exports small notes with WriteDocx, unpacks the resulting bytes and compares the XML with what
 * each note should give. The fixture's Zip does the export and checks the archive as a whole, so
 * the tests that use it also check that its XML parts parse. From there a test either has ReadBody
 * turn the document part into paragraphs and runs, or has CellBorders or TableShape boil it down
 * to strings that show borders and nesting. Where the order or exact spelling of elements matters,
 * the raw XML is searched instead. The ZIP writer has a test of its own, which needs no fixture.
 */
#include "app/export/ExportDocx.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QXmlStreamReader>

#include "app/export/ExportTestUtil.h"
#include "app/export/ZipTestReader.h"
#include "app/export/ZipWriter.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// What the tests read of a document.xml: each paragraph's text, its
// alignment, and each run's properties.
struct TDocxRun {
  QString Text;
  bool Bold = false, Italic = false, Underline = false;
  // The attribute values as they stand in the XML, empty where the run has none; Size is thus in
  // half points.
  QString Color, Fill, Size, Font;
  bool InLink = false;
};
// TableDepth counts the tables open around the paragraph, 0 in the body. Text joins the runs, so a
// list item's text begins with its marker and a TAB.
struct TDocxPara {
  QString Align;
  int TableDepth = 0;
  std::vector<TDocxRun> Runs;
  QString Text() const {
    QString t;
    for (const TDocxRun& r : Runs) t += r.Text;
    return t;
  }
};
// Embeds and LinkIds hold relationship ids in document order, to be looked up in the relationships
// part. Tables counts nested ones too, and Cells counts cell elements, so a cell over two rows
// counts twice.
struct TDocxBody {
  bool WellFormed = false;
  std::vector<TDocxPara> Paras;
  QStringList Embeds, LinkIds;
  int Tables = 0, Cells = 0;
};

// Reads the XML as a stream with one paragraph and one run being filled at a time. That is enough
// because the writer puts tables between paragraphs and not inside them.
TDocxBody ReadBody(const std::string& Xml) {
  TDocxBody body;
  QXmlStreamReader x(QByteArray::fromStdString(Xml));
  TDocxPara para;
  TDocxRun run;
  int depth = 0;
  bool inLink = false, inRun = false, inText = false;
  while (!x.atEnd()) {
    x.readNext();
    // Names are compared with their prefix, so the tests depend on the prefixes the writer
    // declares.
    const QString name = x.qualifiedName().toString();
    if (x.isStartElement()) {
      const auto a = x.attributes();
      // The inRun conditions matter: shading also occurs in paragraph, table and cell properties,
      // and w:tab also declares a tab stop. Without them those would be taken for a run's fill or
      // text.
      if (name == "w:tbl") ++depth, ++body.Tables;
      else if (name == "w:tc") ++body.Cells;
      else if (name == "w:p") para = TDocxPara{}, para.TableDepth = depth;
      else if (name == "w:jc") para.Align = a.value("w:val").toString();
      else if (name == "w:hyperlink") inLink = true, body.LinkIds << a.value("r:id").toString();
      else if (name == "w:r") run = TDocxRun{}, run.InLink = inLink, inRun = true;
      else if (inRun && name == "w:b") run.Bold = true;
      else if (inRun && name == "w:i") run.Italic = true;
      else if (inRun && name == "w:u") run.Underline = true;
      else if (inRun && name == "w:color") run.Color = a.value("w:val").toString();
      else if (inRun && name == "w:shd") run.Fill = a.value("w:fill").toString();
      else if (inRun && name == "w:sz") run.Size = a.value("w:val").toString();
      else if (inRun && name == "w:rFonts") run.Font = a.value("w:ascii").toString();
      else if (name == "w:t") inText = true;
      else if (inRun && name == "w:tab") run.Text += '\t';
      else if (inRun && name == "w:br") run.Text += QChar(0x2028);
      else if (name == "a:blip") body.Embeds << a.value("r:embed").toString();
    } else if (x.isEndElement()) {
      // A run joins its paragraph, and a paragraph the body, when its element closes and its
      // contents are complete.
      if (name == "w:tbl") --depth;
      else if (name == "w:p") body.Paras.push_back(para);
      else if (name == "w:hyperlink") inLink = false;
      else if (name == "w:r") para.Runs.push_back(run), inRun = false;
      else if (name == "w:t") inText = false;
    } else if (x.isCharacters() && inText) {
      // The reader may deliver one text in several pieces, so they are appended. Characters
      // outside w:t are ignored.
      run.Text += x.text();
    }
  }
  // atEnd is also true after an error, so the loop ends on broken XML with what was read up to
  // there; this flag tells the two apart.
  body.WellFormed = !x.hasError();
  return body;
}

class ExportDocxTest : public ::testing::Test {
protected:
  // The application is set up before Zip asks for its palette.
  void SetUp() override { test::App(); }
  // Exports the note and returns the archive's entries after checking that it reads back, that the
  // four fixed parts are present once and that its XML parts are well formed.
  test::TZipContents Zip(const TNoteDocument& Doc) {
    const test::TZipContents zip = test::ReadZip(WriteDocx(Doc, QGuiApplication::palette()));
    // EXPECT is used because ASSERT can't stand in a function that returns a value; the checks
    // below run even if this one fails.
    EXPECT_TRUE(zip.Ok);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels"})
      EXPECT_EQ(zip.Entries.count(part), 1u) << part;
    for (const auto& [name, content] : zip.Entries) {
      // Pictures are passed over, as their names contain neither ending.
      if (name.find(".xml") == std::string::npos && name.find(".rels") == std::string::npos) continue;
      QXmlStreamReader x(QByteArray::fromStdString(content));
      while (!x.atEnd()) x.readNext();
      EXPECT_FALSE(x.hasError()) << name << ": " << x.errorString().toStdString();
    }
    return zip;
  }
  // Finds the first run that contains Text, which must lie within a single run. The pointers lead
  // into Body and hold as long as it does. Para is set on a match and otherwise keeps its old
  // value, so a test that reuses the variable could see the paragraph of an earlier search.
  static const TDocxRun* FindRun(const TDocxBody& Body, const QString& Text, const TDocxPara** Para = nullptr) {
    for (const TDocxPara& p : Body.Paras)
      for (const TDocxRun& r : p.Runs)
        if (r.Text.contains(Text)) {
          if (Para) *Para = &p;
          return &r;
        }
    return nullptr;
  }
};

TEST(ZipWriterTest, EntriesReadBackWhole) {
  TZipWriter zip;
  std::string big;
  // A pattern that repeats after seven letters packs well, so the size check below shows that
  // entries really are compressed.
  for (int i = 0; i < 100000; ++i) big += static_cast<char>('a' + i % 7);
  zip.Add("a.txt", std::string("hello"));
  // A name outside ASCII, and bytes that include 0 and 255, which handling the data as text could
  // spoil.
  zip.Add("dir/ünïcode.bin", std::vector<uint8_t>{0, 1, 2, 255});
  zip.Add("empty", std::string());
  zip.Add("big", big);
  const std::string bytes = zip.Finish();
  EXPECT_LT(bytes.size(), big.size() / 10);
  const test::TZipContents read = test::ReadZip(bytes);
  ASSERT_TRUE(read.Ok);
  EXPECT_EQ(read.Entries.size(), 4u);
  EXPECT_EQ(read.Entries.at("a.txt"), "hello");
  // The length is given because the data begins with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(read.Entries.at("dir/ünïcode.bin"), std::string("\0\1\2\xff", 4));
  EXPECT_EQ(read.Entries.at("empty"), "");
  EXPECT_EQ(read.Entries.at("big"), big);
  // A damaged byte in an entry's data fails its check.
  std::string damaged = bytes;
  // XOR with a value other than zero is sure to change the byte, whatever it held.
  damaged[40] = static_cast<char>(damaged[40] ^ 0x55);
  EXPECT_FALSE(test::ReadZip(damaged).Ok);
}

// Follows one note with many features through the whole export: texts first, then the look of
// chosen runs and paragraphs, then the table, and at last the relationships and the picture.
TEST_F(ExportDocxTest, SampleReadsBackWithItsLook) {
  const test::TZipContents zip = Zip(test::SampleNote());
  const TDocxBody body = ReadBody(zip.Entries.at("word/document.xml"));
  ASSERT_TRUE(body.WellFormed);
  QStringList texts;
  for (const TDocxPara& p : body.Paras) texts << p.Text();
  // The third text comes back unchanged only if its angle brackets, ampersand and quotes were
  // escaped. The list items show their markers with the numbers counted up.
  EXPECT_EQ(texts, (QStringList{"Plain bold and italic red", QString::fromUtf8("Заголовок 漢字 Ελληνικά"),
                                "right \\ {braces} <tag> & \"quote\"",
                                QString("line one") + QChar(0x2028) + "line two\ttab a link", "picture: ",
                                "1.\tfirst item", "2.\tsecond item", "cell A", "cell B", "cell C", "cell D",
                                "after the table"}));
  const TDocxPara* para = nullptr;
  const TDocxRun* run = FindRun(body, "bold", &para);
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->Bold);
  // Half points: 20 is a size of 10 points, and the heading's 48 below is 24.
  EXPECT_EQ(run->Size, "20");
  EXPECT_EQ(run->Font, "DejaVu Sans");
  EXPECT_EQ(para->Align, "left");
  run = FindRun(body, "italic red");
  EXPECT_TRUE(run->Italic);
  // The bold of the run before must not carry over to this one.
  EXPECT_FALSE(run->Bold);
  EXPECT_EQ(run->Color, "FF0000");
  EXPECT_EQ(run->Fill, "FFFF00");
  run = FindRun(body, QString::fromUtf8("Заголовок"), &para);
  EXPECT_EQ(run->Size, "48");
  EXPECT_EQ(run->Color, "0000FF");
  EXPECT_EQ(para->Align, "center");
  FindRun(body, "right", &para);
  EXPECT_EQ(para->Align, "right");
  FindRun(body, "line one", &para);
  EXPECT_EQ(para->Align, "both");
  run = FindRun(body, "a link");
  EXPECT_TRUE(run->InLink);
  EXPECT_TRUE(run->Underline);
  EXPECT_EQ(body.Tables, 1);
  EXPECT_EQ(body.Cells, 4);
  FindRun(body, "cell D", &para);
  EXPECT_EQ(para->TableDepth, 1);

  // The relationships: the picture and the link.
  const std::string& rels = zip.Entries.at("word/_rels/document.xml.rels");
  ASSERT_EQ(body.Embeds.size(), 1);
  ASSERT_EQ(body.LinkIds.size(), 1);
  // The id the drawing quotes has to be one the relationships part declares, or the picture would
  // not be found.
  EXPECT_NE(rels.find("Id=\"" + body.Embeds[0].toStdString() + "\""), std::string::npos);
  EXPECT_NE(rels.find("Target=\"media/image1.png\""), std::string::npos);
  // The ampersand of the address is escaped within the attribute, and the external mode keeps the
  // target from being read as a path in the archive.
  EXPECT_NE(rels.find("Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\""), std::string::npos);
  const std::string png = zip.Entries.at("word/media/image1.png");
  // A PNG goes into the archive byte for byte, without being encoded anew.
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.end()), test::SmallPng());
  // 30 by 20 pixels at 9525 units each: 30 * 9525 = 285750 and 20 * 9525 = 190500.
  EXPECT_NE(zip.Entries.at("word/document.xml").find("<wp:extent cx=\"285750\" cy=\"190500\"/>"), std::string::npos);
}

TEST_F(ExportDocxTest, EmptyNoteIsOneEmptyParagraph) {
  const test::TZipContents zip = Zip(test::EmptyNote());
  const TDocxBody body = ReadBody(zip.Entries.at("word/document.xml"));
  ASSERT_TRUE(body.WellFormed);
  ASSERT_EQ(body.Paras.size(), 1u);
  EXPECT_TRUE(body.Paras[0].Text().isEmpty());
  // The four fixed parts and nothing else, as there are no pictures.
  EXPECT_EQ(zip.Entries.size(), 4u);
}

// The outer table is two by two: a cell over both rows on the left that holds nothing but the
// inner table, a text cell at the top right and a cell without blocks below it.
TEST_F(ExportDocxTest, NestedTablesSpansAndControlCharacters) {
  TNoteDocument doc = test::EmptyNote();
  TNoteTable inner;
  TNoteCell innerCell;
  innerCell.Blocks.push_back(test::Para(0, {test::Run(0, u"inner")}));
  inner.Cells.push_back(innerCell);
  TNoteTable outer;
  outer.Rows = 2;
  outer.Cols = 2;
  TNoteCell tall;
  tall.RowSpan = 2;
  tall.Blocks.push_back(TNoteBlock{inner});
  TNoteCell a;
  a.Col = 1;
  // XML 1.0 has no way to hold these two control characters, so they are expected to be dropped,
  // while the brackets are escaped and come back as a<b>.
  a.Blocks.push_back(test::Para(0, {test::Run(0, u"a\x01\x1f<b>")}));
  TNoteCell b;
  b.Row = 1;
  b.Col = 1;
  outer.Cells = {tall, a, b};
  doc.Blocks.push_back(TNoteBlock{outer});
  const test::TZipContents zip = Zip(doc);
  const std::string& xml = zip.Entries.at("word/document.xml");
  const TDocxBody body = ReadBody(xml);
  ASSERT_TRUE(body.WellFormed);
  EXPECT_EQ(body.Tables, 2);
  // Two cells a row in the outer table (the tall one continued below) and one inner cell.
  EXPECT_EQ(body.Cells, 5);
  EXPECT_NE(xml.find("<w:vMerge w:val=\"restart\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:vMerge/>"), std::string::npos);
  const TDocxPara* para = nullptr;
  ASSERT_NE(FindRun(body, "inner", &para), nullptr);
  EXPECT_EQ(para->TableDepth, 2);
  EXPECT_NE(FindRun(body, "a<b>"), nullptr);
  // Every cell ends with a paragraph.
  EXPECT_EQ(xml.find("</w:tbl></w:tc>"), std::string::npos);
}

// Each cell's border sides in document order, "-" for a cell without its own.
std::vector<std::string> CellBorders(const std::string& Xml) {
  std::vector<std::string> cells;
  for (size_t at = Xml.find("<w:tcPr>"); at != std::string::npos; at = Xml.find("<w:tcPr>", at + 1)) {
    const size_t end = Xml.find("</w:tcPr>", at);
    const size_t open = Xml.find("<w:tcBorders>", at);
    // A cell without borders of its own finds those of a later cell or nothing, and both lie
    // beyond its end. The 13 is the length of the opening tag, which is cut off.
    cells.push_back(open < end ? Xml.substr(open + 13, Xml.find("</w:tcBorders>", open) - open - 13) : "-");
  }
  return cells;
}

TEST_F(ExportDocxTest, CellsWriteTheirOwnSidesInTheBorderColour) {
  // The colour has red in its lowest byte, so 0x00336699 is written as 996633. The four cells have
  // all sides, none, and two different pairs, so a mix-up of sides would show.
  TNoteDocument doc = test::TableNote(1, 4, 0x00336699, {cbAll, 0, cbLeft | cbBottom, cbTop | cbRight});
  test::TableOf(doc).CellBorderWidth = 2;
  // A width of 2 pixels gives 2 * 6 = 12 eighths of a point.
  const std::string on = " w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"996633\"/>", off = " w:val=\"nil\"/>";
  auto sides = [&](bool Top, bool Left, bool Bottom, bool Right) {
    return "<w:top" + (Top ? on : off) + "<w:left" + (Left ? on : off) + "<w:bottom" + (Bottom ? on : off) + "<w:right" +
           (Right ? on : off);
  };
  EXPECT_EQ(CellBorders(Zip(doc).Entries.at("word/document.xml")),
            (std::vector<std::string>{sides(true, true, true, true), sides(false, false, false, false),
                                      sides(false, true, true, false), sides(true, false, false, true)}));
  // Lines of no width leave every side off.
  test::TableOf(doc).CellBorderWidth = 0;
  EXPECT_EQ(CellBorders(Zip(doc).Entries.at("word/document.xml")),
            std::vector<std::string>(4, sides(false, false, false, false)));
  // The raised frame is the table's own lines; the cells add none.
  doc = test::TableNote(1, 2, clNone, {0, cbLeft});
  const std::string xml = Zip(doc).Entries.at("word/document.xml");
  EXPECT_EQ(CellBorders(xml), std::vector<std::string>(2, "-"));
  EXPECT_NE(xml.find("<w:tblBorders><w:top w:val=\"single\" w:sz=\"6\""), std::string::npos) << xml;
}

// The nesting of a document.xml's tables: "[" a table, "(" a row, "{" a
// cell with its width and fill, each paragraph's text and "|".
std::string TableShape(const std::string& Xml) {
  std::string out;
  QXmlStreamReader x(QByteArray::fromStdString(Xml));
  bool inText = false;
  while (!x.atEnd()) {
    x.readNext();
    const QString name = x.qualifiedName().toString();
    const auto a = x.attributes();
    if (x.isStartElement()) {
      // A capital W leads the table's whole width and a small w a cell's, both in twips. The
      // column grid is left out of the string.
      if (name == "w:tbl") out += "[";
      else if (name == "w:tblW") out += "W" + a.value("w:w").toString().toStdString() + " ";
      else if (name == "w:tr") out += "(";
      else if (name == "w:tc") out += "{";
      else if (name == "w:tcW") out += "w" + a.value("w:w").toString().toStdString() + " ";
      else if (name == "w:shd" && !a.value("w:fill").isEmpty()) out += "#" + a.value("w:fill").toString().toStdString() + " ";
      else if (name == "w:t") inText = true;
    } else if (x.isEndElement()) {
      if (name == "w:tbl") out += "]";
      else if (name == "w:tr") out += ")";
      else if (name == "w:tc") out += "}";
      else if (name == "w:p") out += "|";
      else if (name == "w:t") inText = false;
    } else if (x.isCharacters() && inText) {
      out += x.text().toString().toStdString();
    }
  }
  // XML that doesn't parse gives a text that matches no expected shape, so a comparison fails
  // instead of passing on half the tables.
  return x.hasError() ? "not well formed" : out;
}

TEST_F(ExportDocxTest, NestedTablesAreTablesInTheirCells) {
  // A table beside text in a cell, holding a third level beside text.
  TNoteDocument doc = test::EmptyNote();
  TNoteTable outer = test::NestTable(1, 2, 1);
  TNoteTable middle = test::NestTable(2, 1, 2);
  test::NestBesideText(middle.Cells[0], test::NestTable(1, 1, 3));
  test::NestBesideText(outer.Cells[1], middle);
  doc.Blocks = {TNoteBlock{outer}};
  const std::string shape = TableShape(Zip(doc).Entries.at("word/document.xml"));
  // Pixel widths become 15 twips each: 90 and 50 pixels give 1350 and 750, together 2100. Nested
  // widths set in pixels are not cut to their cell: the third level has 1050 twips inside a cell
  // of 900.
  EXPECT_EQ(shape,
            "[W2100 ({w1350 #302010 L1r0c0|}"
            "{w750 above|L1r0c1|[W900 ({w900 #604020 above|L2r0c0|[W1050 ({w1050 #906030 L3r0c0|})]below|})"
            "({w900 L2r1c0|})]below|})]")
      << shape;
}

TEST_F(ExportDocxTest, ANestedTableTakesAShareOfItsCell) {
  TNoteDocument doc = test::EmptyNote();
  TNoteTable outer = test::NestTable(1, 1, 1);  // 50 pixels, padding 2
  TNoteTable inner = test::NestTable(1, 2, 2);
  // A negative width is a percentage of the room, here 50, and the column of 0 takes what is left.
  // The widths are set before the table is copied into the outer cell below.
  inner.ColumnWidths = {-50, 0};
  outer.Cells[0].Blocks.push_back(TNoteBlock{inner});
  doc.Blocks = {TNoteBlock{outer}};
  const std::string shape = TableShape(Zip(doc).Entries.at("word/document.xml"));
  // The cell's 750 twips less 2 x 30 of padding, half of them to each column.
  EXPECT_NE(shape.find("[W690 ({w345 "), std::string::npos) << shape;
  EXPECT_NE(shape.find("{w345 L2r0c1|}"), std::string::npos) << shape;
}

// The chain is three tables deeper than allowed. The three innermost must come out as plain
// paragraphs in the deepest table that is still written, with no text lost.
TEST_F(ExportDocxTest, NestingDeeperThanANoteHoldsIsWrittenIntoTheDeepestTable) {
  TNoteDocument doc = test::EmptyNote();
  doc.Blocks = {test::TableChain(kMaxTableDepth + 3)};
  const std::string shape = TableShape(Zip(doc).Entries.at("word/document.xml"));
  int depth = 0, deepest = 0;
  for (char c : shape) {
    // The depth is raised before it is compared, so the outermost table counts as 1.
    if (c == '[') deepest = std::max(deepest, ++depth);
    if (c == ']') --depth;
  }
  EXPECT_EQ(deepest, kMaxTableDepth);
  // The deepest table is the fourth of the chain from its end.
  EXPECT_NE(shape.find("{w" + std::to_string(15 * (100 + 5 * 4)) + " deep|level 1|level 2|level 3|level 4|})]level 5|"),
            std::string::npos)
      << shape;
}

TEST_F(ExportDocxTest, ALineIsABorderAndAPageBreakStartsItsParagraph) {
  const test::TZipContents zip = Zip(test::LinesAndBreaksNote());
  const std::string& xml = zip.Entries.at("word/document.xml");
  const TDocxBody body = ReadBody(xml);
  ASSERT_TRUE(body.WellFormed);
  ASSERT_EQ(body.Paras.size(), 3u);
  // The line is 2 pixels wide, hence 12 eighths, and is written as the bottom border alone.
  const size_t border = xml.find("<w:pBdr><w:bottom w:val=\"dashed\" w:sz=\"12\" w:space=\"1\" w:color=\"FF0000\"/></w:pBdr>");
  ASSERT_NE(border, std::string::npos) << xml;
  const size_t pageBreak = xml.find("<w:pageBreakBefore/>");
  ASSERT_NE(pageBreak, std::string::npos);
  // The four places must come in this order, which ties the border to the paragraph after "before"
  // and the page break to the one that holds "after". The brackets in the search make it match a
  // whole text.
  EXPECT_LT(xml.find(">before<"), border);
  EXPECT_LT(border, pageBreak);
  EXPECT_LT(pageBreak, xml.find(">after<"));
  // The break belongs to one paragraph; a second one would mean it had leaked into another.
  EXPECT_EQ(xml.find("<w:pageBreakBefore/>", pageBreak + 1), std::string::npos);
}

TEST_F(ExportDocxTest, TabStopsStandBetweenTheShadingAndTheSpacing) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  // The colour is there so that a shading element exists for the order check below.
  doc.Styles.ParaStyles[0].BackColor = 0x00FF00;
  doc.Styles.ParaStyles[0].Tabs = {{20, TTabAlign::Left}, {40, TTabAlign::Center}, {60, TTabAlign::Right},
                                   {80, TTabAlign::Decimal}};
  const test::TZipContents zip = Zip(doc);
  const std::string& xml = zip.Entries.at("word/document.xml");
  ASSERT_TRUE(ReadBody(xml).WellFormed);
  // Positions are in pixels, 15 twips each: 20 becomes 300 and 80 becomes 1200.
  const size_t tabs = xml.find(
      "<w:tabs><w:tab w:val=\"left\" w:pos=\"300\"/><w:tab w:val=\"center\" w:pos=\"600\"/>"
      "<w:tab w:val=\"right\" w:pos=\"900\"/><w:tab w:val=\"decimal\" w:pos=\"1200\"/></w:tabs>");
  ASSERT_NE(tabs, std::string::npos) << xml;
  // The order the paragraph properties take.
  EXPECT_LT(xml.find("<w:shd"), tabs);
  EXPECT_LT(tabs, xml.find("<w:spacing"));
  // Without stops the element is left out altogether, not written empty.
  EXPECT_EQ(Zip(DefaultNoteDocument(TEditorDefaults{})).Entries.at("word/document.xml").find("<w:tabs>"), std::string::npos);
}

TEST_F(ExportDocxTest, TabLeadersAreWrittenWhereTheFormatHasThem) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  // The stop with equal signs keeps its place at 100 * 15 = 1500 but loses its leader, which the
  // format can't express. The last stop names no leader and must be written the same way.
  doc.Styles.ParaStyles[0].Tabs = {{20, TTabAlign::Left, TTabLeader::Dots},      {40, TTabAlign::Right, TTabLeader::Hyphens},
                                   {60, TTabAlign::Left, TTabLeader::Underline}, {80, TTabAlign::Left, TTabLeader::ThickLine},
                                   {100, TTabAlign::Left, TTabLeader::Equals},  {120, TTabAlign::Left}};
  const test::TZipContents zip = Zip(doc);
  const std::string& xml = zip.Entries.at("word/document.xml");
  ASSERT_TRUE(ReadBody(xml).WellFormed);
  EXPECT_NE(xml.find("<w:tabs><w:tab w:val=\"left\" w:leader=\"dot\" w:pos=\"300\"/>"
                     "<w:tab w:val=\"right\" w:leader=\"hyphen\" w:pos=\"600\"/>"
                     "<w:tab w:val=\"left\" w:leader=\"underscore\" w:pos=\"900\"/>"
                     "<w:tab w:val=\"left\" w:leader=\"heavy\" w:pos=\"1200\"/>"
                     "<w:tab w:val=\"left\" w:pos=\"1500\"/><w:tab w:val=\"left\" w:pos=\"1800\"/></w:tabs>"),
            std::string::npos)
      << xml;
}

}  // namespace
}  // namespace qbx
