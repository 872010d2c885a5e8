#include "app/export/ExportRtf.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <sstream>

#include "app/editing/RtfReader.h"
#include "app/export/ExportTestUtil.h"
#include "app/export/RtfTestReader.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/metafile/MetafileTestUtil.h"

namespace qbx {
namespace {

class ExportRtfTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
  test::TRtfDocument Read(const TNoteDocument& Doc) {
    const std::string rtf = WriteRtf(Doc, QGuiApplication::palette());
    // RTF is 7-bit text.
    for (char c : rtf) EXPECT_GE(static_cast<signed char>(c), 0);
    test::TRtfDocument read = test::TRtfReader(rtf).Read();
    EXPECT_TRUE(read.Ok) << rtf;
    return read;
  }
  static const test::TRtfRun* FindRun(const test::TRtfDocument& Doc, const std::u16string& Text,
                                      const test::TRtfPara** Para = nullptr) {
    for (const test::TRtfPara& p : Doc.Paras)
      for (const test::TRtfRun& r : p.Runs)
        if (r.Text.find(Text) != std::u16string::npos) {
          if (Para) *Para = &p;
          return &r;
        }
    return nullptr;
  }
};

TEST_F(ExportRtfTest, SampleReadsBackWithItsLook) {
  const test::TRtfDocument rtf = Read(test::SampleNote());
  ASSERT_TRUE(rtf.Ok);
  std::vector<std::u16string> texts;
  for (const test::TRtfPara& p : rtf.Paras) texts.push_back(p.Text());
  const std::vector<std::u16string> expected = {
      u"Plain bold and italic red", u"Заголовок 漢字 Ελληνικά", u"right \\ {braces} <tag> & \"quote\"",
      u"line one\u2028line two\ttab a link", u"picture: ", u"1.\tfirst item", u"2.\tsecond item",
      u"cell A", u"cell B", u"cell C", u"cell D", u"after the table"};
  EXPECT_EQ(texts, expected);

  const test::TRtfPara* para = nullptr;
  const test::TRtfRun* run = FindRun(rtf, u"bold", &para);
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->Bold);
  EXPECT_FALSE(run->Italic);
  EXPECT_EQ(run->HalfPoints, 20);
  EXPECT_EQ(run->Font, "DejaVu Sans");
  EXPECT_EQ(para->Align, 'l');
  run = FindRun(rtf, u"Plain");
  EXPECT_FALSE(run->Bold);
  EXPECT_EQ(run->Color, QColor(0, 0, 0));
  run = FindRun(rtf, u"italic red");
  EXPECT_TRUE(run->Italic);
  EXPECT_EQ(run->Color, QColor(255, 0, 0));
  EXPECT_EQ(run->Back, QColor(255, 255, 0));
  run = FindRun(rtf, u"Заголовок", &para);
  EXPECT_EQ(run->HalfPoints, 48);
  EXPECT_EQ(run->Color, QColor(0, 0, 255));
  EXPECT_EQ(para->Align, 'c');
  FindRun(rtf, u"right", &para);
  EXPECT_EQ(para->Align, 'r');
  FindRun(rtf, u"line one", &para);
  EXPECT_EQ(para->Align, 'j');
  run = FindRun(rtf, u"a link");
  EXPECT_TRUE(run->Underline);
  EXPECT_EQ(run->Link, "https://example.org/?a=1&b=2");
  EXPECT_TRUE(FindRun(rtf, u"after the table")->Link.empty());

  // The table: two rows of two cells.
  EXPECT_EQ(rtf.Rows, 2);
  FindRun(rtf, u"cell C", &para);
  EXPECT_TRUE(para->InTable);
  EXPECT_TRUE(para->EndsCell);
  FindRun(rtf, u"after the table", &para);
  EXPECT_FALSE(para->InTable);

  // The picture as PNG at its shown size.
  ASSERT_EQ(rtf.Pictures.size(), 1u);
  EXPECT_EQ(rtf.Pictures[0].Kind, "png");
  EXPECT_EQ(rtf.Pictures[0].Bytes, test::SmallPng());
  EXPECT_EQ(rtf.Pictures[0].WidthGoal, 30 * 15);
  EXPECT_EQ(rtf.Pictures[0].HeightGoal, 20 * 15);
}

TEST_F(ExportRtfTest, EmptyNoteIsOneEmptyParagraph) {
  const test::TRtfDocument rtf = Read(test::EmptyNote());
  ASSERT_EQ(rtf.Paras.size(), 1u);
  EXPECT_TRUE(rtf.Paras[0].Text().empty());
  EXPECT_EQ(rtf.Fonts, std::vector<std::string>{"Tahoma"});
}

