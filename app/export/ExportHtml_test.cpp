/*
 * Checks the HTML export by writing small notes and reading the pages back, mostly with Qt's own
 * HTML reader and once with the application's import. What a reader would not reveal, such as tab
 * boxes, nesting depth and picture addresses, is searched for in the page's text. Tests taking a
 * parameter run once with a style sheet and once simplified; the others set the options they need.
 * The second half covers pictures that are converted for the page's readers and the lifetime of
 * their bytes.
 */
#include "app/export/ExportHtml.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>

#include "app/editing/HtmlImport.h"
#include "app/editing/NoteTextDocument.h"
#include "app/export/ExportTestUtil.h"
#include "app/shell/ShellTestUtil.h"

// LeakSanitizer looks for this function by its plain C name and takes its suppression list from
// it, hence the C linkage outside the namespace.
extern "C" const char* __lsan_default_suppressions() { return QBX_LSAN_SYSTEM_LIBRARY_SUPPRESSIONS; }

namespace qbx {
namespace {

// Alignment without Qt's "absolute" bit, which align="right" sets.
constexpr Qt::Alignment kAlignBits = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify;

// The fragment of Doc that holds Text, and its format.
bool FindFragment(const QTextDocument& Doc, const QString& Text, QTextCharFormat& Format, Qt::Alignment* Align = nullptr) {
  // A fragment is a stretch of one format, so Text has to lie within one format to be found. The
  // first match in document order wins, and Format and Align stay untouched when there is none.
  for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(Text)) {
        Format = it.fragment().charFormat();
        if (Align) *Align = b.blockFormat().alignment();
        return true;
      }
  // Table cells are frames of their own.
  return false;
}

// The parameter is the Styles option. Only TEST_P tests may call GetParam; the TEST_F tests share
// the fixture for its palette alone.
class ExportHtmlTest : public ::testing::TestWithParam<bool> {
protected:
  // The application comes first, since the palette is asked of it and the export measures text
  // with its fonts.
  void SetUp() override {
    test::App();
    FPalette = QGuiApplication::palette();
  }
  QPalette FPalette;
};

// The sample note goes through the export and Qt's reader, and text, formats, table and picture
// are compared. The title, the text and the link hold characters that need escaping, so a wrong or
// doubled escape shows as a difference.
TEST_P(ExportHtmlTest, PageReadsBackWithItsLook) {
  const bool styles = GetParam();
  THtmlOptions options;
  options.Styles = styles;
  options.Title = "Title <&>";
  options.ImagesPrefix = "page_files/image";
  const TNoteDocument note = test::SampleNote();
  const THtmlPage page = WriteHtml(note, options, FPalette);
  QTextDocument doc;
  doc.setHtml(QString::fromStdString(page.Html));
  EXPECT_EQ(doc.metaInformation(QTextDocument::DocumentTitle), "Title <&>");
  const QString text = doc.toPlainText();
  for (const char* part : {"Plain bold and italic red", "Заголовок 漢字 Ελληνικά", "right \\ {braces} <tag> & \"quote\"",
                           "line one", "line two", "first item", "cell A", "cell D", "after the table"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();

  QTextCharFormat f;
  Qt::Alignment align;
  ASSERT_TRUE(FindFragment(doc, "bold", f));
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
  ASSERT_TRUE(FindFragment(doc, "italic red", f));
  EXPECT_TRUE(f.fontItalic());
  EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
  ASSERT_TRUE(FindFragment(doc, "Plain", f));
  EXPECT_FALSE(f.fontItalic());
  EXPECT_NE(f.fontWeight(), QFont::Bold);
  ASSERT_TRUE(FindFragment(doc, QString::fromUtf8("Заголовок"), f, &align));
  EXPECT_EQ(align & kAlignBits, Qt::AlignHCenter);
  EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
  QTextCharFormat plain;
  ASSERT_TRUE(FindFragment(doc, "after the table", plain));
  // f still holds the format of the centred heading here, so the size check must stay ahead of the
  // next search, which overwrites f.
  if (styles) {
    EXPECT_EQ(f.fontPointSize(), 24);
    EXPECT_EQ(plain.fontPointSize(), 10);
    ASSERT_TRUE(FindFragment(doc, "italic red", f));
    EXPECT_EQ(f.background().color(), QColor(255, 255, 0));
  } else {
    // The simplified page gives sizes as numbers from 1 to 7, which Qt keeps as an adjustment and
    // not as points. Only the order can be compared: 24 points becomes size 6 and 10 points size
    // 2. The background is not checked, as that page has none for a run.
    EXPECT_GT(f.fontPointSize() + f.property(QTextFormat::FontSizeAdjustment).toInt(),
              plain.fontPointSize() + plain.property(QTextFormat::FontSizeAdjustment).toInt());
  }
  ASSERT_TRUE(FindFragment(doc, "right", f, &align));
  EXPECT_EQ(align & kAlignBits, Qt::AlignRight);
  ASSERT_TRUE(FindFragment(doc, "a link", f));
  EXPECT_TRUE(f.isAnchor());
  EXPECT_EQ(f.anchorHref(), "https://example.org/?a=1&b=2");

  // The table, its cells in order.
  QTextTable* table = nullptr;
  // Takes the first table among the root frame's children. The assignment inside the condition is
  // intended: the cast gives null for other frames.
  for (QTextFrame* frame : doc.rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(frame))) break;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(), "cell C");

  // One picture file, referred to by its relative name.
  ASSERT_EQ(page.Pictures.size(), 1u);
  EXPECT_EQ(page.Pictures[0].FileName, "page_files/image1.png");
  EXPECT_EQ(*page.Pictures[0].Bytes, test::SmallPng());
  EXPECT_NE(page.Html.find("<img src=\"page_files/image1.png\" width=\"30\" height=\"20\""), std::string::npos);
  EXPECT_NE(page.Html.find("charset=utf-8"), std::string::npos);
}

// The nesting of the tables a page shows when read back: "[RxC:" a table,
// each cell's blocks then ";", "]"; each paragraph's text and "|".
std::string FrameShape(QTextFrame::iterator It) {
  // Calls itself for the content of each cell, so the nesting of the brackets is the nesting of
  // the tables. A table of one cell holding "x" gives "[1x1:x|;]".
  std::string out;
  for (; !It.atEnd(); ++It) {
    if (const auto* table = qobject_cast<QTextTable*>(It.currentFrame())) {
      out += "[" + std::to_string(table->rows()) + "x" + std::to_string(table->columns()) + ":";
      for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
          const QTextTableCell cell = table->cellAt(r, c);
          // cellAt gives a spanning cell for each place it covers; only its top left place is
          // written, so it appears once.
          if (cell.row() != r || cell.column() != c) continue;
          out += FrameShape(cell.begin()) + ";";
        }
      out += "]";
    } else if (It.currentBlock().isValid()) {
      out += It.currentBlock().text().toStdString() + "|";
    }
  }
  return out;
}

