#include "app/editing/RtfReader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include "app/editing/NoteStream.h"
#include "app/editing/PictureTestUtil.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafileTestUtil.h"

namespace qbx {
namespace {

TEditorDefaults Defaults() {
  TEditorDefaults d;
  d.FontName = "Base Font";
  d.FontSize = 11;
  d.TextColor = 0x123456;
  return d;
}

TNoteDocument Read(const std::string& Rtf) {
  std::optional<TNoteDocument> doc = ReadRtf(Rtf, Defaults());
  EXPECT_TRUE(doc.has_value()) << Rtf;
  return doc ? *doc : TNoteDocument{};
}

// The paragraphs of the document's body outside tables.
std::vector<const TNoteParagraph*> Paragraphs(const TNoteDocument& Doc) {
  std::vector<const TNoteParagraph*> out;
  for (const TNoteBlock& b : Doc.Blocks)
    if (const auto* p = std::get_if<TNoteParagraph>(&b.Value)) out.push_back(p);
  return out;
}

std::u16string TextOf(const TNoteParagraph& P) {
  std::u16string t;
  for (const TNoteItem& i : P.Items) t += i.Text;
  return t;
}

std::vector<std::u16string> Texts(const TNoteDocument& Doc) {
  std::vector<std::u16string> out;
  for (const TNoteParagraph* p : Paragraphs(Doc)) out.push_back(TextOf(*p));
  return out;
}

const TTextStyle& StyleOf(const TNoteDocument& Doc, const TNoteItem& Item) {
  return Doc.Styles.TextStyles.at(static_cast<size_t>(Item.StyleNo));
}

std::string Hex(const std::vector<uint8_t>& Bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string o;
  for (uint8_t b : Bytes) {
    o += kHex[b >> 4];
    o += kHex[b & 15];
  }
  return o;
}

TEST(RtfReaderTest, OnlyRtfIsRead) {
  EXPECT_FALSE(ReadRtf("", Defaults()).has_value());
  EXPECT_FALSE(ReadRtf("plain text", Defaults()).has_value());
  EXPECT_FALSE(ReadRtf("{\\rt", Defaults()).has_value());
  EXPECT_TRUE(IsRtf("{\\rtf1 x}"));
  const TNoteDocument empty = Read("{\\rtf1}");
  ASSERT_EQ(empty.Blocks.size(), 1u);
  EXPECT_TRUE(std::get<TNoteParagraph>(empty.Blocks[0].Value).Items.empty());
}

TEST(RtfReaderTest, TextInItsCodePages) {
  struct TCase {
    const char* Rtf;
    std::u16string Text;
  };
  const TCase cases[] = {
      {"{\\rtf1\\ansi caf\\'e9\\par}", u"café"},
      {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\par}", u"При"},
      // The font's character set wins over the document's code page.
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Cyr;}}\\f1 \\'c0\\f0 \\'c0\\par}", u"АÀ"},
      {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\par}", u"あ"},
      // \u with its fallback skipped: one character by default, \uc's count.
      {"{\\rtf1 a\\u1046?b\\par}", u"aЖb"},
      {"{\\rtf1\\uc2 \\u1046\\'3f\\'3fb\\par}", u"Жb"},
      {"{\\rtf1\\uc0 \\u1046 b\\par}", u"Жb"},
      {"{\\rtf1 \\u-3913?\\par}", std::u16string(1, char16_t(0xF0B7))},
      // A group ends the fallback.
      {"{\\rtf1\\uc3 {\\u1046?}b\\par}", u"Жb"},
      {"{\\rtf1 a\\\\b\\{c\\}\\~d\\tab e\\line f\\emdash\\par}", u"a\\b{c}\u00A0d\te\u2028f\u2014"},
      {"{\\rtf1 one\\par two\\par}", u"one"},
      // The marks the editor's text keeps for itself are no characters of a run.
      {"{\\rtf1 a\\u65532?b\\u8233?c\\u-560?\\u-559?\\par}", u"ab\u2028c"},
  };
  for (const TCase& c : cases) {
    const TNoteDocument doc = Read(c.Rtf);
    ASSERT_FALSE(Texts(doc).empty()) << c.Rtf;
    EXPECT_EQ(Texts(doc)[0], c.Text) << c.Rtf;
  }
  EXPECT_EQ(Texts(Read("{\\rtf1 one\\par two\\par}")), (std::vector<std::u16string>{u"one", u"two"}));
  // Line ends of the file are no text; a backslash before one is a paragraph.
  EXPECT_EQ(Texts(Read("{\\rtf1 one\r\ntwo\\\nthree}")), (std::vector<std::u16string>{u"onetwo", u"three"}));
}

TEST(RtfReaderTest, RunsKeepTheirLook) {
  const TNoteDocument doc = Read(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "plain {\\b bold}{\\i\\fs32 italic}{\\ul under}{\\strike gone}{\\sub lo}{\\super hi}"
      "{\\f1\\cf1\\highlight2 coloured}{\\b\\b0 off}{\\ul\\ulnone noline}\\par}");
  const TNoteParagraph& p = *Paragraphs(doc).at(0);
  ASSERT_EQ(p.Items.size(), 9u);
  auto style = [&](size_t I) { return StyleOf(doc, p.Items[I]); };
  EXPECT_EQ(p.Items[0].Text, u"plain ");
  EXPECT_EQ(style(0).FontName, "Arial");
  EXPECT_EQ(style(0).Size, 11);  // no \fs: the editor's size
  EXPECT_EQ(style(0).Color, 0x123456);
  EXPECT_EQ(style(0).FontStyle, 0u);
  EXPECT_EQ(style(1).FontStyle, fsBold);
  EXPECT_EQ(style(2).FontStyle, fsItalic);
  EXPECT_EQ(style(2).Size, 16);
  EXPECT_EQ(style(3).FontStyle, fsUnderline);
  EXPECT_EQ(style(4).FontStyle, fsStrikeOut);
  EXPECT_EQ(style(5).VShift, TVShift::Subscript);
  EXPECT_EQ(style(6).VShift, TVShift::Superscript);
  EXPECT_EQ(style(7).FontName, "Times New Roman");
  EXPECT_EQ(style(7).Color, 0x0000FF);
  EXPECT_EQ(style(7).BackColor, 0xFF0000);
  EXPECT_EQ(p.Items[8].Text, u"offnoline");
  EXPECT_EQ(style(8).FontStyle, 0u);
  EXPECT_EQ(p.Items[8].StyleNo, p.Items[0].StyleNo);
}