TEST_F(ExportRtfTest, PicturesOfOtherFormatsBecomePng) {
  TNoteDocument doc = test::EmptyNote();
  QImage image(4, 5, QImage::Format_RGB32);
  image.fill(Qt::green);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  TNotePicture picture;
  picture.Format = "BMP";
  picture.Bytes.assign(bmp.begin(), bmp.end());
  TNotePicture broken;
  broken.Format = "GIF";
  broken.Bytes = {1, 2, 3};
  doc.Pictures = {picture, broken};
  TNoteItem pic;
  pic.Kind = TNoteItemKind::Picture;
  TNoteItem second = pic;
  second.PictureNo = 1;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {pic, second};
  const test::TRtfDocument rtf = Read(doc);
  // The picture that does not decode is left out.
  ASSERT_EQ(rtf.Pictures.size(), 1u);
  EXPECT_EQ(rtf.Pictures[0].Kind, "png");
  QImage back;
  ASSERT_TRUE(back.loadFromData(rtf.Pictures[0].Bytes.data(), static_cast<int>(rtf.Pictures[0].Bytes.size()), "PNG"));
  EXPECT_EQ(back.size(), QSize(4, 5));
  EXPECT_EQ(rtf.Pictures[0].WidthGoal, 4 * 15);
}

TEST_F(ExportRtfTest, SvgAndTiffPicturesBecomePngOfTheirOwnSize) {
  TNoteDocument doc = test::EmptyNote();
  doc.Pictures = {TNotePicture{"SVG", test::RedBlueSvgBytes()}, TNotePicture{"TIF", test::SmallTiff()}};
  TNoteItem pic;
  pic.Kind = TNoteItemKind::Picture;
  TNoteItem second = pic;
  second.PictureNo = 1;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {pic, second};
  const test::TRtfDocument rtf = Read(doc);
  ASSERT_EQ(rtf.Pictures.size(), 2u);
  const std::pair<QSize, QRgb> expected[] = {{QSize(10, 10), qRgb(255, 0, 0)}, {QSize(4, 3), qRgb(0, 255, 0)}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rtf.Pictures[i].Kind, "png") << i;
    QImage back;
    ASSERT_TRUE(back.loadFromData(rtf.Pictures[i].Bytes.data(), static_cast<int>(rtf.Pictures[i].Bytes.size()), "PNG"));
    EXPECT_EQ(back.size(), expected[i].first) << i;
    EXPECT_EQ(back.pixel(1, 1), expected[i].second) << i;
  }
}

// RTF has metafiles: WMF and EMF pictures are written as themselves and
// read back as the same pictures.
TEST_F(ExportRtfTest, MetafilesAreWrittenAsMetafiles) {
  TNoteDocument doc = test::EmptyNote();
  const auto wmf = plat::test::TWmfBuilder().Placeable(0, 0, 2000, 1000, 1000).Window(0, 0, 2000, 1000).Brush(0xFF)
                       .Select(0).Rectangle(1000, 0, 2000, 1000).Build();
  const auto emf = plat::test::TEmfBuilder(2540, 1270).Brush(1, 0xFF00).Select(1).Rectangle(0, 0, 96, 48).Build();
  doc.Pictures = {TNotePicture{"WMF", wmf}, TNotePicture{"EMF", emf}};
  TNoteItem first;
  first.Kind = TNoteItemKind::Picture;
  first.Width = 96;
  first.Height = 48;
  TNoteItem second = first;
  second.PictureNo = 1;
  second.Width = second.Height = 0;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {first, second};
  const std::string rtf = WriteRtf(doc, QGuiApplication::palette());
  EXPECT_NE(rtf.find("\\wmetafile8\\picw5080\\pich2540\\picwgoal1440\\pichgoal720"), std::string::npos);
  EXPECT_NE(rtf.find("\\emfblip\\picw2540\\pich1270\\picwgoal1440\\pichgoal720"), std::string::npos);
  const std::optional<TNoteDocument> back = ReadRtf(rtf, TEditorDefaults{});
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Pictures.size(), 2u);
  const TNoteParagraph& p = std::get<TNoteParagraph>(back->Blocks.at(0).Value);
  ASSERT_EQ(p.Items.size(), 2u);
  const TNotePicture& w = back->Pictures[p.Items[0].PictureNo];
  EXPECT_EQ(w.Format, "WMF");
  EXPECT_EQ(std::vector<uint8_t>(w.Bytes.begin() + 22, w.Bytes.end()), std::vector<uint8_t>(wmf.begin() + 22, wmf.end()));
  EXPECT_EQ(p.Items[0].Width, 96);
  EXPECT_EQ(p.Items[0].Height, 48);
  EXPECT_EQ(back->Pictures[p.Items[1].PictureNo], (TNotePicture{"EMF", emf}));
  EXPECT_EQ(p.Items[1].Width, 0);
  QImage image;
  ASSERT_TRUE(image.loadFromData(w.Bytes.data(), static_cast<int>(w.Bytes.size())));
  EXPECT_EQ(image.size(), QSize(192, 96));
  EXPECT_EQ(image.pixelColor(150, 50), QColor(Qt::red));
}