TEST_P(ExportHtmlTest, NestedTablesAreTablesInTheirCells) {
  THtmlOptions options;
  options.Styles = GetParam();
  TNoteDocument note = test::EmptyNote();
  TNoteTable outer = test::NestTable(1, 2, 1);
  TNoteTable middle = test::NestTable(2, 1, 2);
  // Built from the inside out: a table of one cell goes into the first cell of a table of two
  // rows, and that one into the second cell of the outer table, each between the texts "above" and
  // "below".
  test::NestBesideText(middle.Cells[0], test::NestTable(1, 1, 3));
  test::NestBesideText(outer.Cells[1], middle);
  note.Blocks = {TNoteBlock{outer}, test::Para(0, {test::Run(0, u"after")})};
  const std::string html = WriteHtml(note, options, FPalette).Html;
  QTextDocument doc;
  doc.setHtml(QString::fromStdString(html));
  const std::string shape = FrameShape(doc.rootFrame()->begin());
  // The toolkit's document keeps an empty paragraph after each table.
  EXPECT_NE(shape.find("[1x2:L1r0c0|;above|L1r0c1|[2x1:above|L2r0c0|[1x1:L3r0c0|;]|below|;L2r1c0|;]|below|;]"),
            std::string::npos)
      << shape << "\n" << html;
  // Each level's cell background on its first cell.
  for (const char* back : {"#302010", "#604020", "#906030"}) EXPECT_NE(html.find(back), std::string::npos) << back;
}