TEST(RtfReaderTest, ParagraphsKeepAlignmentIndentsAndSpacing) {
  const TNoteDocument doc = Read(
      "{\\rtf1{\\colortbl ;\\red0\\green255\\blue0;}"
      "\\pard\\qc centre\\par"
      "\\pard\\qr\\li300\\ri150\\fi-75\\sb45\\sa90\\sl360\\slmult1\\cbpat1 right\\par"
      "\\pard\\qj\\sl-300\\slmult0 justified\\par"
      " plain still justified\\par\\pard left\\par}");
  const std::vector<const TNoteParagraph*> paras = Paragraphs(doc);
  ASSERT_EQ(paras.size(), 5u);
  auto style = [&](size_t I) { return doc.Styles.ParaStyles.at(static_cast<size_t>(paras[I]->ParaStyleNo)); };
  EXPECT_EQ(style(0).Alignment, TParaAlign::Center);
  const TParaStyle r = style(1);
  EXPECT_EQ(r.Alignment, TParaAlign::Right);
  EXPECT_EQ(r.LeftIndent, 20);
  EXPECT_EQ(r.RightIndent, 10);
  EXPECT_EQ(r.FirstIndent, -5);
  EXPECT_EQ(r.SpaceBefore, 3);
  EXPECT_EQ(r.SpaceAfter, 6);
  EXPECT_EQ(r.LineSpacing, 150);
  EXPECT_EQ(r.BackColor, 0x00FF00);
  EXPECT_EQ(style(2).Alignment, TParaAlign::Justify);
  EXPECT_EQ(style(2).LineSpacing, 100);  // exact line heights are not kept
  EXPECT_EQ(paras[3]->ParaStyleNo, paras[2]->ParaStyleNo);
  EXPECT_EQ(paras[4]->ParaStyleNo, 0);
}

// Multiple line spacing far out of range is the widest or narrowest
// spacing a paragraph holds; the number once overflowed on the way.
TEST(RtfReaderTest, HugeLineSpacingIsClamped) {
  const TNoteDocument doc = Read("{\\rtf1\\pard\\sl2147483647\\slmult1 wide\\par\\pard\\sl360333333\\slmult1 wide\\par"
                                 "\\pard\\sl1\\slmult1 narrow\\par}");
  const std::vector<const TNoteParagraph*> paras = Paragraphs(doc);
  ASSERT_EQ(paras.size(), 3u);
  auto spacing = [&](size_t I) { return doc.Styles.ParaStyles.at(static_cast<size_t>(paras[I]->ParaStyleNo)).LineSpacing; };
  EXPECT_EQ(spacing(0), 1000);
  EXPECT_EQ(spacing(1), 1000);
  EXPECT_EQ(spacing(2), 50);
}

TEST(RtfReaderTest, TabStopsKeepTheirKindUntilTheParagraphIsReset) {
  const TNoteDocument doc = Read(
      "{\\rtf1\\pard\\tx300\\tqc\\tx600\\tqr\\tldot\\tx900\\tqdec\\tx1200 a\\tab b\\par"
      // A bar tab stops nothing and takes the kind before it along.
      " same\\par\\pard\\tqr\\tb450\\tx1500\\tx750 bar\\par"
      // Out of range, repeated and past the most kept.
      "\\pard\\tx0\\tx-30\\tx99999999\\tx150\\tqc\\tx150 odd\\par"
      "\\pard plain\\par}");
  const std::vector<const TNoteParagraph*> paras = Paragraphs(doc);
  ASSERT_EQ(paras.size(), 5u);
  auto tabs = [&](size_t I) { return doc.Styles.ParaStyles.at(static_cast<size_t>(paras[I]->ParaStyleNo)).Tabs; };
  using Tabs = std::vector<TParaTab>;
  EXPECT_EQ(tabs(0), (Tabs{{20, TTabAlign::Left},
                           {40, TTabAlign::Center},
                           {60, TTabAlign::Right, TTabLeader::Dots},
                           {80, TTabAlign::Decimal}}));
  EXPECT_EQ(TextOf(*paras[0]), u"a\tb");
  EXPECT_EQ(paras[1]->ParaStyleNo, paras[0]->ParaStyleNo);
  EXPECT_EQ(tabs(2), (Tabs{{50, TTabAlign::Left}, {100, TTabAlign::Left}}));
  EXPECT_EQ(tabs(3), (Tabs{{10, TTabAlign::Left}}));
  EXPECT_TRUE(tabs(4).empty());
  // No more than a paragraph keeps.
  std::string many = "{\\rtf1\\pard";
  for (int i = 1; i <= 100; ++i) many += "\\tx" + std::to_string(i * 15);
  const TNoteDocument full = Read(many + " x\\par}");
  EXPECT_EQ(full.Styles.ParaStyles.at(static_cast<size_t>(Paragraphs(full).at(0)->ParaStyleNo)).Tabs.size(), kMaxParaTabs);
}

TEST(RtfReaderTest, TabLeadersBelongToTheNextStopOnly) {
  const TNoteDocument doc = Read(
      "{\\rtf1\\pard\\tldot\\tx150\\tlhyph\\tqr\\tx300\\tlul\\tx450\\tlth\\tqc\\tx600\\tleq\\tx750\\tx900"
      // A bar tab takes the leader before it along; \\pard forgets one not yet used.
      "\\tldot\\tb1050\\tx1200\\tlhyph a\\par\\pard\\tx1350 b\\par}");
  const std::vector<const TNoteParagraph*> paras = Paragraphs(doc);
  ASSERT_EQ(paras.size(), 2u);
  auto tabs = [&](size_t I) { return doc.Styles.ParaStyles.at(static_cast<size_t>(paras[I]->ParaStyleNo)).Tabs; };
  using Tabs = std::vector<TParaTab>;
  EXPECT_EQ(tabs(0), (Tabs{{10, TTabAlign::Left, TTabLeader::Dots},
                           {20, TTabAlign::Right, TTabLeader::Hyphens},
                           {30, TTabAlign::Left, TTabLeader::Underline},
                           {40, TTabAlign::Center, TTabLeader::ThickLine},
                           {50, TTabAlign::Left, TTabLeader::Equals},
                           {60, TTabAlign::Left},
                           {80, TTabAlign::Left}}));
  EXPECT_EQ(tabs(1), (Tabs{{90, TTabAlign::Left}}));
}

TEST(RtfReaderTest, HyperlinkFieldsAndBookmarks) {
  const TNoteDocument doc = Read(
      "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a b\"}}{\\fldrslt{\\ul site}}} now"
      "{\\*\\bkmkstart here}{\\*\\bkmkend here}marked "
      "{\\field{\\*\\fldinst HYPERLINK \\\\l \"here\" \\\\o \"tip\"}{\\fldrslt back}}"
      "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}\\par}");
  const TNoteParagraph& p = *Paragraphs(doc).at(0);
  ASSERT_EQ(p.Items.size(), 6u);
  EXPECT_EQ(TextOf(p), u"see site nowmarked back7");
  EXPECT_EQ(p.Items[1].Text, u"site");
  EXPECT_EQ(p.Items[1].Link, "https://example.org/a b");
  EXPECT_TRUE(StyleOf(doc, p.Items[1]).Jump);
  EXPECT_FALSE(StyleOf(doc, p.Items[2]).Jump);
  EXPECT_EQ(p.Items[2].Link, "");
  EXPECT_EQ(p.Items[3].Anchors, std::vector<std::string>{"here"});
  EXPECT_EQ(p.Items[3].Text, u"marked ");
  EXPECT_EQ(p.Items[4].Link, "#here");
  EXPECT_EQ(p.Items[5].Text, u"7");  // another field's result is text
  EXPECT_EQ(p.Items[5].Link, "");
}

