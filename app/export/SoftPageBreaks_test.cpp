// Tests of the soft page breaks: where the printed pages of a note begin, as
// the print layout finds them (short paragraphs, a paragraph wrapped across a
// page, a page break), and the editor's marks of them, drawn at the line that
// holds each page's start and dropped when the note changes or another loads.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "app/export/ExportTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/export/NoteLayout.h"
#include "app/export/NotePrint.h"
#include "app/export/PrintCommand.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

constexpr double kPageHeight = 200;

// Lines paragraphs "paragraph n" in the editor's document.
void Fill(QTextDocument& Doc, int Lines) {
  QTextCursor c(&Doc);
  for (int i = 1; i <= Lines; ++i) {
    if (i > 1) c.insertBlock();
    c.insertText(QString("paragraph %1").arg(i));
  }
}

// The top of the line that holds Position in Layout's own document.
double LineTop(const TNoteLayout& Layout, int32_t Position) {
  QTextDocument& doc = const_cast<TNoteLayout&>(Layout).Document();
  const QTextBlock b = doc.findBlock(Position);
  const QTextLine line = b.layout()->lineForTextPosition(Position - b.position());
  return doc.documentLayout()->blockBoundingRect(b).top() + line.y();
}

// Page starts are where a page's first line begins, and the position before
// each one lies on the page before.
void ExpectStartsOfPages(const TNoteLayout& Layout, const std::vector<int32_t>& Starts) {
  ASSERT_EQ(Starts.size(), static_cast<size_t>(Layout.PageCount()));
  EXPECT_EQ(Starts[0], 0);
  for (size_t k = 1; k < Starts.size(); ++k) {
    EXPECT_NEAR(LineTop(Layout, Starts[k]), k * kPageHeight, 1.0) << "page " << k + 1;
    EXPECT_LT(LineTop(Layout, Starts[k] - 1), k * kPageHeight) << "page " << k + 1;
  }
}

TEST(SoftPageBreaks, TheStartsOfThreePagesOfShortParagraphs) {
  test::App();
  TNoteLayout layout;
  Fill(layout.Document(), 1);
  layout.Init(nullptr, 300);
  layout.Format(1e6);
  const QTextBlock one = layout.Document().begin();
  const double perLine = layout.Document().documentLayout()->blockBoundingRect(one).height();
  ASSERT_GT(perLine, 1);
  // Enough paragraphs for two full pages and a part of a third.
  layout.Document().clear();
  Fill(layout.Document(), static_cast<int>(2.5 * kPageHeight / perLine));
  layout.Init(nullptr, 300);
  ASSERT_EQ(layout.Format(kPageHeight), 3);
  const std::vector<int32_t> starts = layout.PageStarts();
  ExpectStartsOfPages(layout, starts);
  for (int32_t p : starts) EXPECT_EQ(layout.Document().findBlock(p).position(), p) << "a paragraph's start";
}

TEST(SoftPageBreaks, APageMayBeginInsideAWrappedParagraph) {
  test::App();
  TNoteLayout layout;
  QTextCursor c(&layout.Document());
  c.insertText(QString("word ").repeated(600));
  layout.Init(nullptr, 200);
  const int32_t pages = layout.Format(kPageHeight);
  ASSERT_GE(pages, 2);
  const std::vector<int32_t> starts = layout.PageStarts();
  ExpectStartsOfPages(layout, starts);
  EXPECT_GT(starts[1], 0);
  EXPECT_EQ(starts[1] % 5, 0) << "a line begins at a word";
}

TEST(SoftPageBreaks, APageBreakBeginsThePageAtItsParagraph) {
  test::App();
  TNoteLayout layout;
  Fill(layout.Document(), 4);
  const QTextBlock third = layout.Document().findBlockByNumber(2);
  QTextBlockFormat f;
  f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  QTextCursor(third).mergeBlockFormat(f);
  layout.Init(nullptr, 300);
  ASSERT_EQ(layout.Format(kPageHeight), 2);
  EXPECT_EQ(layout.PageStarts(), (std::vector<int32_t>{0, third.position()}));
}

TEST(SoftPageBreaks, NoPagesNoStarts) {
  test::App();
  TNotePrint print;
  EXPECT_TRUE(print.PageStarts().empty());
  TNoteLayout layout;
  EXPECT_TRUE(layout.PageStarts().empty());
}