// A chain three tables longer than the limit must give exactly kMaxTableDepth nested tables. The
// text of the tables left out has to turn up in the deepest cell that is written.
TEST_P(ExportHtmlTest, NestingDeeperThanANoteHoldsIsWrittenIntoTheDeepestTable) {
  THtmlOptions options;
  options.Styles = GetParam();
  TNoteDocument note = test::EmptyNote();
  note.Blocks = {test::TableChain(kMaxTableDepth + 3), test::Para(0, {})};
  const std::string html = WriteHtml(note, options, FPalette).Html;
  int depth = 0, deepest = 0;
  // Walks through opening and closing tags together, taking whichever comes next. When one kind
  // runs out its position is npos, the largest value, so the other kind is taken until both are
  // used up.
  for (size_t at = html.find("<table"), end = html.find("</table>"); at != std::string::npos || end != std::string::npos;) {
    if (at < end) {
      deepest = std::max(deepest, ++depth);
      at = html.find("<table", at + 1);
    } else {
      --depth;
      end = html.find("</table>", end + 1);
    }
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(deepest, kMaxTableDepth);
  // The deepest cell holds the text of the levels below it in order.
  const size_t deep = html.find("deep");
  ASSERT_NE(deep, std::string::npos);
  const size_t cellEnd = html.find("</td>", deep);
  // Each search starts at the last find, so the texts must come in order. A text that is missing
  // gives npos, which is not below cellEnd and fails the check too.
  size_t last = deep;
  for (const char* level : {"level 1", "level 2", "level 3", "level 4"}) {
    const size_t at = html.find(level, last);
    EXPECT_LT(at, cellEnd) << level;
    last = at;
  }
  EXPECT_EQ(html.find("<table", deep), std::string::npos);
}

// Bool gives false and true, so each TEST_P test runs for the simplified page and for the one with
// a style sheet.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutStyles, ExportHtmlTest, ::testing::Bool());

// The sample note shows its picture 0 already. Showing a second picture and then the first again
// must give two files, with the first one's address twice in the page.
TEST_F(ExportHtmlTest, OnePictureShownTwiceIsOneFile) {
  TNoteDocument doc = test::SampleNote();
  TNoteItem pic;
  pic.Kind = TNoteItemKind::Picture;
  TNotePicture jpeg;
  jpeg.Format = "JPEG";
  // These bytes are no real JPEG, so the extension expected below can only come from the format's
  // name.
  jpeg.Bytes = {1, 2, 3};
  doc.Pictures.push_back(jpeg);
  pic.PictureNo = 1;
  doc.Blocks.push_back(test::Para(0, {pic}));
  pic.PictureNo = 0;
  doc.Blocks.push_back(test::Para(0, {pic}));
  THtmlOptions options;
  options.ImagesPrefix = "b_files/image";
  const THtmlPage page = WriteHtml(doc, options, FPalette);
  ASSERT_EQ(page.Pictures.size(), 2u);
  EXPECT_EQ(page.Pictures[1].FileName, "b_files/image2.jpg");
  size_t count = 0;
  for (size_t at = page.Html.find("image1.png"); at != std::string::npos; at = page.Html.find("image1.png", at + 1)) ++count;
  EXPECT_EQ(count, 2u);
}

// The file name keeps its characters for the disk, while the address in the page has them
// percent-encoded: "a #1?%" becomes "a%20%231%3F%25". The slash stays. Qt's reader must also keep
// the address as it is.
TEST_F(ExportHtmlTest, PictureAddressesSurviveAddressCharactersInTheName) {
  const TNoteDocument note = test::SampleNote();
  THtmlOptions options;
  options.ImagesPrefix = "a #1?%_files/image";
  const THtmlPage page = WriteHtml(note, options, FPalette);
  ASSERT_EQ(page.Pictures.size(), 1u);
  EXPECT_EQ(page.Pictures[0].FileName, "a #1?%_files/image1.png");
  EXPECT_NE(page.Html.find("<img src=\"a%20%231%3F%25_files/image1.png\""), std::string::npos);
  QTextDocument doc;
  doc.setHtml(QString::fromStdString(page.Html));
  EXPECT_TRUE(doc.toHtml().contains("a%20%231%3F%25_files/image1.png"));
}

// The paragraph of an empty note is written with a line break in it, which reads back as white
// space; hence the trimming.
TEST_F(ExportHtmlTest, EmptyNoteIsAValidEmptyPage) {
  for (bool styles : {true, false}) {
    THtmlOptions options;
    options.Styles = styles;
    const THtmlPage page = WriteHtml(test::EmptyNote(), options, FPalette);
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(page.Html));
    EXPECT_TRUE(doc.toPlainText().trimmed().isEmpty()) << doc.toPlainText().toStdString();
    EXPECT_TRUE(page.Pictures.empty());
    EXPECT_NE(page.Html.find("</html>"), std::string::npos);
  }
}