TEST_F(ExportRtfTest, SpansNestedTablesAndCharactersOutsideTheBasicPlane) {
  TNoteDocument doc = test::EmptyNote();
  TNoteTable inner;
  TNoteCell innerCell;
  innerCell.Blocks.push_back(test::Para(0, {test::Run(0, u"inner")}));
  inner.Cells.push_back(innerCell);
  TNoteTable outer;
  outer.Rows = 2;
  outer.Cols = 2;
  TNoteCell wide;
  wide.ColSpan = 2;
  wide.Blocks.push_back(test::Para(0, {test::Run(0, u"wide \U0001F600")}));
  TNoteCell left;
  left.Row = 1;
  left.Blocks.push_back(TNoteBlock{inner});
  TNoteCell right;
  right.Row = 1;
  right.Col = 1;
  right.Blocks.push_back(test::Para(0, {test::Run(0, u"right")}));
  outer.Cells = {wide, left, right};
  doc.Blocks.push_back(TNoteBlock{outer});
  doc.Blocks.push_back(test::Para(0, {}));
  const std::string text = WriteRtf(doc, QGuiApplication::palette());
  EXPECT_NE(text.find("\\clmgf"), std::string::npos);
  EXPECT_NE(text.find("\\clmrg"), std::string::npos);
  const test::TRtfDocument rtf = test::TRtfReader(text).Read();
  ASSERT_TRUE(rtf.Ok);
  EXPECT_EQ(rtf.Rows, 2);
  ASSERT_NE(FindRun(rtf, u"wide \U0001F600"), nullptr);
  ASSERT_NE(FindRun(rtf, u"inner"), nullptr);
  // Every row has a cell end for each of its columns.
  int cells = 0;
  for (const test::TRtfPara& p : rtf.Paras) cells += p.EndsCell;
  EXPECT_EQ(cells, 4);
}

TEST_F(ExportRtfTest, ALineIsABorderAndAPageBreakStartsItsParagraph) {
  const TNoteDocument note = test::LinesAndBreaksNote();
  const std::string rtf = WriteRtf(note, QGuiApplication::palette());
  const test::TRtfDocument read = Read(note);
  ASSERT_TRUE(read.Ok);
  // The colour table: the text's colour first, then the line's red.
  const size_t red = rtf.find("\\red255\\green0\\blue0;");
  ASSERT_NE(red, std::string::npos) << rtf;
  const size_t lineAt = rtf.find("\\brdrb\\brdrdash\\brdrw30\\brdrcf");
  ASSERT_NE(lineAt, std::string::npos) << rtf;
  const size_t pageBreak = rtf.find("\\pagebb");
  ASSERT_NE(pageBreak, std::string::npos);
  EXPECT_LT(rtf.find("before"), lineAt);
  EXPECT_LT(lineAt, pageBreak);
  EXPECT_LT(pageBreak, rtf.find("after"));
  EXPECT_EQ(rtf.find("\\pagebb", pageBreak + 1), std::string::npos);
}