TEST(RtfReaderTest, UnknownAndSkippedDestinationsShowNothing) {
  const TNoteDocument doc = Read(
      "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\*\\generator G;}"
      "{\\*\\unknownthing {nested} text}{\\header head}{\\footnote note}{\\*\\pn{\\pntxta .}}"
      "{\\listtext 1.\\tab}item{\\*\\themedata 0123}\\par}");
  EXPECT_EQ(Texts(doc), std::vector<std::u16string>{u"1.\titem"});
}

TEST(RtfReaderTest, PicturesByTheirKind) {
  const std::vector<uint8_t> png = test::PlainPng(4, 3, Qt::blue);
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::green);
  // A device-independent bitmap: a BMP file without its 14-byte file header.
  QByteArray bmp;
  {
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
  }
  const std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
  const std::string rtf = "{\\rtf1 a{\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal300 " + Hex(png) +
                          "}b{\\*\\shppict{\\pict\\pngblip\\picw4\\pich3\\picwgoal60\\pichgoal45\n" + Hex(png) +
                          "}}{\\nonshppict{\\pict\\wmetafile8 0102}}"
                          "{\\pict\\wmetafile8\\picw10\\pich10 01000900}"
                          "{\\pict\\pngblip 00112233}"
                          "{\\pict\\dibitmap0\\picw2\\pich2 " + Hex(dib) + "}"
                          "{\\pict\\jpegblip\\bin4 \xFF\xD8\xFF\xD9}\\par}";
  const TNoteDocument doc = Read(rtf);
  const TNoteParagraph& p = *Paragraphs(doc).at(0);
  ASSERT_EQ(p.Items.size(), 6u);
  EXPECT_EQ(p.Items[0].Text, u"a");
  EXPECT_EQ(p.Items[1].Kind, TNoteItemKind::Picture);
  EXPECT_EQ(p.Items[1].Width, 40);
  EXPECT_EQ(p.Items[1].Height, 20);
  EXPECT_EQ(p.Items[3].Kind, TNoteItemKind::Picture);
  // Shown at its own size: no size of its own; the same bytes: one picture.
  EXPECT_EQ(p.Items[3].Width, 0);
  EXPECT_EQ(p.Items[3].PictureNo, p.Items[1].PictureNo);
  ASSERT_EQ(doc.Pictures.size(), 3u);
  EXPECT_EQ(doc.Pictures[p.Items[1].PictureNo], (TNotePicture{"PNG", png}));
  const TNotePicture& fromDib = doc.Pictures[p.Items[4].PictureNo];
  EXPECT_EQ(fromDib.Format, "BMP");
  QImage read;
  ASSERT_TRUE(read.loadFromData(fromDib.Bytes.data(), static_cast<int>(fromDib.Bytes.size()), "BMP"));
  EXPECT_EQ(read.size(), QSize(2, 2));
  EXPECT_EQ(read.pixelColor(1, 1), QColor(Qt::green));
  EXPECT_EQ(doc.Pictures[p.Items[5].PictureNo].Format, "JPG");
  EXPECT_EQ(doc.Pictures[p.Items[5].PictureNo].Bytes, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
}

TEST(RtfReaderTest, MetafilePicturesAtTheirShownSize) {
  // A WMF without placeable header drawing its window's right half red, shown
  // 50.8 x 25.4 mm (192 x 96 pixels) by picw and pich, 96 x 48 by its goal.
  const auto wmf = plat::test::TWmfBuilder().Rec(0x0103, {8}).Window(0, 0, 2000, 1000).Brush(0x0000FF).Select(0)
                       .Rectangle(1000, 0, 2000, 1000).Build();
  const auto emf = plat::test::TEmfBuilder(2540, 2540).Brush(1, 0x00FF00).Select(1).Rectangle(0, 0, 96, 96).Build();
  const std::string rtf = "{\\rtf1 {\\pict\\wmetafile8\\picw5080\\pich2540\\picwgoal1440\\pichgoal720 " + Hex(wmf) +
                          "}{\\pict\\wmetafile8\\picw5080\\pich2540\\picwgoal2880\\pichgoal1440 " + Hex(wmf) +
                          "}{\\pict\\emfblip\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440 " + Hex(emf) +
                          "}{\\pict\\emfblip\\picwgoal1440\\pichgoal1440 0100000058000000}"
                          "{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 " + Hex(wmf) + "}\\par}";
  const TNoteDocument doc = Read(rtf);
  const TNoteParagraph& p = *Paragraphs(doc).at(0);
  ASSERT_EQ(p.Items.size(), 4u);
  ASSERT_EQ(doc.Pictures.size(), 3u);
  const TNotePicture& w = doc.Pictures[p.Items[0].PictureNo];
  EXPECT_EQ(w.Format, "WMF");
  ASSERT_GT(w.Bytes.size(), 22u);
  EXPECT_EQ(std::vector<uint8_t>(w.Bytes.begin(), w.Bytes.begin() + 4), (std::vector<uint8_t>{0xD7, 0xCD, 0xC6, 0x9A}));
  EXPECT_EQ(std::vector<uint8_t>(w.Bytes.begin() + 22, w.Bytes.end()), wmf);
  EXPECT_EQ(p.Items[0].Width, 96);
  EXPECT_EQ(p.Items[0].Height, 48);
  // Its goal is its own size: no size of its own; the same picture.
  EXPECT_EQ(p.Items[1].PictureNo, p.Items[0].PictureNo);
  EXPECT_EQ(p.Items[1].Width, 0);
  EXPECT_EQ(p.Items[1].Height, 0);
  const TNotePicture& e = doc.Pictures[p.Items[2].PictureNo];
  EXPECT_EQ(e.Format, "EMF");
  EXPECT_EQ(e.Bytes, emf);
  EXPECT_EQ(p.Items[2].Width, 0);
  // Without picw and pich the goal gives its size: 1 x 0.5 inch.
  const TNotePicture& fromGoal = doc.Pictures[p.Items[3].PictureNo];
  EXPECT_EQ(fromGoal.Format, "WMF");
  const auto goalSize = plat::MetafileSizeOf(fromGoal.Bytes.data(), fromGoal.Bytes.size());
  ASSERT_TRUE(goalSize);
  EXPECT_EQ(goalSize->Width, 96);
  EXPECT_EQ(goalSize->Height, 48);
  EXPECT_EQ(p.Items[3].Width, 0);
  // The program's picture readers draw both.
  QImage image;
  ASSERT_TRUE(image.loadFromData(w.Bytes.data(), static_cast<int>(w.Bytes.size())));
  EXPECT_EQ(image.size(), QSize(192, 96));
  EXPECT_EQ(image.pixelColor(150, 50), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(40, 50).alpha(), 0);
  ASSERT_TRUE(image.loadFromData(e.Bytes.data(), static_cast<int>(e.Bytes.size())));
  EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::green));
}