// Puts markup into each text the page takes over: title, font name, run, link and anchor. Both
// kinds of page are tried, because the font name goes into the style sheet in one and into a face
// attribute in the other.
TEST_F(ExportHtmlTest, TextCannotBecomeMarkup) {
  TNoteDocument doc = test::EmptyNote();
  // Appended as style 1, the number the run below uses.
  TTextStyle odd = doc.Styles.TextStyles[0];
  odd.FontName = "x'; } body { display:none } </style><script>";
  doc.Styles.TextStyles.push_back(odd);
  TNoteItem run = test::Run(1, u"<script>alert(1)</script>");
  run.Link = "javascript:\"><script>";
  run.Anchors = {"\"><b>"};
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {run};
  for (bool styles : {true, false}) {
    THtmlOptions options;
    options.Styles = styles;
    options.Title = "</title><script>";
    const std::string html = WriteHtml(doc, options, FPalette).Html;
    // The searches work because the page has none of these strings by itself: the run is not bold,
    // so the simplified page writes no "<b>", and the page's own style element is followed by a
    // line break and not by a tag.
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
    EXPECT_EQ(html.find("</style><"), std::string::npos) << html;
  }
}

// The leading blank and the second of the two in the middle are written as non-breaking, so they
// survive the reader. They are turned back into plain blanks before comparing.
TEST_F(ExportHtmlTest, BlanksAndLinksAsTheNoteHasThem) {
  TNoteDocument doc = test::EmptyNote();
  TNoteItem run = test::Run(0, u" a  b");
  run.Link = "local://12";
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {run};
  THtmlOptions options;
  // Changes the one target and passes others through, as a caller that renames pages would.
  options.OnWriteHyperlink = [](const std::string& Target) { return Target == "local://12" ? "07.htm" : Target; };
  const std::string html = WriteHtml(doc, options, FPalette).Html;
  EXPECT_NE(html.find("<a href=\"07.htm\">"), std::string::npos);
  QTextDocument back;
  back.setHtml(QString::fromStdString(html));
  // Qt's reader ends the last paragraph with a blank of its own.
  const QString text = back.toPlainText().replace(QChar(0xA0), ' ');
  EXPECT_TRUE(text.startsWith(" a  b")) << text.toStdString();
  EXPECT_EQ(text.trimmed(), "a  b");
}

// The widths of the boxes the page writes for tabs, in order, and the
// styles of those boxes.
std::vector<int> TabBoxWidths(const std::string& Html, std::vector<std::string>* Styles = nullptr) {
  std::vector<int> widths;
  // The exact start of the tag TabBox writes; a change of the order of properties there has to be
  // made here too.
  const std::string open = "<span style=\"display: inline-block; width: ";
  for (size_t at = Html.find(open); at != std::string::npos; at = Html.find(open, at + 1)) {
    // The number is read up to the "px" after it.
    widths.push_back(std::stoi(Html.substr(at + open.size())));
    // 13 is the length of the tag's start up to and including the quote, so this cuts out the
    // value of the style attribute.
    if (Styles) Styles->push_back(Html.substr(at + 13, Html.find('"', at + 13) - at - 13));
  }
  return widths;
}