// What a document shows, in the properties RTF carries both ways: text, links,
// anchors and pictures with the look of their runs, paragraphs with theirs,
// tables with their widths, padding, borders, heading rows and cells.
class TLookDump {
public:
  explicit TLookDump(const TNoteDocument& Doc) : FDoc(Doc) {}
  std::string Dump() {
    Blocks(FDoc.Blocks);
    return FOut.str();
  }

private:
  void Blocks(const std::vector<TNoteBlock>& List) {
    for (const TNoteBlock& b : List) {
      if (const auto* t = std::get_if<TNoteTable>(&b.Value)) {
        FOut << "table " << t->Rows << "x" << t->Cols << " border " << t->BorderWidth << " padding " << t->CellPadding
             << " heading " << t->HeadingRows << " widths";
        for (int32_t w : t->ColumnWidths) FOut << " " << w;
        // A flat table's lines and each cell's sides; the raised frame has none.
        const bool flat = t->BorderColor != clNone;
        if (flat) FOut << " lines " << t->BorderColor << "/" << t->CellBorderWidth;
        FOut << "\n";
        for (const TNoteCell& c : t->Cells) {
          FOut << " cell " << c.Row << "," << c.Col << " span " << c.RowSpan << "x" << c.ColSpan << " back " << c.BackColor
               << " valign " << int(c.VAlign);
          if (flat) FOut << " sides " << int(c.Borders);
          FOut << "\n";
          Blocks(c.Blocks);
        }
        FOut << "end table\n";
        continue;
      }
      const TNoteParagraph& p = std::get<TNoteParagraph>(b.Value);
      const TParaStyle& s = FDoc.Styles.ParaStyles.at(static_cast<size_t>(p.ParaStyleNo));
      FOut << "para align " << int(s.Alignment) << " indents " << s.LeftIndent << "/" << s.RightIndent << "/"
           << s.FirstIndent << " space " << s.SpaceBefore << "/" << s.SpaceAfter << " line " << s.LineSpacing << " back "
           << s.BackColor << " break " << p.PageBreakBefore << " tabs";
      for (const TParaTab& t : s.Tabs) FOut << " " << t.Position << ":" << int(t.Align);
      FOut << "\n";
      for (const TNoteItem& i : p.Items) {
        if (i.Kind == TNoteItemKind::Picture) {
          // RTF gives a picture no text style.
          const TNotePicture& pic = FDoc.Pictures.at(i.PictureNo);
          FOut << "  picture " << pic.Format << " " << QByteArray(reinterpret_cast<const char*>(pic.Bytes.data()),
                                                                  static_cast<qsizetype>(pic.Bytes.size())).toHex().toStdString()
               << " " << i.Width << "x" << i.Height << " link " << i.Link << "\n";
          continue;
        }
        if (i.Kind == TNoteItemKind::Line) {
          // A line is drawn as its paragraph's border: it has no text style.
          FOut << "  line " << i.Width << " style " << int(i.LineStyle) << " colour " << i.LineColor << "\n";
          continue;
        }
        const TTextStyle& t = FDoc.Styles.TextStyles.at(static_cast<size_t>(i.StyleNo));
        FOut << "  " << t.FontName << " " << t.Size << " bits " << t.FontStyle << " colour " << t.Color << "/"
             << t.BackColor << " shift " << int(t.VShift) << " jump " << t.Jump << " link " << i.Link << " anchors";
        for (const std::string& a : i.Anchors) FOut << " " << a;
        FOut << " text " << QString::fromStdU16String(i.Text).toStdString() << "\n";
      }
    }
  }

  const TNoteDocument& FDoc;
  std::ostringstream FOut;
};

// The sample note without its list, whose markers RTF keeps only as text,
// with a table of pixel widths, a heading row, a coloured cell, a span and a
// vertical alignment, a paragraph of every spacing, and anchors.
TNoteDocument RoundTripNote() {
  TNoteDocument doc = test::SampleNote();
  doc.Lists.clear();
  doc.Styles.ListStyles.clear();
  for (TNoteBlock& b : doc.Blocks)
    if (auto* p = std::get_if<TNoteParagraph>(&b.Value)) p->ListNo = -1;
  TParaStyle spaced;
  spaced.Alignment = TParaAlign::Right;
  spaced.LeftIndent = 12;
  spaced.RightIndent = 7;
  spaced.FirstIndent = -4;
  spaced.SpaceBefore = 3;
  spaced.SpaceAfter = 9;
  spaced.LineSpacing = 150;
  spaced.BackColor = 0x00EEDDCC;
  spaced.Tabs = {{30, TTabAlign::Left}, {90, TTabAlign::Center}, {150, TTabAlign::Right}, {210, TTabAlign::Decimal}};
  doc.Styles.ParaStyles.push_back(spaced);
  TTextStyle small = doc.Styles.TextStyles[test::tsPlain];
  small.VShift = TVShift::Superscript;
  small.FontStyle = fsStrikeOut | fsItalic;
  small.FontName = "Liberation Serif";
  doc.Styles.TextStyles.push_back(small);
  TNoteItem marked = test::Run(test::tsPlain, u"marked ");
  marked.Anchors = {"place"};
  doc.Blocks.insert(doc.Blocks.begin() + 1,
                    test::Para(static_cast<int32_t>(doc.Styles.ParaStyles.size() - 1),
                               {marked, test::Run(static_cast<int32_t>(doc.Styles.TextStyles.size() - 1), u"x²")}));
  for (TNoteBlock& b : doc.Blocks)
    if (auto* t = std::get_if<TNoteTable>(&b.Value)) {
      t->ColumnWidths = {120, 200};
      t->HeadingRows = 1;
      t->CellPadding = 4;
      t->BorderWidth = 2;
      t->Cells[0].BackColor = 0x0000FF00;
      t->Cells[1].VAlign = TCellVAlign::Bottom;
      // The second row is one cell over both columns.
      t->Cells[2].ColSpan = 2;
      t->Cells[2].VAlign = TCellVAlign::Middle;
      t->Cells.pop_back();
    }
  return doc;
}