TEST(RtfReaderTest, TablesWithWidthsSpansAndBackgrounds) {
  const TNoteDocument doc = Read(
      "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}before\\par"
      "\\trowd\\trgaph45\\trhdr\\clbrdrt\\brdrs\\brdrw30\\clcbpat1\\cellx1500\\clmgf\\cellx3000\\clmrg\\cellx4500\n"
      "\\pard\\intbl A\\par A2\\cell\\pard\\intbl B\\cell\\pard\\intbl\\cell\\row\n"
      "\\trowd\\trgaph45\\clvmgf\\cellx1500\\clvertalc\\cellx3000\\cellx4500\n"
      "\\pard\\intbl C\\cell D\\cell E\\cell\\row\n"
      "\\trowd\\trgaph45\\clvmrg\\cellx1500\\cellx3000\\clvertalb\\cellx4500\n"
      "\\pard\\intbl\\cell F\\cell G\\cell\\row\n"
      "\\pard after\\par}");
  ASSERT_EQ(doc.Blocks.size(), 3u);
  ASSERT_TRUE(doc.Blocks[1].IsTable());
  const TNoteTable& t = std::get<TNoteTable>(doc.Blocks[1].Value);
  EXPECT_EQ(t.Rows, 3);
  EXPECT_EQ(t.Cols, 3);
  EXPECT_EQ(t.ColumnWidths, (std::vector<int32_t>{100, 100, 100}));
  EXPECT_EQ(t.CellPadding, 3);
  EXPECT_EQ(t.BorderWidth, 2);
  EXPECT_EQ(t.HeadingRows, 1);
  ASSERT_EQ(t.Cells.size(), 7u);
  auto text = [&](const TNoteCell& C) {
    std::u16string s;
    for (const TNoteBlock& b : C.Blocks) s += TextOf(std::get<TNoteParagraph>(b.Value)) + u"|";
    return s;
  };
  EXPECT_EQ(text(t.Cells[0]), u"A|A2|");
  EXPECT_EQ(t.Cells[0].BackColor, 0x0000FF);
  EXPECT_EQ(t.Cells[1].ColSpan, 2);
  EXPECT_EQ(text(t.Cells[1]), u"B|");
  EXPECT_EQ(t.Cells[2].Row, 1);
  EXPECT_EQ(t.Cells[2].RowSpan, 2);
  EXPECT_EQ(text(t.Cells[2]), u"C|");
  EXPECT_EQ(t.Cells[3].VAlign, TCellVAlign::Middle);
  EXPECT_EQ(text(t.Cells[5]), u"F|");
  EXPECT_EQ(t.Cells[5].Row, 2);
  EXPECT_EQ(t.Cells[5].Col, 1);
  EXPECT_EQ(t.Cells[6].VAlign, TCellVAlign::Bottom);
  EXPECT_EQ(Texts(doc), (std::vector<std::u16string>{u"before", u"after"}));
}

// The text of a cell's paragraphs, "|" after each, "[...]" for a table.
std::u16string CellText(const TNoteCell& Cell);

std::u16string BlocksText(const std::vector<TNoteBlock>& Blocks) {
  std::u16string s;
  for (const TNoteBlock& b : Blocks) {
    if (const auto* p = std::get_if<TNoteParagraph>(&b.Value)) {
      s += TextOf(*p) + u"|";
      continue;
    }
    const TNoteTable& t = std::get<TNoteTable>(b.Value);
    s += u"[" + std::u16string(1, static_cast<char16_t>(u'0' + t.Rows)) + u"x" +
         std::u16string(1, static_cast<char16_t>(u'0' + t.Cols)) + u":";
    for (const TNoteCell& c : t.Cells) s += CellText(c) + u";";
    s += u"]";
  }
  return s;
}

std::u16string CellText(const TNoteCell& Cell) { return BlocksText(Cell.Blocks); }

TEST(RtfReaderTest, NestedTablesAreTablesInTheirCells) {
  // As a word processor writes a table in a cell: the nested cells end with
  // \nestcell, their row's definition follows them in \nesttableprops, and
  // \nonesttables holds a stand-in for readers without nested tables.
  const TNoteDocument doc = Read(
      "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}before\\par\\trowd\\trgaph30\\clbrdrt\\brdrs\\brdrw15\\cellx3000\\cellx6000\n"
      "\\pard\\intbl\\itap1 outer\\par\n"
      "\\pard\\intbl\\itap2 A\\nestcell B\\nestcell\n"
      "\\pard\\intbl\\itap2{\\*\\nesttableprops\\trowd\\trgaph60\\clcbpat1\\cellx900\\cellx2400\\nestrow}{\\nonesttables\\par}\n"
      "\\pard\\intbl\\itap2 C\\nestcell\\pard\\intbl\\itap2 D\\par D2\\nestcell\n"
      "\\pard\\intbl\\itap2{\\*\\nesttableprops\\trowd\\cellx900\\cellx2400\\nestrow}{\\nonesttables\\par}\n"
      "\\pard\\intbl\\itap1\\cell right\\cell\n"
      "\\pard\\intbl{\\trowd\\trgaph30\\clbrdrt\\brdrs\\brdrw15\\cellx3000\\cellx6000\\row}\n"
      "\\pard after\\par}");
  ASSERT_EQ(doc.Blocks.size(), 3u);
  EXPECT_EQ(Texts(doc), (std::vector<std::u16string>{u"before", u"after"}));
  const TNoteTable& outer = std::get<TNoteTable>(doc.Blocks[1].Value);
  EXPECT_EQ(outer.Rows, 1);
  EXPECT_EQ(outer.Cols, 2);
  EXPECT_EQ(outer.ColumnWidths, (std::vector<int32_t>{200, 200}));
  ASSERT_EQ(outer.Cells.size(), 2u);
  EXPECT_EQ(CellText(outer.Cells[0]), u"outer|[2x2:A|;B|;C|;D|D2|;]|");
  EXPECT_EQ(CellText(outer.Cells[1]), u"right|");
  const TNoteTable& inner = std::get<TNoteTable>(outer.Cells[0].Blocks[1].Value);
  EXPECT_EQ(inner.ColumnWidths, (std::vector<int32_t>{60, 100}));
  EXPECT_EQ(inner.CellPadding, 4);
  EXPECT_EQ(inner.BorderWidth, 0);
  EXPECT_EQ(inner.Cells[0].BackColor, 0x0000FF);
}

