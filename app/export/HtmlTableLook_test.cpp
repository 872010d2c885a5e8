#include "app/export/HtmlTableLook.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextTable>

#include "app/editing/NoteTextDocument.h"
#include "app/export/ExportCommon.h"
#include "app/export/ExportHtml.h"
#include "app/export/ExportTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

constexpr int32_t kRed = 0x0000FF;  // 0x00BBGGRR

using test::TableNote;
using test::TableOf;

std::string PageOf(const TNoteDocument& Doc, bool Styles = true) {
  THtmlOptions options;
  options.Styles = Styles;
  return WriteHtml(Doc, options, QGuiApplication::palette()).Html;
}

// The first table of Doc, or none.
QTextTable* FirstTable(const QTextDocument& Doc) {
  for (QTextFrame* frame : Doc.rootFrame()->childFrames())
    if (auto* table = qobject_cast<QTextTable*>(frame)) return table;
  return nullptr;
}

class HtmlTableLookTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
};

TEST_F(HtmlTableLookTest, EachSideCombinationIsWrittenSideBySide) {
  struct TCase {
    uint8_t Sides;
    const char* Css;
  };
  const TCase cases[] = {
      {cbAll, "border-left: 1px solid #ff0000; border-top: 1px solid #ff0000; border-right: 1px solid #ff0000; "
              "border-bottom: 1px solid #ff0000;"},
      {0, "border-left: none; border-top: none; border-right: none; border-bottom: none;"},
      {cbLeft, "border-left: 1px solid #ff0000; border-top: none; border-right: none; border-bottom: none;"},
      {cbTop, "border-left: none; border-top: 1px solid #ff0000; border-right: none; border-bottom: none;"},
      {cbRight, "border-left: none; border-top: none; border-right: 1px solid #ff0000; border-bottom: none;"},
      {cbBottom, "border-left: none; border-top: none; border-right: none; border-bottom: 1px solid #ff0000;"},
      {cbLeft | cbRight, "border-left: 1px solid #ff0000; border-top: none; border-right: 1px solid #ff0000; "
                         "border-bottom: none;"},
      {cbTop | cbBottom, "border-left: none; border-top: 1px solid #ff0000; border-right: none; "
                         "border-bottom: 1px solid #ff0000;"},
      {cbAll & ~cbTop, "border-left: 1px solid #ff0000; border-top: none; border-right: 1px solid #ff0000; "
                       "border-bottom: 1px solid #ff0000;"},
  };
  const QPalette palette = QGuiApplication::palette();
  for (const TCase& c : cases) {
    TNoteDocument doc = TableNote(1, 1, kRed, {c.Sides});
    EXPECT_EQ(HtmlCellBorderCss(TableOf(doc), TableOf(doc).Cells[0], palette), c.Css) << int(c.Sides);
    // The page carries the same sides on the cell.
    EXPECT_NE(PageOf(doc).find(std::string("<td style=\"") + c.Css + "\">"), std::string::npos) << int(c.Sides);
  }
}

TEST_F(HtmlTableLookTest, FlatLinesAreCollapsedInTheirColourAndWidth) {
  TNoteDocument doc = TableNote(1, 2, 0x00336699, {cbLeft, cbAll});
  TableOf(doc).CellBorderWidth = 3;
  TableOf(doc).BorderWidth = 2;
  for (bool styles : {true, false}) {
    const std::string html = PageOf(doc, styles);
    EXPECT_NE(html.find("<table style=\"border-collapse: collapse; border: none;\" cellpadding=\"3\""), std::string::npos)
        << html;
    EXPECT_EQ(html.find(" border=\""), std::string::npos) << html;
    EXPECT_NE(html.find("border-left: 3px solid #996633; border-top: none;"), std::string::npos) << html;
    EXPECT_NE(html.find("border-bottom: 3px solid #996633;\">"), std::string::npos) << html;
  }
  // A system colour is written as the colour it stands for.
  TableOf(doc).BorderColor = clWindowText;
  const std::string html = PageOf(doc);
  EXPECT_NE(html.find("solid " + HexColor(QGuiApplication::palette().color(QPalette::WindowText))), std::string::npos)
      << html;
}

