// Tests of the XML reader on files written by hand: what each element and
// attribute becomes, lists told apart, pictures loaded once by name, and
// every damaged or hostile form refused with a reason.
#include "app/editing/XmlReader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteStream.h"

namespace qbx {
namespace {

using test::Para;

const std::string kStyles =
    "<styles><textstyle no=\"0\" fontname=\"Tahoma\" size=\"10\" bold=\"0\" italic=\"0\" underline=\"0\" "
    "strikeout=\"0\" overline=\"0\" color=\"#000000\" bgcolor=\"none\" vshift=\"normal\" jump=\"0\"/>"
    "<parastyle no=\"0\" align=\"left\" leftindent=\"0\" rightindent=\"0\" firstindent=\"0\" spacebefore=\"0\" "
    "spaceafter=\"0\" linespacing=\"100\" bgcolor=\"none\"/>"
    "<liststyle no=\"0\" kind=\"decimal\" level=\"1\" startfrom=\"1\" prefix=\"\" suffix=\".\"/></styles>";

std::string Note(const std::string& Document, const std::string& Styles = kStyles) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rvxml>" + Styles +
         "<background color=\"none\" style=\"none\" left=\"3\" top=\"3\" right=\"3\" bottom=\"3\"/><document>" +
         Document + "</document></rvxml>\n";
}

// A loader over named byte strings that counts its calls.
struct TFiles {
  std::map<std::string, std::vector<uint8_t>> Files;
  int Loads = 0;
  TXmlPictureLoader Loader() {
    return [this](const std::string& Name) -> std::optional<std::vector<uint8_t>> {
      ++Loads;
      auto found = Files.find(Name);
      if (found == Files.end()) return std::nullopt;
      return found->second;
    };
  }
};

TEST(XmlReader, StylesAndTheBackgroundKeepEveryValue) {
  const std::string styles =
      "<styles><textstyle no=\"0\" fontname=\"Grüße &amp; Co\" size=\"24\" bold=\"1\" italic=\"1\" underline=\"0\" "
      "strikeout=\"1\" overline=\"1\" color=\"#FF8000\" bgcolor=\"#0000ff\" vshift=\"superscript\" jump=\"1\"/>"
      "<parastyle no=\"0\" align=\"justify\" leftindent=\"20\" rightindent=\"-5\" firstindent=\"7\" spacebefore=\"4\" "
      "spaceafter=\"6\" linespacing=\"150\" bgcolor=\"#102030\" tabs=\"12:left  40:center:dots 90:right:equals 32767:decimal\"/>"
      "<liststyle no=\"0\" kind=\"upper-roman\" level=\"3\" startfrom=\"9\" prefix=\"(\" suffix=\")\"/></styles>";
  const std::string xml = "<rvxml>" + styles +
                          "<background color=\"#ffffff\" style=\"tiled\" image=\"b.png\" left=\"1\" top=\"2\" "
                          "right=\"30\" bottom=\"40\"/><document><p style=\"0\"/></document></rvxml>";
  TFiles files;
  files.Files["b.png"] = {1, 2, 3};
  const TNoteDocument doc = ReadXml(xml, files.Loader());
  ASSERT_EQ(doc.Styles.TextStyles.size(), 1u);
  const TTextStyle& t = doc.Styles.TextStyles[0];
  EXPECT_EQ(t.FontName, "Grüße & Co");
  EXPECT_EQ(t.Size, 24);
  EXPECT_EQ(t.FontStyle, fsBold | fsItalic | fsStrikeOut);
  EXPECT_EQ(t.Effects, rveOverline);
  EXPECT_EQ(t.Color, 0x0080FF) << "#rrggbb becomes 0x00BBGGRR";
  EXPECT_EQ(t.BackColor, 0xFF0000);
  EXPECT_EQ(t.VShift, TVShift::Superscript);
  EXPECT_TRUE(t.Jump);
  const TParaStyle& p = doc.Styles.ParaStyles.at(0);
  EXPECT_EQ(p.Alignment, TParaAlign::Justify);
  EXPECT_EQ(p.LeftIndent, 20);
  EXPECT_EQ(p.RightIndent, -5);
  EXPECT_EQ(p.FirstIndent, 7);
  EXPECT_EQ(p.SpaceBefore, 4);
  EXPECT_EQ(p.SpaceAfter, 6);
  EXPECT_EQ(p.LineSpacing, 150);
  EXPECT_EQ(p.BackColor, 0x302010);
  EXPECT_EQ(p.Tabs, (std::vector<TParaTab>{{12, TTabAlign::Left},
                                           {40, TTabAlign::Center, TTabLeader::Dots},
                                           {90, TTabAlign::Right, TTabLeader::Equals},
                                           {kMaxTabPosition, TTabAlign::Decimal}}));
  const TListStyle& l = doc.Styles.ListStyles.at(0);
  EXPECT_EQ(l.Kind, TListKind::UpperRoman);
  EXPECT_EQ(l.Indent, 3);
  EXPECT_EQ(l.StartFrom, 9);
  EXPECT_EQ(l.Prefix, "(");
  EXPECT_EQ(l.Suffix, ")");
  EXPECT_EQ(doc.BackColor, 0xFFFFFF);
  EXPECT_EQ(doc.BackgroundStyle, TBackgroundStyle::Tiled);
  EXPECT_EQ(doc.Background, (TNotePicture{"PNG", {1, 2, 3}}));
  EXPECT_EQ(doc.LeftMargin, 1);
  EXPECT_EQ(doc.TopMargin, 2);
  EXPECT_EQ(doc.RightMargin, 30);
  EXPECT_EQ(doc.BottomMargin, 40);
  EXPECT_TRUE(doc.Pictures.empty()) << "the background is no picture of the text";
}

TEST(XmlReader, RunsTabsBreaksAnchorsLinksAndLines) {
  const TNoteDocument doc = ReadXml(
      Note("<p style=\"0\"><anchor name=\"top\"/><t style=\"0\" link=\"https://a.org/?x=1&amp;y=2\">a<tab/>b<br/>c</t>"
           "<t style=\"0\">&lt;&amp;&#x416;</t><anchor name=\"end\"/></p>\n"
           "<p style=\"0\" pagebreak=\"1\"><hr style=\"0\" width=\"7\" linestyle=\"3d\" color=\"#00ff00\" link=\"x\"/></p>"
           "<p style=\"0\"></p>"),
      nullptr);
  ASSERT_EQ(doc.Blocks.size(), 3u);
  const TNoteParagraph& p = Para(doc, 0);
  ASSERT_EQ(p.Items.size(), 2u) << "neighbouring runs stay apart";
  EXPECT_EQ(p.Items[0].Text, u"a\tb\u2028c");
  EXPECT_EQ(p.Items[0].Link, "https://a.org/?x=1&y=2");
  EXPECT_EQ(p.Items[0].Anchors, std::vector<std::string>{"top"});
  EXPECT_EQ(p.Items[1].Text, u"<&\u0416");
  EXPECT_EQ(p.Items[1].Anchors, std::vector<std::string>{"end"}) << "an anchor at the end goes on the last item";
  EXPECT_FALSE(p.PageBreakBefore);
  const TNoteParagraph& line = Para(doc, 1);
  EXPECT_TRUE(line.PageBreakBefore);
  ASSERT_EQ(line.Items.size(), 1u);
  EXPECT_EQ(line.Items[0].Kind, TNoteItemKind::Line);
  EXPECT_EQ(line.Items[0].Width, 7);
  EXPECT_EQ(line.Items[0].LineStyle, TLineStyle::ThreeD);
  EXPECT_EQ(line.Items[0].LineColor, 0x00FF00);
  EXPECT_EQ(line.Items[0].Link, "x");
  EXPECT_TRUE(Para(doc, 2).Items.empty());
}

TEST(XmlReader, TheNotesOwnMarksAndControlsAreDroppedFromText) {
  const TNoteDocument doc =
      ReadXml(Note("<p><t style=\"0\">a\xEF\xBF\xBC" "b\xEF\xB7\x90\xEF\xB7\x91" "c\xE2\x80\xA9" "d\r\ne\tf</t>"
                   "<t style=\"0\">\xEF\xBF\xBC</t></p>"),
              nullptr);
  const TNoteParagraph& p = Para(doc, 0);
  ASSERT_EQ(p.Items.size(), 1u) << "a run left empty is dropped";
  EXPECT_EQ(p.Items[0].Text, u"abc\u2028de\tf");
  EXPECT_NO_THROW(WriteNoteStream(doc));
}

TEST(XmlReader, ListNumbersTellListsApartAndRunsOfAStyleFormOneWithout) {
  const TNoteDocument doc = ReadXml(
      Note("<p list=\"0\" listno=\"4\"><t style=\"0\">a</t></p><p/><p list=\"0\" listno=\"4\"><t style=\"0\">b</t></p>"
           "<p list=\"0\" listno=\"2\"><t style=\"0\">c</t></p>"
           "<p list=\"0\"><t style=\"0\">d</t></p><p list=\"0\"><t style=\"0\">e</t></p><p/>"
           "<p list=\"0\"><t style=\"0\">f</t></p>"),
      nullptr);
  std::vector<int32_t> lists;
  for (size_t i = 0; i < doc.Blocks.size(); ++i) lists.push_back(Para(doc, i).ListNo);
  EXPECT_EQ(lists, (std::vector<int32_t>{0, -1, 0, 1, 2, 2, -1, 3}));
  EXPECT_EQ(doc.Lists, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(XmlReader, PicturesAreLoadedOnceByNameWithTheirFormat) {
  TFiles files;
  files.Files["n_image1.png"] = {9, 9};
  files.Files["n_image2.JPEG"] = {8};
  const TNoteDocument doc =
      ReadXml(Note("<p><img style=\"0\" src=\"n_image1.png\" width=\"30\" height=\"20\" link=\"l\"/>"
                   "<img style=\"0\" src=\"n_image2.JPEG\" width=\"0\" height=\"0\"/>"
                   "<img style=\"0\" src=\"n_image1.png\" width=\"1\" height=\"2\"/></p>"),
              files.Loader());
  EXPECT_EQ(files.Loads, 2);
  ASSERT_EQ(doc.Pictures.size(), 2u);
  EXPECT_EQ(doc.Pictures[0], (TNotePicture{"PNG", {9, 9}}));
  EXPECT_EQ(doc.Pictures[1], (TNotePicture{"JPEG", {8}}));
  const TNoteParagraph& p = Para(doc, 0);
  ASSERT_EQ(p.Items.size(), 3u);
  EXPECT_EQ(p.Items[0].PictureNo, 0u);
  EXPECT_EQ(p.Items[0].Width, 30);
  EXPECT_EQ(p.Items[0].Height, 20);
  EXPECT_EQ(p.Items[0].Link, "l");
  EXPECT_EQ(p.Items[1].PictureNo, 1u);
  EXPECT_EQ(p.Items[2].PictureNo, 0u);
}

TEST(XmlReader, TablesKeepTheirGridCellsAndNesting) {
  const TNoteDocument doc = ReadXml(
      Note("<table rows=\"2\" cols=\"2\" border=\"2\" padding=\"4\" spacing=\"1\" width=\"-50\" bgcolor=\"#010203\" "
           "bordercolor=\"#ff0000\" cellborder=\"3\" headingrows=\"1\"><column width=\"40\"/><column width=\"-20\"/>"
           "<cell row=\"0\" col=\"0\" rowspan=\"1\" colspan=\"2\" bgcolor=\"none\" valign=\"2\" borders=\"5\">"
           "<p><t style=\"0\">A</t></p></cell>"
           "<cell row=\"1\" col=\"0\" rowspan=\"1\" colspan=\"1\" bgcolor=\"#00ff00\" valign=\"0\" borders=\"15\">"
           "<table rows=\"1\" cols=\"1\"><cell row=\"0\" col=\"0\"><p><t style=\"0\">in</t></p></cell></table></cell>"
           "<cell row=\"1\" col=\"1\"><p/></cell></table><p/>"),
      nullptr);
  ASSERT_EQ(doc.Blocks.size(), 2u);
  const auto& t = std::get<TNoteTable>(doc.Blocks[0].Value);
  EXPECT_EQ(t.Rows, 2);
  EXPECT_EQ(t.Cols, 2);
  EXPECT_EQ(t.BorderWidth, 2);
  EXPECT_EQ(t.CellPadding, 4);
  EXPECT_EQ(t.CellSpacing, 1);
  EXPECT_EQ(t.BestWidth, -50);
  EXPECT_EQ(t.BackColor, 0x030201);
  EXPECT_EQ(t.BorderColor, 0x0000FF);
  EXPECT_EQ(t.CellBorderWidth, 3);
  EXPECT_EQ(t.HeadingRows, 1);
  EXPECT_EQ(t.ColumnWidths, (std::vector<int32_t>{40, -20}));
  ASSERT_EQ(t.Cells.size(), 3u);
  EXPECT_EQ(t.Cells[0].ColSpan, 2);
  EXPECT_EQ(t.Cells[0].VAlign, TCellVAlign::Middle);
  EXPECT_EQ(t.Cells[0].Borders, cbLeft | cbRight);
  EXPECT_EQ(t.Cells[1].BackColor, 0x00FF00);
  ASSERT_EQ(t.Cells[1].Blocks.size(), 1u);
  EXPECT_TRUE(t.Cells[1].Blocks[0].IsTable());
}

TEST(XmlReader, UnknownElementsAndAttributesArePassedOver) {
  const TNoteDocument doc =
      ReadXml(Note("<!-- c --><later a=\"1\"><p><t style=\"0\">hidden</t></p></later>"
                   "<p style=\"0\" future=\"x\"><t style=\"0\">kept<sparkle/></t><glow/></p>"),
              nullptr);
  ASSERT_EQ(doc.Blocks.size(), 1u);
  EXPECT_EQ(Para(doc, 0).Items.at(0).Text, u"kept");
}

TEST(XmlReader, DamagedOrHostileFilesAreRefusedWithAReason) {
  TFiles files;
  files.Files["p.png"] = {1};
  struct TCase {
    const char* What;
    std::string Xml;
    const char* Reason;
  };
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i <= kMaxTableDepth; ++i) s += "<table rows=\"1\" cols=\"1\"><cell row=\"0\" col=\"0\">";
    for (int i = 0; i <= kMaxTableDepth; ++i) s += "</cell></table>";
    return s;
  }();
  std::string nested;
  for (int i = 0; i < 1000; ++i) nested += "<x>";
  const TCase cases[] = {
      {"empty", "", "Premature end of document"},
      {"not XML", "{\\rtf1 text}", "line 1"},
      {"another root", "<html><body/></html>", "not <rvxml>"},
      {"no document", "<rvxml>" + kStyles + "</rvxml>", "no <document>"},
      {"cut short", Note("<p><t style=\"0\">a</t></p>").substr(0, 300), "line"},
      {"no styles", "<rvxml><document><p/></document></rvxml>", "no text style"},
      {"a text style past the table", Note("<p><t style=\"1\">a</t></p>"), "names no text style"},
      {"a negative style", Note("<p><t style=\"-1\">a</t></p>"), "attribute style of <t>"},
      {"a paragraph style past the table", Note("<p style=\"1\"/>"), "names no paragraph style"},
      {"a list style past the table", Note("<p list=\"1\"/>"), "names no list style"},
      {"a number that is no number", Note("<p style=\"x\"/>"), "attribute style of <p>"},
      {"a number past 32 bits", Note("<p><img style=\"0\" src=\"p.png\" width=\"4294967296\" height=\"1\"/></p>"),
       "attribute width of <img>"},
      {"a bad colour", Note("<p><hr width=\"1\" color=\"red\"/></p>"), "attribute color of <hr>"},
      {"a line too thick", Note("<p><hr width=\"101\" color=\"#000000\"/></p>"), "attribute width of <hr>"},
      {"an unknown line style", Note("<p><hr width=\"1\" linestyle=\"wavy\"/></p>"), "attribute linestyle"},
      {"an unknown alignment",
       Note("<p/>", "<styles><textstyle no=\"0\"/><parastyle no=\"0\" align=\"middle\"/></styles>"), "attribute align"},
      {"styles out of order", Note("<p/>", "<styles><textstyle no=\"1\"/><parastyle no=\"0\"/></styles>"),
       "attribute no of <textstyle>"},
      {"tab stops out of order",
       Note("<p/>", "<styles><textstyle no=\"0\"/><parastyle no=\"0\" tabs=\"90:left 40:left\"/></styles>"),
       "attribute tabs of <parastyle>"},
      {"a tab stop of no kind",
       Note("<p/>", "<styles><textstyle no=\"0\"/><parastyle no=\"0\" tabs=\"40:bar\"/></styles>"),
       "attribute tabs of <parastyle>"},
      {"a tab stop of no leader",
       Note("<p/>", "<styles><textstyle no=\"0\"/><parastyle no=\"0\" tabs=\"40:left:stars\"/></styles>"),
       "attribute tabs of <parastyle>"},
      {"a tab stop with an empty leader",
       Note("<p/>", "<styles><textstyle no=\"0\"/><parastyle no=\"0\" tabs=\"40:left:\"/></styles>"),
       "attribute tabs of <parastyle>"},
      {"a tab stop at the edge",
       Note("<p/>", "<styles><textstyle no=\"0\"/><parastyle no=\"0\" tabs=\"0:left\"/></styles>"),
       "attribute tabs of <parastyle>"},
      {"a tab stop without a place",
       Note("<p/>", "<styles><textstyle no=\"0\"/><parastyle no=\"0\" tabs=\"left\"/></styles>"),
       "attribute tabs of <parastyle>"},
      {"a bad flag", Note("<p pagebreak=\"yes\"/>"), "attribute pagebreak"},
      {"a missing picture", Note("<p><img style=\"0\" src=\"gone.png\"/></p>"), "\"gone.png\" cannot be read"},
      {"a picture in another folder", Note("<p><img style=\"0\" src=\"../p.png\"/></p>"), "not a picture file's name"},
      {"a picture by an absolute path", Note("<p><img style=\"0\" src=\"/etc/p.png\"/></p>"), "not a picture"},
      {"a picture without extension", Note("<p><img style=\"0\" src=\"p\"/></p>"), "not a picture file's name"},
      {"a missing background", Note("<p/>").replace(Note("<p/>").find("<background ") + 11, 0, " image=\"b.png\""),
       "\"b.png\" cannot be read"},
      {"a table without size", Note("<table><cell/></table>"), "<table> has no attribute rows"},
      {"a table too large", Note("<table rows=\"2000\" cols=\"2000\"/>"), "attribute cols of <table>"},
      {"a cell outside its table", Note("<table rows=\"1\" cols=\"1\"><cell row=\"1\" col=\"0\"/></table>"),
       "attribute row of <cell>"},
      {"a span past the edge", Note("<table rows=\"2\" cols=\"2\"><cell row=\"0\" col=\"1\" colspan=\"2\"/></table>"),
       "attribute colspan of <cell>"},
      {"overlapping cells",
       Note("<table rows=\"1\" cols=\"2\"><cell row=\"0\" col=\"0\" colspan=\"2\"/><cell row=\"0\" col=\"1\"/></table>"),
       "cells overlap"},
      {"a gap in the grid", Note("<table rows=\"1\" cols=\"2\"><cell row=\"0\" col=\"0\"/></table>"), "leave a gap"},
      {"too many cells",
       Note("<table rows=\"1\" cols=\"1\"><cell row=\"0\" col=\"0\"/><cell row=\"0\" col=\"0\"/></table>"),
       "more cells than its grid"},
      {"too few column widths", Note("<table rows=\"1\" cols=\"2\"><column width=\"1\"/></table>"), "fewer column"},
      {"too many column widths",
       Note("<table rows=\"1\" cols=\"1\"><column width=\"1\"/><column width=\"1\"/></table>"), "more columns"},
      {"more heading rows than rows", Note("<table rows=\"1\" cols=\"1\" headingrows=\"2\"/>"), "headingrows"},
      {"a width beyond all space", Note("<table rows=\"1\" cols=\"1\" width=\"-101\"/>"), "attribute width of <table>"},
      {"tables nested too deeply", Note(deep), "nested too deeply"},
      {"elements nested too deeply", Note(nested), "nested too deeply"},
      {"a document type", "<!DOCTYPE rvxml [<!ENTITY a \"aaaa\">]>" + Note("<p><t style=\"0\">&a;</t></p>"),
       "document type"},
      {"an undefined entity", Note("<p><t style=\"0\">&nope;</t></p>"), "line"},
      {"text after the root", Note("<p/>") + "<rvxml/>", "line"},
  };
  for (const TCase& c : cases) {
    try {
      ReadXml(c.Xml, files.Loader());
      ADD_FAILURE() << c.What << " was read";
    } catch (const EXmlReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << c.What << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("The XML file is not a note document: ", 0), 0u) << e.what();
    }
  }
}

TEST(XmlReader, OnlyPlainFileNamesArePictureNames) {
  for (const char* name : {"a.png", "n_image12.jpg", "x y.gif", ".hidden.png"}) EXPECT_TRUE(IsPlainPictureName(name)) << name;
  for (const char* name : {"", ".", "..", "../a.png", "/a.png", "a/b.png", "a\\b.png", "c:a.png"})
    EXPECT_FALSE(IsPlainPictureName(name)) << name;
}

}  // namespace
}  // namespace qbx