// The depth a block list's tables reach.
int Depth(const std::vector<TNoteBlock>& Blocks) {
  int deepest = 0;
  for (const TNoteBlock& b : Blocks)
    if (const auto* t = std::get_if<TNoteTable>(&b.Value))
      for (const TNoteCell& c : t->Cells) deepest = std::max(deepest, 1 + Depth(c.Blocks));
  return deepest;
}

TEST(RtfReaderTest, NestedTablesOfAnyDepthAndDamagedNesting) {
  struct TCase {
    std::string Body;
    std::u16string Blocks;  // the document's blocks as BlocksText gives them
  };
  const TCase cases[] = {
      // Three levels, each closed by the cell around it.
      {"\\pard\\intbl\\itap3 deep\\nestcell\\nestrow\\pard\\intbl\\itap2\\nestcell\\nestrow"
       "\\pard\\intbl\\cell\\row\\pard end\\par",
       u"[1x1:[1x1:[1x1:deep|;]|;]|;]end|"},
      // Nested cells never closed end with the document.
      {"\\pard\\intbl\\itap2 x\\nestcell", u"[1x1:[1x1:x|;];]"},
      // A nested table ends where its outer cell's text goes on.
      {"\\pard\\intbl\\itap2 x\\nestcell\\nestrow\\pard\\intbl more\\cell\\row", u"[1x1:[1x1:x|;]more|;]"},
      // Nesting words outside a table make cells of the outermost level.
      {"a\\nestcell b\\nestrow\\par", u"[1x1:a|;]b|"},
      {"\\pard\\intbl\\itap-5 x\\cell\\row\\pard\\par", u"[1x1:x|;]|"},
      {"\\pard\\itap2 x\\par", u"x|"},
  };
  for (const TCase& c : cases) {
    const std::string rtf = "{\\rtf1 " + c.Body + "}";
    EXPECT_EQ(BlocksText(Read(rtf).Blocks), c.Blocks) << rtf;
  }
  // Deeper than a note holds: the innermost levels are one.
  const TNoteDocument deep = Read("{\\rtf1\\pard\\intbl\\itap999 x\\nestcell\\nestrow\\pard\\par}");
  EXPECT_EQ(Depth(deep.Blocks), kMaxTableDepth);
  EXPECT_NO_THROW(WriteNoteStream(deep));
}

// Each paragraph as its text with "^" in front when it begins a page.
std::vector<std::u16string> PagedTexts(const TNoteDocument& Doc) {
  std::vector<std::u16string> out;
  for (const TNoteParagraph* p : Paragraphs(Doc)) out.push_back((p->PageBreakBefore ? u"^" : u"") + TextOf(*p));
  return out;
}

TEST(RtfReaderTest, PageBreaksInTheFormsWordProcessorsWrite) {
  struct TCase {
    std::string Body;
    std::vector<std::u16string> Paras;
  };
  const TCase cases[] = {
      // A paragraph property, ours and others'; \pard ends it.
      {"a\\par\\pard\\pagebb b\\par\\pard c\\par", {u"a", u"^b", u"c"}},
      {"\\pagebb a\\par b\\par", {u"^a", u"^b"}},
      {"a\\par\\pard\\pagebb0 b\\par", {u"a", u"b"}},
      // A break character inside a paragraph ends it there.
      {"a\\page b\\par", {u"a", u"^b"}},
      {"a\\par\\page b\\par", {u"a", u"^b"}},
      // A break alone in its paragraph: that paragraph's end is no paragraph
      // of its own, the break goes to the next.
      {"a\\par\\pard{\\page }\\par\\pard b\\par", {u"a", u"^b"}},
      {"a\\page\\par b\\par", {u"a", u"^b"}},
      {"a\\par\\page\\par\\par b\\par", {u"a", u"^", u"b"}},
      {"\\page a\\par", {u"^a"}},
      {"a\\page\\page b\\par", {u"a", u"^b"}},
      // A break at the end has nothing to begin.
      {"a\\par\\page", {u"a"}},
      // Section breaks begin a page unless the next section runs on.
      {"a\\sect b\\par", {u"a", u"^b"}},
      {"a\\sect\\sectd\\sbknone b\\par", {u"a", u"b"}},
      {"a\\sect\\sectd\\sbkcol b\\par", {u"a", u"b"}},
      {"a\\sect\\sectd\\sbkodd b\\par", {u"a", u"^b"}},
      {"\\sbknone a\\sect b\\par", {u"a", u"^b"}},
      {"\\sbkpage a\\par b\\par", {u"a", u"b"}},
  };
  for (const TCase& c : cases) {
    const std::string rtf = "{\\rtf1 " + c.Body + "}";
    EXPECT_EQ(PagedTexts(Read(rtf)), c.Paras) << rtf;
  }
}

TEST(RtfReaderTest, PageBreaksDoNotGoInsideTablesOrPastThem) {
  const TNoteDocument doc = Read(
      "{\\rtf1 a\\page\\trowd\\cellx1500\\cellx3000\n"
      "\\pard\\intbl\\pagebb x\\page y\\cell\\pard\\intbl z\\cell\\row\n"
      "\\pard b\\par}");
  EXPECT_EQ(PagedTexts(doc), (std::vector<std::u16string>{u"a", u"b"}));
  ASSERT_EQ(doc.Blocks.size(), 3u);
  const TNoteTable& t = std::get<TNoteTable>(doc.Blocks[1].Value);
  ASSERT_EQ(t.Cells.size(), 2u);
  ASSERT_EQ(t.Cells[0].Blocks.size(), 2u);
  for (const TNoteCell& cell : t.Cells)
    for (const TNoteBlock& b : cell.Blocks) EXPECT_FALSE(std::get<TNoteParagraph>(b.Value).PageBreakBefore);
}

// The line an empty paragraph with these border words reads as.
struct TLineCase {
  std::string Words;
  bool IsLine;
  int32_t Width = 1;
  TLineStyle Style = TLineStyle::Line;
  int32_t Color = clWindowText;
};