// A tab is written as a box as wide as the space the note gives it: up to
// a left stop, up to the text that ends at a right stop, on each line from
// that line's start; past the paragraph's stops, up to the next default
// stop. Its leader is the box's bottom border.
TEST_P(ExportHtmlTest, TabsAreBoxesReachingTheirStops) {
  TNoteDocument doc = test::EmptyNote();
  // With these indents the first line starts at 20 + 10 = 30 and later lines at 20. The left stop
  // at 130 thus lies 100 from the first line's start and 110 from that of the second.
  doc.Styles.ParaStyles[0].LeftIndent = 20;
  doc.Styles.ParaStyles[0].FirstIndent = 10;
  doc.Styles.ParaStyles[0].Tabs = {{130, TTabAlign::Left, TTabLeader::Dots}, {330, TTabAlign::Right}};
  // The break stands at the head of the second run, so each line has text of one run only and the
  // formats must be cut at the break to fit.
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {test::Run(0, u"ab\tcd\tend"), test::Run(0, u"\u2028x\ty")};
  THtmlOptions options;
  options.Styles = GetParam();
  const std::string html = WriteHtml(doc, options, FPalette).Html;
  std::vector<std::string> styles;
  const std::vector<int> widths = TabBoxWidths(html, &styles);
  ASSERT_EQ(widths.size(), 3u) << html;
  // The same resolution the export measures with; on another one the widths of the text would
  // differ from those in the page.
  QImage device(1, 1, QImage::Format_ARGB32);
  device.setDotsPerMeterX(3780);
  device.setDotsPerMeterY(3780);
  const QFontMetricsF metrics(TextStyleFormat(doc.Styles.TextStyles[0], 0, FPalette).font(), &device);
  auto w = [&](const char* Text) { return metrics.horizontalAdvance(QString::fromLatin1(Text)); };
  // The first line begins at the first-line indent, 30 from the text's edge.
  EXPECT_NEAR(widths[0], 100 - w("ab"), 1.5);
  // From the left stop at 130 to the right stop at 330 are 200 pixels. "cd" takes its part at the
  // start and "end" has to finish at the stop, so the tab fills what is left.
  EXPECT_NEAR(widths[1], 300 - 100 - w("cd") - w("end"), 1.5);
  // The line after the soft break begins at the left indent.
  EXPECT_NEAR(widths[2], 110 - w("x"), 1.5);
  EXPECT_NE(styles[0].find("border-bottom: 1px dotted"), std::string::npos) << styles[0];
  EXPECT_EQ(styles[1].find("border"), std::string::npos) << styles[1];
  // The text around the tabs stays.
  QTextDocument back;
  back.setHtml(QString::fromStdString(html));
  // Any run of white space, the kept tab characters included, becomes one blank.
  const QString shown = back.toPlainText().simplified();
  EXPECT_TRUE(shown.startsWith("ab cd end")) << shown.toStdString();
  // A paragraph without stops of its own: the tab goes to the next of the
  // text layout's default stops, every 80 pixels.
  TNoteDocument plain = test::EmptyNote();
  std::get<TNoteParagraph>(plain.Blocks[0].Value).Items = {test::Run(0, u"ab\tc")};
  const std::vector<int> defaults = TabBoxWidths(WriteHtml(plain, options, FPalette).Html);
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_NEAR(defaults[0], 80 - w("ab"), 1.5);
}

TEST_F(ExportHtmlTest, SaveWritesPageAndPictures) {
  test::TTestDir dir;
  const std::string file = dir.Path() + "/page.htm";
  // The export does not create folders, so the pictures' folder has to exist before saving.
  std::filesystem::create_directories(dir.Path() + "/page_files");
  THtmlOptions options;
  options.ImagesPrefix = "page_files/image";
  SaveHtmlFile(file, test::SampleNote(), options, FPalette);
  EXPECT_NE(test::ReadFileText(file).find("page_files/image1.png"), std::string::npos);
  const std::string picture = test::ReadFileText(dir.Path() + "/page_files/image1.png");
  EXPECT_EQ(std::vector<uint8_t>(picture.begin(), picture.end()), test::SmallPng());
  // Without the pictures' folder the page is written and the picture's failure raised.
  std::filesystem::remove_all(dir.Path() + "/page_files");
  // The page of the first save is removed, so that finding one afterwards proves the failing call
  // wrote it before it reached the picture.
  std::filesystem::remove(file);
  EXPECT_THROW(SaveHtmlFile(file, test::SampleNote(), options, FPalette), plat::Exception);
  EXPECT_TRUE(std::filesystem::exists(file));
}