// Doc written as RTF reads back showing the same; written and read again,
// it stays the same.
void ExpectReadsBackTwice(const TNoteDocument& Doc) {
  const std::string rtf = WriteRtf(Doc, QGuiApplication::palette());
  const std::optional<TNoteDocument> read = ReadRtf(rtf, TEditorDefaults{});
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(TLookDump(*read).Dump(), TLookDump(Doc).Dump()) << rtf;
  const std::optional<TNoteDocument> again = ReadRtf(WriteRtf(*read, QGuiApplication::palette()), TEditorDefaults{});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(TLookDump(*again).Dump(), TLookDump(Doc).Dump());
}

TEST_F(ExportRtfTest, WrittenRtfReadsBackToTheSameDocument) { ExpectReadsBackTwice(RoundTripNote()); }

// A note whose text is black: RTF keeps colours, not system colours.
TNoteDocument BlackTextNote() {
  TNoteDocument doc = test::EmptyNote();
  doc.Blocks.clear();
  doc.Styles.TextStyles[0].Color = 0x000000;
  return doc;
}

TEST_F(ExportRtfTest, NestedTablesReadBackAsNestedTables) {
  // Two deep: a table beside text in a cell, with a span and an alignment.
  TNoteDocument two = BlackTextNote();
  TNoteTable outer = test::NestTable(2, 2, 1);
  TNoteTable inner = test::NestTable(2, 3, 2);
  inner.Cells[1].ColSpan = 2;
  inner.Cells[1].VAlign = TCellVAlign::Middle;
  inner.Cells.erase(inner.Cells.begin() + 2);
  test::NestBesideText(outer.Cells[3], inner);
  two.Blocks = {test::Para(0, {test::Run(0, u"before")}), TNoteBlock{outer}, test::Para(0, {test::Run(0, u"after")})};
  ExpectReadsBackTwice(two);

  // Three deep, a table alone in a cell beside a table in the next cell,
  // and the nested tables in a heading row, one a heading row itself.
  TNoteDocument three = BlackTextNote();
  TNoteTable top = test::NestTable(2, 2, 1);
  top.HeadingRows = 1;
  TNoteTable middle = test::NestTable(2, 2, 2);
  middle.HeadingRows = 1;
  test::NestBesideText(middle.Cells[2], test::NestTable(1, 2, 3));
  top.Cells[0].Blocks = {TNoteBlock{middle}, test::Para(0, {})};
  top.Cells[1].Blocks.push_back(TNoteBlock{test::NestTable(1, 1, 2)});
  top.Cells[1].Blocks.push_back(test::Para(0, {}));
  three.Blocks = {TNoteBlock{top}, test::Para(0, {test::Run(0, u"after")})};
  ExpectReadsBackTwice(three);
}

TEST_F(ExportRtfTest, FlatTablesReadBackWithTheirSidesColourAndWidths) {
  // Cells of mixed sides, one over two columns, in a colour, with lines
  // and a frame of their own widths, and a flat table of another colour
  // in a cell.
  TNoteDocument doc = BlackTextNote();
  TNoteTable outer = test::NestTable(2, 3, 1);
  outer.BorderColor = 0x00336699;
  outer.BorderWidth = 3;
  outer.CellBorderWidth = 2;
  outer.Cells[0].ColSpan = 2;
  outer.Cells.erase(outer.Cells.begin() + 1);
  const uint8_t sides[] = {cbAll, cbLeft | cbBottom, cbTop | cbRight, cbBottom, 0};
  for (size_t i = 0; i < outer.Cells.size(); ++i) outer.Cells[i].Borders = sides[i];
  TNoteTable inner = test::NestTable(1, 2, 2);
  inner.BorderColor = 0x0000FF00;
  inner.CellBorderWidth = 1;
  inner.Cells[0].Borders = cbTop;
  test::NestBesideText(outer.Cells[3], inner);
  doc.Blocks = {test::Para(0, {test::Run(0, u"before")}), TNoteBlock{outer}, test::Para(0, {test::Run(0, u"after")})};
  ExpectReadsBackTwice(doc);
  // Without a frame around the table.
  std::get<TNoteTable>(doc.Blocks[1].Value).BorderWidth = 0;
  ExpectReadsBackTwice(doc);
}