TEST(RtfReaderTest, BorderedEmptyParagraphsAreHorizontalLines) {
  const TLineCase cases[] = {
      // As our export writes each style.
      {"\\brdrb\\brdrs\\brdrw15\\brdrcf1", true, 1, TLineStyle::Line, 0x0000FF},
      {"\\box\\brdrs\\brdrw45\\brdrcf2", true, 3, TLineStyle::Rectangle, 0xFF0000},
      {"\\brdrb\\brdrinset\\brdrw75\\brdrcf1", true, 5, TLineStyle::ThreeD, 0x0000FF},
      {"\\brdrb\\brdrdot\\brdrw30\\brdrcf1", true, 2, TLineStyle::Dotted, 0x0000FF},
      {"\\brdrb\\brdrdash\\brdrw60\\brdrcf1", true, 4, TLineStyle::Dashed, 0x0000FF},
      // Other word processors' borders: the nearest of our styles.
      {"\\brdrb\\brdrs\\brdrw15\\brsp20 ", true},
      {"\\brdrb\\brdrdb\\brdrw15", true},
      {"\\brdrb\\brdrth\\brdrw30", true, 2},
      {"\\brdrb\\brdrdashsm", true, 1, TLineStyle::Dashed},
      {"\\brdrb\\brdrdashdd", true, 1, TLineStyle::Dashed},
      {"\\brdrb\\brdroutset", true, 1, TLineStyle::ThreeD},
      {"\\brdrb\\brdremboss", true, 1, TLineStyle::ThreeD},
      {"\\box\\brdrdot", true, 1, TLineStyle::Rectangle},
      {"\\brdrt\\brdrs\\brdrw30", true, 2},
      {"\\brdrt\\brdrs\\brdrw30\\brdrb\\brdrdot\\brdrw15", true, 1, TLineStyle::Dotted},
      {"\\brdrw45\\brdrb\\brdrs", true, 1},
      {"\\brdrb\\brdrs\\brdrw10", true, 1},
      {"\\brdrb\\brdrs\\brdrw23", true, 2},
      // Odd values give the nearest sane line.
      {"\\brdrb\\brdrs\\brdrw0", true, 1},
      {"\\brdrb\\brdrs\\brdrw-400", true, 1},
      {"\\brdrb\\brdrs\\brdrw", true, 1},
      {"\\brdrb\\brdrs\\brdrw99999999999999", true, kMaxLineWidth},
      {"\\brdrb\\brdrs\\brdrcf99", true},
      {"\\brdrb\\brdrs\\brdrcf-1", true},
      {"\\brdrb\\brdrzigzag\\brdrw30", true, 2},
      // No line: no style, taken back, or only at the sides.
      {"\\brdrb\\brdrw30", false},
      {"\\brdrb\\brdrs\\brdrnone", false},
      {"\\brdrl\\brdrs\\brdrr\\brdrs", false},
      {"\\brdrs\\brdrw30", false},
      {"\\clbrdrb\\brdrs\\brdrw30", false},
  };
  for (const TLineCase& c : cases) {
    const std::string rtf = "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}a\\par\\pard" + c.Words +
                            "\\par\\pard b\\par}";
    const TNoteDocument doc = Read(rtf);
    const std::vector<const TNoteParagraph*> paras = Paragraphs(doc);
    ASSERT_EQ(paras.size(), 3u) << rtf;
    EXPECT_EQ(TextOf(*paras[0]), u"a");
    EXPECT_EQ(TextOf(*paras[2]), u"b");
    // The border ends with its paragraph.
    EXPECT_TRUE(paras[2]->Items.size() == 1 && paras[2]->Items[0].Kind == TNoteItemKind::Text) << rtf;
    if (!c.IsLine) {
      EXPECT_TRUE(paras[1]->Items.empty()) << rtf;
      continue;
    }
    ASSERT_EQ(paras[1]->Items.size(), 1u) << rtf;
    const TNoteItem& line = paras[1]->Items[0];
    EXPECT_EQ(line.Kind, TNoteItemKind::Line) << rtf;
    EXPECT_EQ(line.Width, c.Width) << rtf;
    EXPECT_EQ(line.LineStyle, c.Style) << rtf;
    EXPECT_EQ(line.LineColor, c.Color) << rtf;
  }
}

TEST(RtfReaderTest, BordersOfTextAreNoLinesAndCellLinesLeaveTheTableBorder) {
  // A paragraph with text keeps its text and gets no line; paragraph
  // properties carry on to the next paragraph until \pard.
  const TNoteDocument doc = Read("{\\rtf1\\brdrb\\brdrs text\\par\\par\\pard\\par}");
  const std::vector<const TNoteParagraph*> paras = Paragraphs(doc);
  ASSERT_EQ(paras.size(), 3u);
  ASSERT_EQ(paras[0]->Items.size(), 1u);
  EXPECT_EQ(paras[0]->Items[0].Kind, TNoteItemKind::Text);
  ASSERT_EQ(paras[1]->Items.size(), 1u);
  EXPECT_EQ(paras[1]->Items[0].Kind, TNoteItemKind::Line);
  EXPECT_TRUE(paras[2]->Items.empty());

  // A thick line in a cell is the cell's; the table's border stays that of
  // its cells.
  const TNoteDocument table = Read(
      "{\\rtf1\\trowd\\clbrdrt\\brdrs\\brdrw15\\cellx1500\n"
      "\\pard\\intbl\\brdrb\\brdrdash\\brdrw75\\cell\\row\\pard}");
  ASSERT_EQ(table.Blocks.size(), 1u);
  const TNoteTable& t = std::get<TNoteTable>(table.Blocks[0].Value);
  EXPECT_EQ(t.BorderWidth, 1);
  ASSERT_EQ(t.Cells.size(), 1u);
  ASSERT_EQ(t.Cells[0].Blocks.size(), 1u);
  const TNoteParagraph& cell = std::get<TNoteParagraph>(t.Cells[0].Blocks[0].Value);
  ASSERT_EQ(cell.Items.size(), 1u);
  EXPECT_EQ(cell.Items[0].Kind, TNoteItemKind::Line);
  EXPECT_EQ(cell.Items[0].Width, 5);
  EXPECT_EQ(cell.Items[0].LineStyle, TLineStyle::Dashed);
}

// The words of a side of a cell or row: Side ("clbrdrt", "trbrdrl" ...)
// with Look's style, width and colour words after it.
std::string Side(const std::string& Side, const std::string& Look) { return "\\" + Side + Look; }
std::string AllSides(const std::string& Prefix, const std::string& Look) {
  std::string o;
  for (const char* s : {"t", "l", "b", "r"}) o += Side(Prefix + s, Look);
  return o;
}

struct TCellLinesCase {
  std::string Name;
  std::string Row;       // the row's words before its first cell
  std::string A, B;      // the words of its two cells before their \cellx
  int32_t BorderColor;   // clNone: the raised frame
  int32_t BorderWidth;
  int32_t CellBorderWidth;
  uint8_t SidesA, SidesB;
};