// A note of a line of each style between paragraphs, with page breaks
// before text and before a line, written as a page and read back by the
// HTML import: the lines keep thickness and colour, the page with styles
// every style, the simplified page whether a line is raised.
TEST_P(ExportHtmlTest, LinesAndPageBreaksReadBackThroughTheImport) {
  THtmlOptions options;
  options.Styles = GetParam();
  TNoteDocument doc = test::EmptyNote();
  // Drops the paragraph the empty note comes with, so that the numbers below start at 0.
  doc.Blocks.clear();
  const int32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x000000};
  std::vector<TNoteItem> lines;
  // Adds a text at block 2 * style and a line after it. The thicknesses run 1, 3, 5 and so on and
  // the colours differ, so mixed-up lines would show. The colour table needs an entry for each
  // style up to kLastLineStyle.
  for (uint8_t style = 0; style <= kLastLineStyle; ++style) {
    TNoteItem line;
    line.Kind = TNoteItemKind::Line;
    line.Width = 2 * style + 1;
    line.LineStyle = static_cast<TLineStyle>(style);
    line.LineColor = colors[style];
    lines.push_back(line);
    doc.Blocks.push_back(test::Para(0, {test::Run(0, u"text")}));
    doc.Blocks.push_back(test::Para(0, {line}));
  }
  // Block 2 is a text and block 5 a line, so the break is tried on both ways a paragraph is
  // written.
  std::get<TNoteParagraph>(doc.Blocks[2].Value).PageBreakBefore = true;
  std::get<TNoteParagraph>(doc.Blocks[5].Value).PageBreakBefore = true;
  const THtmlPage page = WriteHtml(doc, options, FPalette);
  TScratchDocument scratch;
  ImportHtml(QString::fromStdString(page.Html), scratch, [](const QString&, int32_t, int32_t) { return TNotePicture{}; });
  const TNoteDocument read = ReadTextDocument(scratch, doc.Styles, clNone);
  std::vector<TNoteItem> readLines;
  std::vector<size_t> breaks;
  // Counts only paragraphs with content, so the numbers match the blocks of the note although the
  // reader adds empty ones.
  size_t paragraph = 0;
  for (const TNoteBlock& b : read.Blocks) {
    const TNoteParagraph& p = std::get<TNoteParagraph>(b.Value);
    if (p.Items.empty()) continue;  // what the page adds around the body
    if (p.PageBreakBefore) breaks.push_back(paragraph);
    for (const TNoteItem& i : p.Items)
      if (i.Kind == TNoteItemKind::Line) readLines.push_back(i);
    ++paragraph;
  }
  EXPECT_EQ(breaks, (std::vector<size_t>{2, 5})) << page.Html;
  ASSERT_EQ(readLines.size(), lines.size()) << page.Html;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(readLines[i].Width, lines[i].Width) << i;
    EXPECT_EQ(readLines[i].LineColor, lines[i].LineColor) << i;
    // The simplified page only tells a raised line from a flat one, by leaving out "noshade"; the
    // other styles therefore read back as the plain line.
    const TLineStyle simplified = lines[i].LineStyle == TLineStyle::ThreeD ? TLineStyle::ThreeD : TLineStyle::Line;
    EXPECT_EQ(readLines[i].LineStyle, GetParam() ? lines[i].LineStyle : simplified) << i;
  }
}

// The same subject through Qt's reader, which marks a rule as a property of its block. The break
// must be found before the paragraph "after" and nowhere else.
TEST_P(ExportHtmlTest, LinesAreRulesAndPageBreaksAreKept) {
  THtmlOptions options;
  options.Styles = GetParam();
  const THtmlPage page = WriteHtml(test::LinesAndBreaksNote(), options, FPalette);
  EXPECT_NE(page.Html.find("<hr "), std::string::npos) << page.Html;
  EXPECT_NE(page.Html.find(GetParam() ? "2px dashed #ff0000" : "size=\"2\" color=\"#ff0000\""), std::string::npos)
      << page.Html;
  QTextDocument doc;
  doc.setHtml(QString::fromStdString(page.Html));
  bool rule = false, breakAfter = false, breakElsewhere = false;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    rule = rule || b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    const bool pageBreak = b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
    if (b.text().trimmed() == "after")
      breakAfter = pageBreak;
    else
      breakElsewhere = breakElsewhere || pageBreak;
  }
  EXPECT_TRUE(rule);
  EXPECT_TRUE(breakAfter);
  EXPECT_FALSE(breakElsewhere);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// A note showing an SVG picture, then a TIFF picture.