TEST_F(HtmlTableLookTest, NoBordersAreWrittenAsNone) {
  // Flat lines of no width draw no side at all.
  TNoteDocument flat = TableNote(1, 2, kRed);
  TableOf(flat).CellBorderWidth = 0;
  const std::string html = PageOf(flat);
  EXPECT_EQ(html.find("solid"), std::string::npos) << html;
  EXPECT_NE(html.find("<td style=\"border-left: none; border-top: none; border-right: none; border-bottom: none;\">"),
            std::string::npos)
      << html;
  // The raised frame of no width is border 0, and the cells carry no sides.
  TNoteDocument raised = TableNote(1, 2, clNone, {0, cbLeft});
  TableOf(raised).BorderWidth = 0;
  const std::string plain = PageOf(raised);
  EXPECT_NE(plain.find("<table border=\"0\" cellpadding=\"3\""), std::string::npos) << plain;
  EXPECT_EQ(plain.find("style=\"border"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("<td style"), std::string::npos) << plain;
}

TEST_F(HtmlTableLookTest, TheRaisedFrameKeepsTheBorderAttribute) {
  TNoteDocument doc = TableNote(1, 1, clNone, {cbLeft});
  TableOf(doc).BorderWidth = 4;
  const std::string html = PageOf(doc);
  EXPECT_NE(html.find("<table border=\"4\" cellpadding=\"3\" cellspacing=\"0\" width=\"240\">"), std::string::npos)
      << html;
  EXPECT_EQ(html.find("collapse"), std::string::npos);
}

// The rows of each group of a written table: "head 1 body 2" for one head
// row and two body rows.
std::string RowGroups(const std::string& Html) {
  std::string out;
  size_t at = Html.find("<table");
  int rows = 0;
  auto flush = [&](const char* Group) {
    if (rows) out += std::string(out.empty() ? "" : " ") + Group + " " + std::to_string(rows);
    rows = 0;
  };
  for (; at != std::string::npos && at < Html.find("</table>"); at = Html.find('<', at + 1)) {
    if (Html.compare(at, 4, "<tr>") == 0) ++rows;
    if (Html.compare(at, 8, "</thead>") == 0) flush("head");
    if (Html.compare(at, 8, "</tbody>") == 0) flush("body");
  }
  flush("loose");
  return out;
}

TEST_F(HtmlTableLookTest, HeadingRowsAreTheHeadGroup) {
  struct TCase {
    int32_t Heading;
    int32_t SpanOfFirstCell;  // rows the top left cell spans
    const char* Groups;
    int QtHeaderRows;
  };
  const TCase cases[] = {
      {0, 1, "body 4", 0},
      {1, 1, "head 1 body 3", 1},
      {2, 1, "head 2 body 2", 2},
      {4, 1, "head 4", 4},
      // A heading cell that reaches below the heading rows takes its rows in.
      {1, 3, "head 3 body 1", 3},
      // A body cell's span stays in the body.
      {0, 3, "body 4", 0},
  };
  for (const TCase& c : cases) {
    TNoteDocument doc = TableNote(4, 2, kRed);
    TNoteTable& table = TableOf(doc);
    table.HeadingRows = c.Heading;
    table.Cells[0].RowSpan = c.SpanOfFirstCell;
    // The cells the span covers go.
    for (int32_t r = c.SpanOfFirstCell - 1; r >= 1; --r) table.Cells.erase(table.Cells.begin() + r * 2);
    EXPECT_EQ(HtmlHeadingGroupRows(table), c.QtHeaderRows) << c.Groups;
    const std::string html = PageOf(doc);
    EXPECT_EQ(RowGroups(html), c.Groups) << html;
    QTextDocument read;
    read.setHtml(QString::fromStdString(html));
    QTextTable* t = FirstTable(read);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 4) << c.Groups;
    EXPECT_EQ(t->format().headerRowCount(), c.QtHeaderRows) << c.Groups;
  }
}

TEST_F(HtmlTableLookTest, ARowThatNoCellStartsInIsStillARow) {
  // Both cells of the first row span the second, which starts no cell.
  TNoteDocument doc = TableNote(3, 2, kRed);
  TNoteTable& table = TableOf(doc);
  table.Cells[0].RowSpan = 2;
  table.Cells[1].RowSpan = 2;
  table.Cells.erase(table.Cells.begin() + 2, table.Cells.begin() + 4);
  // Cells out of row order are written in their rows.
  std::swap(table.Cells[0], table.Cells[2]);
  const std::string html = PageOf(doc);
  EXPECT_EQ(RowGroups(html), "body 3") << html;
  EXPECT_NE(html.find("<tr></tr>"), std::string::npos) << html;
  EXPECT_LT(html.find(">A<"), html.find(">E<"));
  QTextDocument read;
  read.setHtml(QString::fromStdString(html));
  QTextTable* t = FirstTable(read);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(t->cellAt(2, 0).firstCursorPosition().block().text(), "E");
  EXPECT_EQ(t->cellAt(1, 1).row(), 0);
}