class EditorMarksTest : public ::testing::Test {
protected:
  void SetUp() override {
    Editor.resize(400, 400);
    Editor.show();
    Fill(*Editor.document(), 250);
    Printer.setOutputFileName(QString::fromStdString(testing::TempDir() + "/softpb.pdf"));
    Print.AssignSource(*Editor.document());
    ASSERT_GE(Print.FormatPages(Printer), 3);
  }
  // The viewport's pixels, drawn now.
  QImage Shot() {
    QImage image(Editor.viewport()->size(), QImage::Format_RGB32);
    Editor.viewport()->render(&image);
    return image;
  }
  // The pixels of row Y in the mark's colour.
  int MarkPixels(const QImage& Image, int Y) {
    const QRgb mark = Editor.palette().color(QPalette::Mid).rgb();
    int n = 0;
    for (int x = 0; x < Image.width(); ++x) n += Image.pixel(x, Y) == mark;
    return n;
  }

  // The application comes before the editor and the printer.
  struct TApp {
    TApp() { test::App(); }
  } FApp;
  TNoteEditor Editor;
  QPrinter Printer{QPrinter::HighResolution};
  TNotePrint Print;
};

TEST_F(EditorMarksTest, MarksStandAtTheLinesThatBeginThePrintedPages) {
  const std::vector<int32_t> starts = Print.PageStarts();
  Editor.AssignSoftPageBreaks(starts);
  // Page 1's start is the text's top: no mark.
  ASSERT_EQ(Editor.SoftPageBreaks(), std::vector<int32_t>(starts.begin() + 1, starts.end()));
  int previous = -1;
  for (int32_t p : Editor.SoftPageBreaks()) {
    const QTextBlock b = Editor.document()->findBlock(p);
    const int top = static_cast<int>(Editor.document()->documentLayout()->blockBoundingRect(b).top());
    EXPECT_GT(top, previous);
    previous = top;
    // Scrolled to show the mark 100 pixels below the viewport's top.
    Editor.SetScrollPosition(top - 100);
    const int y = Editor.SoftPageBreakY(p);
    EXPECT_EQ(y, top - Editor.ScrollPosition());
    const QImage shot = Shot();
    ASSERT_LT(y + 3, shot.height());
    // Dashes: part of the row, not all of it.
    const int marked = MarkPixels(shot, y);
    EXPECT_GT(marked, shot.width() / 4) << "row " << y;
    EXPECT_LT(marked, shot.width()) << "row " << y;
    EXPECT_EQ(MarkPixels(shot, y + 3), 0);
  }
}

TEST_F(EditorMarksTest, AnEditOrAnotherNoteDropsTheMarks) {
  Editor.AssignSoftPageBreaks(Print.PageStarts());
  ASSERT_FALSE(Editor.SoftPageBreaks().empty());
  QTextCursor c(Editor.document());
  c.insertText("x");
  EXPECT_TRUE(Editor.SoftPageBreaks().empty());
  const int y = Editor.SoftPageBreakY(Print.PageStarts()[1] + 1);
  EXPECT_EQ(MarkPixels(Shot(), y), 0);

  Editor.AssignSoftPageBreaks(Print.PageStarts());
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  c.select(QTextCursor::Document);
  c.mergeCharFormat(bold);
  EXPECT_TRUE(Editor.SoftPageBreaks().empty()) << "a format change moves the lines too";

  Editor.AssignSoftPageBreaks(Print.PageStarts());
  Editor.LoadDocument(test::LinesAndBreaksNote());
  EXPECT_TRUE(Editor.SoftPageBreaks().empty());
}

TEST_F(EditorMarksTest, PositionsBeyondTheDocumentAreDropped) {
  Editor.AssignSoftPageBreaks({0, 5, Editor.document()->characterCount() + 10, -3});
  EXPECT_EQ(Editor.SoftPageBreaks(), std::vector<int32_t>{5});
  EXPECT_EQ(Editor.SoftPageBreakY(-1), -1);
  EXPECT_EQ(Editor.SoftPageBreakY(Editor.document()->characterCount()), -1);
}

TEST_F(EditorMarksTest, PrintMarksThePagesAndTheSelectionsLayoutKeepsThem) {
  TPrintCommand command(Print, Printer, nullptr);
  command.OnPagesLaid = [this] { Editor.AssignSoftPageBreaks(Print.PageStarts()); };
  TPrintChoice::TRange range = TPrintChoice::AllPages;
  command.OnExecuteDialog = [&](TPrintChoice& Choice) {
    Choice.Range = range;
    return true;
  };
  command.Run(*Editor.document(), 0, 0);
  const std::vector<int32_t> whole = Editor.SoftPageBreaks();
  EXPECT_GE(whole.size(), 2u);
  // The selection is laid out alone; the marks stay those of the whole note.
  range = TPrintChoice::Selection;
  command.Run(*Editor.document(), 0, 30);
  EXPECT_EQ(Editor.SoftPageBreaks(), whole);
}

}  // namespace
}  // namespace qbx