TNoteDocument SvgAndTiffNote(const std::vector<uint8_t>& Tiff) {
  // Replaces the pictures of the sample note. The item there that shows picture 0 now shows the
  // SVG, so the SVG appears twice and is still one file.
  TNoteDocument doc = test::SampleNote();
  doc.Pictures.assign({TNotePicture{"SVG", test::RedBlueSvgBytes()}, TNotePicture{"TIF", Tiff}});
  TNoteItem pic;
  pic.Kind = TNoteItemKind::Picture;
  doc.Blocks.push_back(test::Para(0, {pic}));
  pic.PictureNo = 1;
  doc.Blocks.push_back(test::Para(0, {pic}));
  return doc;
}

// Qt finds the format from the bytes themselves. Bytes it cannot read give a null image, whose
// size fails the comparison in the tests.
QImage Decoded(const std::vector<uint8_t>& Bytes) {
  QImage image;
  image.loadFromData(Bytes.data(), static_cast<int>(Bytes.size()));
  return image;
}

// The SVG's bytes must be those of the document, under its own extension. The TIFF must decode as
// a PNG of the same size and colour, and both file name and address must carry the new extension.
TEST_F(ExportHtmlTest, BrowsersGetSvgAsItIsAndTiffAsPng) {
  const std::vector<uint8_t> tiff = test::SmallTiff();
  THtmlOptions options;
  options.ImagesPrefix = "p_files/image";
  // Kept in a variable because the page's first picture points into it.
  const TNoteDocument doc = SvgAndTiffNote(tiff);
  const THtmlPage page = WriteHtml(doc, options, FPalette);
  ASSERT_EQ(page.Pictures.size(), 2u);
  EXPECT_EQ(page.Pictures[0].FileName, "p_files/image1.svg");
  EXPECT_EQ(*page.Pictures[0].Bytes, test::RedBlueSvgBytes());
  EXPECT_EQ(page.Pictures[1].FileName, "p_files/image2.png");
  const QImage png = Decoded(*page.Pictures[1].Bytes);
  EXPECT_EQ(png.size(), QSize(4, 3));
  EXPECT_EQ(png.pixel(1, 1), qRgb(0, 255, 0));
  EXPECT_NE(page.Html.find("\"p_files/image1.svg\""), std::string::npos);
  EXPECT_NE(page.Html.find("\"p_files/image2.png\""), std::string::npos);
}

TEST_F(ExportHtmlTest, TheHelpViewerGetsSvgAsPngAndPagesKeepTheirPicturesWhenCopied) {
  THtmlOptions options;
  options.ImagesPrefix = "img1_";
  options.Readers = TPictureReaders::HelpViewer;
  const TNoteDocument doc = SvgAndTiffNote(test::SmallTiff());
  THtmlPage page = WriteHtml(doc, options, FPalette);
  const THtmlPage copy = page;
  // Gives up the first page's share of the converted pictures. The copy's byte pointers stay valid
  // only because the copy holds the shared owners too.
  page = THtmlPage();
  ASSERT_EQ(copy.Pictures.size(), 2u);
  EXPECT_EQ(copy.Pictures[0].FileName, "img1_1.png");
  const QImage svg = Decoded(*copy.Pictures[0].Bytes);
  EXPECT_EQ(svg.size(), QSize(10, 10));
  EXPECT_EQ(svg.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(copy.Pictures[1].FileName, "img1_2.png");
}

// The note's second picture is a TIFF cut off after 12 bytes. No PNG can be made from it, so the
// export must hand back the same bytes under the extension of the original kind.
TEST_F(ExportHtmlTest, APictureThatDoesNotDecodeKeepsItsBytes) {
  const std::vector<uint8_t> tiff = test::SmallTiff();
  const std::vector<uint8_t> cut(tiff.begin(), tiff.begin() + 12);
  THtmlOptions options;
  options.ImagesPrefix = "image";
  const TNoteDocument doc = SvgAndTiffNote(cut);
  const THtmlPage page = WriteHtml(doc, options, FPalette);
  ASSERT_EQ(page.Pictures.size(), 2u);
  EXPECT_EQ(page.Pictures[1].FileName, "image2.tif");
  EXPECT_EQ(*page.Pictures[1].Bytes, cut);
}

}  // namespace
}  // namespace qbx