TEST_F(ExportRtfTest, NestedTablesAreWrittenInTheNestedFormWithAStandIn) {
  TNoteDocument doc = BlackTextNote();
  TNoteTable outer = test::NestTable(1, 1, 1);
  TNoteTable inner = test::NestTable(1, 2, 2);
  // A flat table: each cell's sides in the table's border colour.
  inner.BorderColor = 0x0000FF;
  inner.CellBorderWidth = 2;
  inner.Cells[0].Borders = cbLeft | cbBottom;
  test::NestBesideText(outer.Cells[0], inner);
  doc.Blocks = {TNoteBlock{outer}, test::Para(0, {})};
  const std::string rtf = WriteRtf(doc, QGuiApplication::palette());
  // The nested cells, their row's definition after them, and the stand-in.
  const size_t cellA = rtf.find("\\intbl\\itap2");
  ASSERT_NE(cellA, std::string::npos) << rtf;
  EXPECT_LT(rtf.find("L2r0c0"), rtf.find("\\nestcell"));
  const size_t props = rtf.find("{\\*\\nesttableprops\\trowd");
  ASSERT_NE(props, std::string::npos) << rtf;
  EXPECT_LT(rtf.find("L2r0c1"), props);
  const size_t propsEnd = rtf.find("\\nestrow}{\\nonesttables\\par}", props);
  ASSERT_NE(propsEnd, std::string::npos) << rtf;
  const std::string def = rtf.substr(props, propsEnd - props);
  // The first cell's two sides, 2 pixels in red, then both of the second's
  // four, at the right edges of the columns' widths (100 and 60 pixels).
  const size_t red = rtf.find("\\red255\\green0\\blue0;");
  ASSERT_NE(red, std::string::npos);
  const std::string b = "\\brdrs\\brdrw30\\brdrcf";
  EXPECT_NE(def.find("\\clbrdrl" + b), std::string::npos) << def;
  const size_t first = def.find("\\cellx1500");
  ASSERT_NE(first, std::string::npos) << def;
  EXPECT_EQ(def.substr(0, first).find("\\clbrdrt"), std::string::npos) << def;
  EXPECT_EQ(def.substr(0, first).find("\\clbrdrr"), std::string::npos) << def;
  EXPECT_NE(def.substr(0, first).find("\\clbrdrb" + b), std::string::npos) << def;
  EXPECT_NE(def.find("\\clcbpat"), std::string::npos) << def;
  const std::string second = def.substr(first);
  for (const char* side : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"})
    EXPECT_NE(second.find(side), std::string::npos) << side;
  EXPECT_NE(second.find("\\cellx2400"), std::string::npos) << def;
  // The outer cell goes on with its own text, then ends.
  EXPECT_LT(propsEnd, rtf.find("below"));
  EXPECT_LT(rtf.find("below"), rtf.find("\\cell\n", propsEnd));
  // A reader of the words outside \nonesttables and \nesttableprops sees
  // the nested cells' text as paragraphs of the outer cell.
  const test::TRtfDocument flat = Read(doc);
  ASSERT_NE(FindRun(flat, u"L2r0c1"), nullptr);
  EXPECT_EQ(flat.Rows, 1);
}

// A percentage or automatic width of a nested table is a share of the cell
// it is in, inside the cell's padding.
TEST_F(ExportRtfTest, ANestedTableFitsTheWidthOfItsCell) {
  TNoteDocument doc = BlackTextNote();
  TNoteTable outer = test::NestTable(1, 2, 1);  // columns 90 and 50 pixels, padding 2
  TNoteTable inner = test::NestTable(1, 2, 2);
  inner.ColumnWidths = {-50, 0};
  outer.Cells[0].Blocks.push_back(TNoteBlock{inner});
  outer.Cells[0].Blocks.push_back(test::Para(0, {}));
  doc.Blocks = {TNoteBlock{outer}, test::Para(0, {})};
  const std::optional<TNoteDocument> read = ReadRtf(WriteRtf(doc, QGuiApplication::palette()), TEditorDefaults{});
  ASSERT_TRUE(read.has_value());
  const TNoteTable& back = std::get<TNoteTable>(read->Blocks[0].Value);
  ASSERT_EQ(back.Cells[0].Blocks.size(), 3u);
  EXPECT_EQ(std::get<TNoteTable>(back.Cells[0].Blocks[1].Value).ColumnWidths, (std::vector<int32_t>{43, 43}));
}

TEST_F(ExportRtfTest, NestingDeeperThanANoteHoldsIsWrittenIntoTheDeepestTable) {
  TNoteDocument doc = BlackTextNote();
  doc.Blocks = {test::TableChain(kMaxTableDepth), test::Para(0, {})};
  ExpectReadsBackTwice(doc);
  EXPECT_EQ(WriteRtf(doc, QGuiApplication::palette()).find("\\itap" + std::to_string(kMaxTableDepth + 1)), std::string::npos);

  // Three levels more: the deepest table holds their text in order.
  doc.Blocks = {test::TableChain(kMaxTableDepth + 3), test::Para(0, {})};
  const std::string rtf = WriteRtf(doc, QGuiApplication::palette());
  EXPECT_EQ(rtf.find("\\itap" + std::to_string(kMaxTableDepth + 1)), std::string::npos);
  const std::optional<TNoteDocument> read = ReadRtf(rtf, TEditorDefaults{});
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(test::TableDepth(read->Blocks), kMaxTableDepth);
  const TNoteTable* t = &std::get<TNoteTable>(read->Blocks[0].Value);
  for (int level = 1; level < kMaxTableDepth; ++level) t = &std::get<TNoteTable>(t->Cells[0].Blocks[0].Value);
  std::vector<std::u16string> texts;
  for (const TNoteBlock& b : t->Cells[0].Blocks) {
    std::u16string text;
    for (const TNoteItem& i : std::get<TNoteParagraph>(b.Value).Items) text += i.Text;
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"deep", u"level 1", u"level 2", u"level 3", u"level 4"}));
}