TEST_F(HtmlTableLookTest, CellTextNeverReachesTheMarkupAroundIt) {
  TNoteDocument doc = TableNote(1, 1, kRed);
  TNoteCell& cell = TableOf(doc).Cells[0];
  cell.Blocks = {test::Para(test::psLeft, {test::Run(test::tsPlain, u"\" style=\"x\"></td><script>alert(1)</script>;}")})};
  const std::string html = PageOf(doc);
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_EQ(html.find("\" style=\"x"), std::string::npos) << html;
  EXPECT_NE(html.find("&quot; style=&quot;x&quot;&gt;&lt;/td&gt;&lt;script&gt;"), std::string::npos) << html;
  // Every style attribute of the table is ours: sides in a colour, nothing else.
  for (size_t at = html.find("<td style=\""); at != std::string::npos; at = html.find("<td style=\"", at + 1)) {
    const std::string css = html.substr(at + 11, html.find('"', at + 11) - at - 11);
    EXPECT_EQ(css.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-:;# "), std::string::npos) << css;
  }
}

// Where Qt draws Colour in Doc, as a map of lines ('#')
// and gaps ('.'): pixel rows alike in a run are one row, and then pixel
// columns alike in a run one column. The map is what lines meet where,
// whatever the sizes the layout gives the rows and columns.
std::vector<std::string> LineMap(QTextDocument& Doc, QColor Colour) {
  Doc.setTextWidth(400);
  QImage image(Doc.size().toSize() + QSize(4, 4), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    Doc.drawContents(&painter);
  }
  const QRect area = image.rect();
  auto runs = [](const std::vector<std::string>& Rows) {
    std::vector<std::string> out;
    for (const std::string& row : Rows)
      if (out.empty() || out.back() != row) out.push_back(row);
    return out;
  };
  std::vector<std::string> rows;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    std::string row;
    for (int x = area.left(); x <= area.right(); ++x) row += image.pixelColor(x, y) == Colour ? '#' : '.';
    rows.push_back(row);
  }
  rows = runs(rows);
  std::vector<std::string> columns(rows.empty() ? 0 : rows[0].size());
  for (const std::string& row : rows)
    for (size_t x = 0; x < row.size(); ++x) columns[x] += row[x];
  columns = runs(columns);
  std::vector<std::string> map(rows.size());
  for (const std::string& column : columns)
    for (size_t y = 0; y < column.size(); ++y) map[y] += column[y];
  return map;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string out;
  for (const std::string& line : Lines) out += line + "\n";
  return out;
}

// The table as the editor shows the note and as Qt reads and draws the
// written page: the same lines meet in the same places, and each cell has
// the editor's sides at the editor's widths.
void ExpectPageDrawsTheEditorsBorders(const TNoteDocument& Note, QColor Colour) {
  const QPalette palette = QGuiApplication::palette();
  QTextDocument editor;
  BuildTextDocument(Note, editor, palette);
  QTextDocument page;
  page.setHtml(QString::fromStdString(PageOf(Note)));
  const std::string shown = Joined(LineMap(editor, Colour));
  EXPECT_NE(shown.find('#'), std::string::npos) << "the editor draws no line of that colour";
  EXPECT_EQ(Joined(LineMap(page, Colour)), shown);
  QTextTable* editorTable = FirstTable(editor);
  QTextTable* pageTable = FirstTable(page);
  ASSERT_TRUE(editorTable && pageTable);
  ASSERT_EQ(pageTable->rows(), editorTable->rows());
  ASSERT_EQ(pageTable->columns(), editorTable->columns());
  auto sides = [](const QTextTableCell& Cell) {
    const QTextTableCellFormat f = Cell.format().toTableCellFormat();
    auto side = [](qreal Width, QTextFrameFormat::BorderStyle Style) {
      return Style == QTextFrameFormat::BorderStyle_None ? 0.0 : Width;
    };
    return std::vector<qreal>{side(f.leftBorder(), f.leftBorderStyle()), side(f.topBorder(), f.topBorderStyle()),
                              side(f.rightBorder(), f.rightBorderStyle()), side(f.bottomBorder(), f.bottomBorderStyle())};
  };
  for (int r = 0; r < editorTable->rows(); ++r)
    for (int c = 0; c < editorTable->columns(); ++c)
      EXPECT_EQ(sides(pageTable->cellAt(r, c)), sides(editorTable->cellAt(r, c))) << r << "," << c;
}

TEST_F(HtmlTableLookTest, QtDrawsThePageWithTheEditorsCellSides) {
  // A 3 x 3 grid whose cells each leave off other sides, and a merged cell.
  TNoteDocument doc = TableNote(3, 3, kRed,
                                {cbAll, 0, cbLeft, cbTop | cbBottom, cbRight, cbAll & ~cbTop, cbBottom, cbLeft | cbRight,
                                 cbTop});
  ExpectPageDrawsTheEditorsBorders(doc, QColor(255, 0, 0));
  TNoteTable& table = TableOf(doc);
  table.Cells[4].ColSpan = 2;
  table.Cells.erase(table.Cells.begin() + 5);
  table.CellBorderWidth = 2;
  ExpectPageDrawsTheEditorsBorders(doc, QColor(255, 0, 0));
}

}  // namespace
}  // namespace qbx