TEST(RtfReaderTest, CellSidesAreTheCellsOwnAndGiveTheTablesLines) {
  const std::string red = "\\brdrs\\brdrw30\\brdrcf1", blue = "\\brdrs\\brdrw15\\brdrcf2", plain = "\\brdrs\\brdrw30";
  const TCellLinesCase cases[] = {
      // As our export writes the raised frame: every side, no colour.
      {"raised", "", AllSides("clbrdr", plain), AllSides("clbrdr", plain), clNone, 2, 1, cbAll, cbAll},
      // As it writes a flat table: each cell's sides in the border colour,
      // the rows' outer sides the frame around the table.
      {"flat", AllSides("trbrdr", "\\brdrs\\brdrw45\\brdrcf1"), AllSides("clbrdr", red),
       Side("clbrdrl", red) + Side("clbrdrb", red), 0x0000FF, 3, 2, cbAll, cbLeft | cbBottom},
      {"flat without a frame", AllSides("trbrdr", "\\brdrnone"), Side("clbrdrt", red), Side("clbrdrr", red), 0x0000FF, 0,
       2, cbTop, cbRight},
      // Rows that name no outer sides: the frame is the widest line.
      {"no frame named", "", AllSides("clbrdr", red), "", 0x0000FF, 2, 2, cbAll, 0},
      // A word processor's sides that differ per cell, in the automatic
      // colour: flat lines of the window text's colour.
      {"foreign", "\\trbrdrh\\brdrs\\brdrw10\\trbrdrv\\brdrs\\brdrw10",
       Side("clbrdrt", "\\brdrs\\brdrw10") + Side("clbrdrl", "\\brdrs\\brdrw10"), Side("clbrdrb", "\\brdrdb\\brdrw10"),
       clWindowText, 1, 1, cbTop | cbLeft, cbBottom},
      // Sides taken back, of the table's default or without a style draw nothing.
      {"taken back",
       "", Side("clbrdrt", "\\brdrs\\brdrnone") + Side("clbrdrl", "\\brdrtbl") + Side("clbrdrb", "\\brdrw30\\brdrcf1"),
       Side("clbrdrr", "\\brdrs\\brdrnil") + Side("clbrdrt", "\\brdrdot\\brdrcf2"), 0xFF0000, 1, 1, 0, cbTop},
      // The colour most sides have; the widest side's width.
      {"most sides", "", AllSides("clbrdr", blue), Side("clbrdrl", red) + Side("clbrdrb", "\\brdrs\\brdrw75\\brdrcf2"),
       0xFF0000, 5, 5, cbAll, cbLeft | cbBottom},
      // Odd widths and colours give the nearest sane line.
      {"odd", "", Side("clbrdrt", "\\brdrs\\brdrw99999999999\\brdrcf77"), Side("clbrdrb", "\\brdrs\\brdrw-40\\brdrcf-1"),
       clWindowText, 100, 100, cbTop, cbBottom},
      {"no width", "", AllSides("clbrdr", "\\brdrs\\brdrcf1"), AllSides("clbrdr", "\\brdrs\\brdrcf1"), 0x0000FF, 1, 1,
       cbAll, cbAll},
      // Colour numbers past the table are no colour: every side plain is
      // the raised frame.
      {"no such colour", "", AllSides("clbrdr", "\\brdrs\\brdrw15\\brdrcf9"), AllSides("clbrdr", plain), clNone, 2, 1,
       cbAll, cbAll},
      {"no lines", "", "", "", clNone, 0, 1, cbAll, cbAll},
  };
  for (const TCellLinesCase& c : cases) {
    const std::string rtf = "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\trowd\\trgaph30" + c.Row +
                            c.A + "\\cellx1500" + c.B + "\\cellx3000\n\\pard\\intbl a\\cell b\\cell\\row\\pard}";
    const TNoteDocument doc = Read(rtf);
    ASSERT_EQ(doc.Blocks.size(), 1u) << c.Name;
    const TNoteTable& t = std::get<TNoteTable>(doc.Blocks[0].Value);
    EXPECT_EQ(t.BorderColor, c.BorderColor) << c.Name << ": " << rtf;
    EXPECT_EQ(t.BorderWidth, c.BorderWidth) << c.Name;
    EXPECT_EQ(t.CellBorderWidth, c.CellBorderWidth) << c.Name;
    ASSERT_EQ(t.Cells.size(), 2u) << c.Name;
    EXPECT_EQ(t.Cells[0].Borders, c.SidesA) << c.Name;
    EXPECT_EQ(t.Cells[1].Borders, c.SidesB) << c.Name;
  }
}

TEST(RtfReaderTest, CellSidesFollowTheirRowsSpansAndNesting) {
  // Each row names its own cells' sides; a merged cell keeps its first
  // cell's; a nested table's sides are its own, given after its cells.
  const TNoteDocument doc = Read(
      "{\\rtf1{\\colortbl ;\\red0\\green128\\blue0;}"
      "\\trowd\\clbrdrt\\brdrs\\brdrw15\\brdrcf1\\clmgf\\cellx1500\\clbrdrb\\brdrs\\brdrcf1\\clmrg\\cellx3000\n"
      "\\pard\\intbl span\\cell\\cell\\row\n"
      "\\trowd\\clbrdrl\\brdrs\\brdrw15\\brdrcf1\\cellx1500\\clbrdrr\\brdrs\\brdrw15\\brdrcf1\\cellx3000\n"
      "\\pard\\intbl\\itap1 left\\par\\pard\\intbl\\itap2 in\\nestcell"
      "\\pard\\intbl\\itap2{\\*\\nesttableprops\\trowd\\clbrdrb\\brdrs\\brdrw45\\cellx900\\nestrow}{\\nonesttables\\par}"
      "\\pard\\intbl\\itap1\\cell right\\cell\\row\\pard}");
  ASSERT_EQ(doc.Blocks.size(), 1u);
  const TNoteTable& t = std::get<TNoteTable>(doc.Blocks[0].Value);
  EXPECT_EQ(t.BorderColor, 0x008000);
  ASSERT_EQ(t.Cells.size(), 3u);
  EXPECT_EQ(t.Cells[0].ColSpan, 2);
  EXPECT_EQ(t.Cells[0].Borders, cbTop);
  EXPECT_EQ(t.Cells[1].Borders, cbLeft);
  EXPECT_EQ(t.Cells[2].Borders, cbRight);
  ASSERT_EQ(t.Cells[1].Blocks.size(), 3u);
  const TNoteTable& inner = std::get<TNoteTable>(t.Cells[1].Blocks[1].Value);
  EXPECT_EQ(inner.BorderColor, clWindowText);
  EXPECT_EQ(inner.CellBorderWidth, 3);
  ASSERT_EQ(inner.Cells.size(), 1u);
  EXPECT_EQ(inner.Cells[0].Borders, cbBottom);

  // A table's frame is its own rows': the next table has its own or none.
  const TNoteDocument two = Read(
      "{\\rtf1{\\colortbl ;\\red0\\green128\\blue0;}"
      "\\trowd\\trbrdrt\\brdrs\\brdrw45\\clbrdrt\\brdrs\\brdrw15\\brdrcf1\\cellx900\\pard\\intbl a\\cell\\row\\pard between\\par"
      "\\trowd\\clbrdrt\\brdrs\\brdrw15\\brdrcf1\\cellx900\\pard\\intbl b\\cell\\row\\pard}");
  ASSERT_EQ(two.Blocks.size(), 3u);
  EXPECT_EQ(std::get<TNoteTable>(two.Blocks[0].Value).BorderWidth, 3);
  EXPECT_EQ(std::get<TNoteTable>(two.Blocks[2].Value).BorderWidth, 1);
}