// Lines of every style and thickness RTF's borders hold, page breaks before
// text and before a line, and a line in a table cell.
TEST_F(ExportRtfTest, LinesAndPageBreaksReadBackAsWritten) {
  TNoteDocument doc = test::EmptyNote();
  doc.Blocks.clear();
  // RTF keeps colours, not system colours.
  doc.Styles.TextStyles[0].Color = 0x000000;
  auto line = [](int32_t Width, TLineStyle Style, int32_t Color) {
    TNoteItem l;
    l.Kind = TNoteItemKind::Line;
    l.Width = Width;
    l.LineStyle = Style;
    l.LineColor = Color;
    return l;
  };
  const int32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x000000};
  for (uint8_t style = 0; style <= kLastLineStyle; ++style) {
    doc.Blocks.push_back(test::Para(0, {test::Run(0, u"text " + std::u16string(1, u'A' + style))}));
    doc.Blocks.push_back(test::Para(0, {line(style + 1, static_cast<TLineStyle>(style), colors[style])}));
  }
  std::get<TNoteParagraph>(doc.Blocks[2].Value).PageBreakBefore = true;
  std::get<TNoteParagraph>(doc.Blocks[5].Value).PageBreakBefore = true;
  TNoteTable table;
  table.ColumnWidths = {200};
  TNoteCell cell;
  cell.Blocks = {test::Para(0, {test::Run(0, u"in a cell")}), test::Para(0, {line(3, TLineStyle::Dotted, 0x0000FF)})};
  table.Cells.push_back(cell);
  doc.Blocks.push_back(TNoteBlock{table});
  doc.Blocks.push_back(test::Para(0, {test::Run(0, u"last page")}));
  std::get<TNoteParagraph>(doc.Blocks.back().Value).PageBreakBefore = true;
  ExpectReadsBackTwice(doc);
}

// A border holds at most 75 twips, so thicker lines come back 5 pixels
// thick; a line in a system colour comes back in the colour it was written.
TEST_F(ExportRtfTest, ThickLinesAndSystemColoursReadBackAsRtfHoldsThem) {
  TNoteDocument doc = test::EmptyNote();
  TNoteItem thick;
  thick.Kind = TNoteItemKind::Line;
  thick.Width = kMaxLineWidth;
  thick.LineColor = clWindowText;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {thick};
  const std::optional<TNoteDocument> read = ReadRtf(WriteRtf(doc, QGuiApplication::palette()), TEditorDefaults{});
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->Blocks.size(), 1u);
  const TNoteParagraph& p = std::get<TNoteParagraph>(read->Blocks[0].Value);
  ASSERT_EQ(p.Items.size(), 1u);
  EXPECT_EQ(p.Items[0].Kind, TNoteItemKind::Line);
  EXPECT_EQ(p.Items[0].Width, 5);
  const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
  EXPECT_EQ(p.Items[0].LineColor, text.red() | text.green() << 8 | text.blue() << 16);
}

// The border words of each cell of the first row of Rtf, in column order.
std::vector<std::string> CellBorderWords(const std::string& Rtf) {
  std::vector<std::string> cells(1);
  const size_t start = Rtf.find("\\trowd");
  const size_t end = Rtf.find("\\intbl", start);
  if (start == std::string::npos || end == std::string::npos) return {"no row"};
  std::istringstream words(Rtf.substr(start, end - start));
  std::string word;
  bool rowSide = false;  // the words are those of the row's outer side
  while (std::getline(words, word, '\\')) {
    word = word.substr(0, word.find_first_of(" \n"));
    if (word.rfind("cellx", 0) == 0) cells.emplace_back();
    if (word.rfind("trbrdr", 0) == 0 || word.rfind("clbrdr", 0) == 0 || word.rfind("cellx", 0) == 0)
      rowSide = word.rfind("trbrdr", 0) == 0;
    if (rowSide) continue;
    if (word.rfind("clbrdr", 0) == 0 || word.rfind("brdr", 0) == 0) cells.back() += "\\" + word;
  }
  cells.pop_back();
  return cells;
}

TEST_F(ExportRtfTest, CellsWriteTheirOwnSidesInTheBorderColour) {
  TNoteDocument doc = test::TableNote(1, 4, 0x00336699, {cbAll, 0, cbLeft | cbBottom, cbTop | cbRight});
  test::TableOf(doc).CellBorderWidth = 2;
  std::string rtf = WriteRtf(doc, QGuiApplication::palette());
  // The border colour is the first colour of the table after the text's.
  const size_t table = rtf.find("{\\colortbl");
  ASSERT_NE(table, std::string::npos) << rtf;
  const std::string colours = rtf.substr(table, rtf.find('}', table) - table);
  const std::string entry = "\\red153\\green102\\blue51;";
  ASSERT_NE(colours.find(entry), std::string::npos) << colours;
  const size_t no = static_cast<size_t>(std::count(colours.begin(), colours.begin() + colours.find(entry), ';'));
  const std::string line = "\\brdrs\\brdrw30\\brdrcf" + std::to_string(no);
  EXPECT_EQ(CellBorderWords(rtf),
            (std::vector<std::string>{"\\clbrdrt" + line + "\\clbrdrl" + line + "\\clbrdrb" + line + "\\clbrdrr" + line, "",
                                      "\\clbrdrl" + line + "\\clbrdrb" + line, "\\clbrdrt" + line + "\\clbrdrr" + line}))
      << rtf;
  // Lines of no width draw no side.
  test::TableOf(doc).CellBorderWidth = 0;
  rtf = WriteRtf(doc, QGuiApplication::palette());
  EXPECT_EQ(rtf.find("\\clbrdr"), std::string::npos) << rtf;
  // The raised frame draws every side at the table's border width, in no colour of its own.
  doc = test::TableNote(1, 2, clNone, {0, cbLeft});
  test::TableOf(doc).BorderWidth = 2;
  EXPECT_EQ(CellBorderWords(WriteRtf(doc, QGuiApplication::palette())),
            std::vector<std::string>(2, "\\clbrdrt\\brdrs\\brdrw30\\clbrdrl\\brdrs\\brdrw30\\clbrdrb\\brdrs\\brdrw30"
                                        "\\clbrdrr\\brdrs\\brdrw30"));
}

TEST_F(ExportRtfTest, TabStopsAreWrittenInTwipsFromTheMarginWithTheirKind) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  doc.Styles.ParaStyles[0].Tabs = {{20, TTabAlign::Left}, {40, TTabAlign::Center}, {60, TTabAlign::Right},
                                   {80, TTabAlign::Decimal}};
  const std::string rtf = WriteRtf(doc, QGuiApplication::palette());
  EXPECT_NE(rtf.find("\\tx300\\tqc\\tx600\\tqr\\tx900\\tqdec\\tx1200"), std::string::npos) << rtf;
  // A leader stands with the stop's kind before its position, and our reader
  // takes the stops back as they were.
  doc.Styles.ParaStyles[0].Tabs = {{20, TTabAlign::Left, TTabLeader::Dots},      {40, TTabAlign::Right, TTabLeader::Hyphens},
                                   {60, TTabAlign::Left, TTabLeader::Underline}, {80, TTabAlign::Center, TTabLeader::ThickLine},
                                   {100, TTabAlign::Left, TTabLeader::Equals},  {120, TTabAlign::Left}};
  const std::string led = WriteRtf(doc, QGuiApplication::palette());
  EXPECT_NE(led.find("\\tldot\\tx300\\tqr\\tlhyph\\tx600\\tlul\\tx900\\tqc\\tlth\\tx1200\\tleq\\tx1500\\tx1800"),
            std::string::npos)
      << led;
  const std::optional<TNoteDocument> back = ReadRtf(led, TEditorDefaults{});
  ASSERT_TRUE(back);
  const auto& para = std::get<TNoteParagraph>(back->Blocks.at(0).Value);
  EXPECT_EQ(back->Styles.ParaStyles.at(static_cast<size_t>(para.ParaStyleNo)).Tabs, doc.Styles.ParaStyles[0].Tabs);
  // A paragraph without stops of its own names none.
  EXPECT_EQ(WriteRtf(DefaultNoteDocument(TEditorDefaults{}), QGuiApplication::palette()).find("\\tx"), std::string::npos);
}

TEST_F(ExportRtfTest, ListsReadBackAsTheirMarkersText) {
  const std::optional<TNoteDocument> read = ReadRtf(WriteRtf(test::SampleNote(), QGuiApplication::palette()), TEditorDefaults{});
  ASSERT_TRUE(read.has_value());
  std::vector<std::u16string> texts;
  for (const TNoteBlock& b : read->Blocks)
    if (const auto* p = std::get_if<TNoteParagraph>(&b.Value)) {
      std::u16string t;
      for (const TNoteItem& i : p->Items) t += i.Text;
      texts.push_back(t);
    }
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"1.\tfirst item"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"2.\tsecond item"), texts.end());
}

}  // namespace
}  // namespace qbx