// The paragraphs' items of a document as text: "line W/colour" for a line,
// "picture" for a picture, the text of a run; "|" ends each paragraph.
std::string ItemsOf(const TNoteDocument& Doc) {
  std::string o;
  for (const TNoteParagraph* p : Paragraphs(Doc)) {
    for (const TNoteItem& i : p->Items) {
      if (i.Kind == TNoteItemKind::Line)
        o += "line " + std::to_string(i.Width) + "/" + std::to_string(i.LineColor) + " " +
             std::to_string(static_cast<int>(i.LineStyle)) + ";";
      else if (i.Kind == TNoteItemKind::Picture)
        o += "picture;";
      else
        o += QString::fromStdU16String(i.Text).toStdString() + ";";
    }
    o += "|";
  }
  return o;
}

TEST(RtfReaderTest, ShapesAndPicturesOfHorizontalRulesAreLines) {
  const std::string png = Hex(test::SmallPng());
  const std::string fallback = "{\\nonshppict{\\pict\\pngblip " + png + "}}";
  auto prop = [](const std::string& Name, const std::string& Value) {
    return "{\\sp{\\sn " + Name + "}{\\sv " + Value + "}}";
  };
  const std::string rule = prop("fHorizRule", "1");
  struct TCase {
    std::string Body;
    std::string Items;
  };
  const std::string windowText = std::to_string(clWindowText);
  const TCase cases[] = {
      // The drawing object form: its result (a picture of the same line) is not read.
      {"{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shplid1025" + prop("shapeType", "1") + rule +
           prop("fillColor", "10526880") + prop("dxHeightHR", "45") + "}{\\shprslt{\\pict\\pngblip " + png + "}}}\\par",
       "line 3/10526880 0;|"},
      // Its height is the shape's frame where the rule gives none.
      {"{\\shp{\\*\\shpinst\\shptop100\\shpbottom160" + rule + "}{\\shprslt\\par}}\\par", "line 4/" + windowText + " 0;|"},
      // The picture form: the picture's properties make it a line; the
      // picture for readers without shapes is skipped as ever.
      {"{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025" + prop("shapeType", "1") + rule + prop("fillColor", "255") +
           "}\\picscalex100\\picscaley50\\picwgoal9000\\pichgoal60\\pngblip " + png + "}}" + fallback + "\\par",
       "line 2/255 0;|"},
      // Text around a line goes into paragraphs of its own.
      {"before{\\shp{\\*\\shpinst" + rule + "}} after\\par", "before;|line 1/" + windowText + " 0;|after;|"},
      {"{\\shp{\\*\\shpinst" + rule + "}} \\par", "line 1/" + windowText + " 0;|"},
      // Other drawing objects show their result, other pictures themselves.
      {"{\\shp{\\*\\shpinst" + prop("shapeType", "202") + prop("fHorizRule", "0") + "}{\\shprslt{\\pict\\pngblip " + png +
           "}}}\\par",
       "picture;|"},
      {"{\\*\\shppict{\\pict{\\*\\picprop" + prop("fillColor", "255") + "}\\pngblip " + png + "}}" + fallback + "\\par",
       "picture;|"},
      // Odd values give the nearest sane line.
      {"{\\shp{\\*\\shpinst" + rule + prop("fillColor", "-5") + prop("dxHeightHR", "99999999999999") + "}}\\par",
       "line 100/" + windowText + " 0;|"},
      {"{\\shp{\\*\\shpinst" + rule + prop("fillColor", "268435711") + prop("dxHeightHR", "x") + "}}\\par",
       "line 1/" + windowText + " 0;|"},
      {"{\\shp{\\*\\shpinst\\shptop2147483647\\shpbottom-2147483648" + rule + "}}\\par", "line 1/" + windowText + " 0;|"},
      // Properties of text boxes and pictures in a shape show nothing.
      {"{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv{\\pict\\pngblip " + png + "}}}{\\shptxt boxed\\par}}}\\par", "|"},
  };
  for (const TCase& c : cases) {
    const std::string rtf = "{\\rtf1 a\\par " + c.Body + " b\\par}";
    EXPECT_EQ(ItemsOf(Read(rtf)), "a;|" + c.Items + "b;|") << rtf;
  }
}

TEST(RtfReaderTest, DamagedInputGivesWhatWasRead) {
  struct TCase {
    std::string Rtf;
    std::u16string First;  // the first paragraph's text
  };
  const std::string deep = std::string(100000, '{') + "deep" + std::string(100000, '}');
  const TCase cases[] = {
      {"{\\rtf1 unclosed {\\b group", u"unclosed group"},
      {"{\\rtf1 closed} after", u"closed"},
      {"{\\rtf1 too many}}}}", u"too many"},
      {"{\\rtf1 a" + deep + "b\\par}", u"ab"},
      {"{\\rtf1 a{\\pict\\pngblip\\bin999999 89}b}", u"a"},
      {"{\\rtf1 a\\'", u"a"},
      {"{\\rtf1 a\\'4", u"a4"},
      {"{\\rtf1 a\\", u"a"},
      {"{\\rtf1 a\\fs99999999999999999 b\\f-99999999999 c\\u99999999 d}", u"abc\uFFFD"},
      {"{\\rtf1{\\colortbl;\\red999;}{\\fonttbl{\\f99999;}}\\cf7\\highlight-3\\f99999 x}", u"x"},
      {"{\\rtf1 \\cell\\row\\cell x}", u"x"},
      {"{\\rtf1 a\\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopq b}", u"aghijklmnopq b"},
      {"{\\rtf1{\\field{\\fldrslt{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt in}}}}}", u"in"},
  };
  for (const TCase& c : cases) {
    std::optional<TNoteDocument> doc = ReadRtf(c.Rtf, Defaults());
    ASSERT_TRUE(doc.has_value()) << c.Rtf.substr(0, 80);
    std::u16string first;
    for (const TNoteBlock& b : doc->Blocks)
      if (const auto* p = std::get_if<TNoteParagraph>(&b.Value); p && !p->Items.empty()) {
        first = TextOf(*p);
        break;
      } else if (b.IsTable()) {
        const TNoteTable& t = std::get<TNoteTable>(b.Value);
        for (const TNoteCell& cell : t.Cells)
          for (const TNoteBlock& cb : cell.Blocks)
            if (const auto* cp = std::get_if<TNoteParagraph>(&cb.Value)) first += TextOf(*cp);
        if (!first.empty()) break;
      }
    EXPECT_EQ(first, c.First) << c.Rtf.substr(0, 80);
  }
}

}  // namespace
}  // namespace qbx
