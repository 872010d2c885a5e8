// Tests of printing a note on a PDF printer: every page, a range, copies
// collated or not, the selection laid out anew, an empty note, a cancelled
// dialog; and the print preview's zoom and page boxes and its navigation.
#include "app/export/NotePrint.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <filesystem>

#include "app/editing/NoteTextDocument.h"
#include "app/export/ExportTestUtil.h"
#include "app/export/NoteLayout.h"
#include "app/export/PrintCommand.h"
#include "app/export/PrintPreview.h"
#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/pdf/PdfTestUtil.h"

namespace qbx {
namespace {

// A document of Lines numbered paragraphs in a large font.
void Fill(QTextDocument& Doc, int Lines) {
  // The large size makes short paragraphs fill pages quickly: a hundred of them must give at least
  // three pages, while two stay on a single one.
  QFont font("DejaVu Sans");
  font.setPointSize(20);
  Doc.setDefaultFont(font);
  QTextCursor c(&Doc);
  for (int i = 1; i <= Lines; ++i) {
    // A new document already holds one empty block, so a block is inserted only between
    // paragraphs; Lines = 60 then gives a blockCount of exactly 60.
    if (i > 1) c.insertBlock();
    c.insertText(QString("paragraph %1").arg(i));
  }
}

// The fixture puts a hook in place of the print dialog. A test sets Answer and Confirm before
// Command.Run and afterwards reads Offered, Beeps and the PDF that was written.
class NotePrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's folders; what
    // an earlier run left under the same name is removed first.
    FDir = std::filesystem::temp_directory_path() /
           ("qbx_print_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    Printer.setOutputFileName(QString::fromStdString(File()));
    Command.OnExecuteDialog = [this](TPrintChoice& Choice) {
      // The choice is copied before Answer overwrites it, so Offered keeps what the command
      // proposed and not what the test replied.
      Offered.push_back(Choice);
      Choice.Range = Answer.Range;
      Choice.From = Answer.From;
      Choice.To = Answer.To;
      Choice.Copies = Answer.Copies;
      Choice.Collate = Answer.Collate;
      // Returning false plays the part of a cancelled dialog.
      return Confirm;
    };
    Command.OnBeep = [this] { ++Beeps; };
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::string File() const { return (FDir / "printed.pdf").string(); }
  // Pages are counted in the finished file, so each copy adds its own pages to the number.
  size_t PrintedPages() const { return plat::pdf::test::ReadPdfFile(File()).PageNumbers().size(); }

  // The application comes before the printer.
  struct TApp {
    TApp() { test::App(); }
  } FApp;
  std::filesystem::path FDir;
  QPrinter Printer{QPrinter::HighResolution};
  TNotePrint Print;
  // Members are built in the order they are declared, so Command must stay below Print and
  // Printer, which it is given here.
  TPrintCommand Command{Print, Printer, nullptr};
  std::vector<TPrintChoice> Offered;
  TPrintChoice Answer;
  bool Confirm = true;
  int Beeps = 0;
};

TEST_F(NotePrintTest, AllPagesRangesAndCopies) {
  QTextDocument doc;
  Fill(doc, 100);
  Command.Run(doc, 0, 0);
  ASSERT_EQ(Offered.size(), 1u);
  // The number of pages depends on paper and font, so it is taken from the offer and the expected
  // counts below are derived from it.
  const int32_t pages = Offered[0].Max;
  ASSERT_GE(pages, 3);
  EXPECT_EQ(Offered[0].Min, 1);
  EXPECT_EQ(Offered[0].From, 1);
  EXPECT_EQ(Offered[0].To, pages);
  EXPECT_FALSE(Offered[0].SelectionOffered);
  EXPECT_EQ(PrintedPages(), static_cast<size_t>(pages));
  EXPECT_EQ(Printer.docName(), "Vorn Quillbox");

  struct TCase {
    TPrintChoice::TRange Range;
    int32_t From, To, Copies;
    bool Collate;
    size_t Expected;
  };
  // A range past the end stops at the last page: with 4 pages, 2 to 99 prints pages 2, 3 and 4,
  // which is pages - 1. Three uncollated copies of two pages make 6; their order is not checked.
  const TCase cases[] = {
      {TPrintChoice::PageRange, 2, 3, 1, true, 2},
      {TPrintChoice::PageRange, 2, 99, 1, true, static_cast<size_t>(pages - 1)},
      {TPrintChoice::AllPages, 0, 0, 2, true, static_cast<size_t>(2 * pages)},
      {TPrintChoice::PageRange, 1, 2, 3, false, 6},
  };
  for (const TCase& c : cases) {
    Answer.Range = c.Range;
    Answer.From = c.From;
    Answer.To = c.To;
    Answer.Copies = c.Copies;
    Answer.Collate = c.Collate;
    Command.Run(doc, 0, 0);
    EXPECT_EQ(PrintedPages(), c.Expected) << c.From << "-" << c.To << " x" << c.Copies;
  }
}

TEST_F(NotePrintTest, APageBreakBeginsAPrintedPage) {
  TNoteDocument note = test::LinesAndBreaksNote();
  // A break before the first paragraph makes no empty page.
  std::get<TNoteParagraph>(note.Blocks.front().Value).PageBreakBefore = true;
  QTextDocument doc;
  BuildTextDocument(note, doc, QGuiApplication::palette());
  Command.Run(doc, 0, 0);
  ASSERT_EQ(Offered.size(), 1u);
  // NoteLayoutTest below gets two pages from the same note without the extra break, so a third
  // page here would mean that the break before the first paragraph had counted.
  EXPECT_EQ(Offered[0].Max, 2);
  EXPECT_EQ(PrintedPages(), 2u);
}

TEST(NoteLayoutTest, ALineIsDrawnAcrossThePageInItsColour) {
  test::App();
  TNoteDocument note = test::LinesAndBreaksNote();
  TNoteItem& line = std::get<TNoteParagraph>(note.Blocks[1].Value).Items[0];
  line.LineStyle = TLineStyle::Line;
  line.Width = 3;
  TNoteLayout layout;
  BuildTextDocument(note, layout.Document(), QGuiApplication::palette());
  QImage page(400, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  // Init takes the device and the page width, Format then takes the page height and returns the
  // number of pages; drawing comes after both.
  layout.Init(&page, 400);
  ASSERT_EQ(layout.Format(300), 2);
  QPainter painter(&page);
  layout.DrawPage(1, painter);
  painter.end();
  int redRows = 0, widest = 0;
  // Only pure red pixels count. The number of rows holding any gives the line's thickness, to be
  // compared with Width = 3, and the fullest row gives its length, which may fall 10 pixels short
  // of the page's 400.
  for (int y = 0; y < page.height(); ++y) {
    int red = 0;
    for (int x = 0; x < page.width(); ++x)
      if (page.pixelColor(x, y) == QColor(Qt::red)) ++red;
    if (red > 0) ++redRows;
    widest = std::max(widest, red);
  }
  EXPECT_EQ(redRows, 3);
  EXPECT_GE(widest, 390);
}

TEST_F(NotePrintTest, SelectionIsOfferedAndPrintedAloneFromTheFirstPage) {
  QTextDocument doc;
  Fill(doc, 60);
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::End);
  const int end = c.position();
  Answer.Range = TPrintChoice::Selection;
  // The last 30 characters are "paragraph 60" and "paragraph 59", 12 each, two block separators
  // and the last 4 characters of "paragraph 58", far less than a page.
  Command.Run(doc, end - 30, end);
  ASSERT_EQ(Offered.size(), 1u);
  EXPECT_TRUE(Offered[0].SelectionOffered);
  EXPECT_EQ(PrintedPages(), 1u);
  // The document is a local that dies before the fixture's Print does, so Print must have let go
  // of it by the end of the run.
  EXPECT_FALSE(Print.HasSource());
  // The source document itself is unchanged.
  EXPECT_EQ(doc.blockCount(), 60);
}

TEST_F(NotePrintTest, EmptyNoteOnlyBeepsAndCancelPrintsNothing) {
  QTextDocument empty;
  // An empty note is turned away before the dialog: one beep, and nothing is added to Offered.
  Command.Run(empty, 0, 0);
  EXPECT_EQ(Beeps, 1);
  EXPECT_TRUE(Offered.empty());
  QTextDocument doc;
  Fill(doc, 3);
  // The dialog still opens, hence one offer, but the refusal must come before the printer creates
  // its file.
  Confirm = false;
  Command.Run(doc, 0, 0);
  EXPECT_EQ(Offered.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(NotePrintTest, PrinterThatCannotBeginRaises) {
  QTextDocument doc;
  Fill(doc, 3);
  // SetUp does not make the folder "no", so the output file cannot be opened; the failure has to
  // leave Run as an exception.
  Printer.setOutputFileName(QString::fromStdString((FDir / "no" / "x.pdf").string()));
  EXPECT_THROW(Command.Run(doc, 0, 0), std::runtime_error);
}

TEST_F(NotePrintTest, TextBeginsBelowTheHeaderOrAtAWiderTopMargin) {
  // Printer dots per millimetre: at 1200 dots per inch this is about 47.2.
  const double mm = Printer.resolution() / 25.4;
  // The header stands 10 mm down, as far as the top margin: the text goes below its line.
  EXPECT_GT(Print.TextTop(Printer), 10 * mm + 13.0 * Printer.resolution() / 96);
  // At 40 mm the margin already lies below the header, so it alone decides where the text begins.
  Print.Margins.Top = 40;
  EXPECT_DOUBLE_EQ(Print.TextTop(Printer), 40 * mm);
}

TEST(PrintPreviewTextTest, ZoomAndPageTextsTakeTheirDigits) {
  struct TZoom {
    const char* Text;
    int32_t Zoom;
  };
  // Characters other than digits are skipped and the result is held between 10 and 500; without a
  // digit it is 100. The long row of digits gives 500 although its value is 1.
  for (const TZoom& z : {TZoom{"25x0", 250}, {"3", 10}, {"999", 500}, {"", 100}, {"abc", 100}, {"75%", 75},
                         {"00000000000000000001", 500}})
    EXPECT_EQ(ZoomFromText(z.Text), z.Zoom) << z.Text;
  // Page numbers are held between 1 and the page count, and a text without digits means page 1.
  EXPECT_EQ(PageFromText("0", 5), 1);
  EXPECT_EQ(PageFromText("", 5), 1);
  EXPECT_EQ(PageFromText("12", 5), 5);
  EXPECT_EQ(PageFromText("3", 5), 3);
}

class PrintPreviewTest : public NotePrintTest {
protected:
  TLanguages Languages;
};

TEST_F(PrintPreviewTest, OnePageDisablesNavigation) {
  QTextDocument doc;
  Fill(doc, 2);
  TPreview p(Print, Printer, Languages, nullptr);
  // The preview asks for its document through this hook; doc is declared before p and so outlives
  // it.
  p.Source = [&] { return &doc; };
  p.show();
  EXPECT_EQ(p.windowTitle(), "Print Preview");
  EXPECT_EQ(p.PageCount(), 1);
  for (int n : {3, 4, 5, 6}) EXPECT_FALSE(p.Item(n)->isEnabled()) << n;
  EXPECT_FALSE(p.PageEdit1()->isEnabled());
  EXPECT_EQ(p.LabelItem3()->text(), "of 1");
  EXPECT_EQ(p.minimumSize(), QSize(298, 199));
  p.close();
  EXPECT_FALSE(Print.HasSource());
}

TEST_F(PrintPreviewTest, PagesZoomAndKeys) {
  QTextDocument doc;
  Fill(doc, 100);
  TPreview p(Print, Printer, Languages, nullptr);
  p.Source = [&] { return &doc; };
  p.show();
  const int32_t count = p.PageCount();
  // With fewer than three pages the page before the last would be the first, and the key steps
  // below could not tell them apart.
  ASSERT_GE(count, 3);
  EXPECT_EQ(p.LabelItem3()->text(), QString("of %1").arg(count));
  EXPECT_EQ(p.CurrentPage(), 1);
  EXPECT_FALSE(p.Item(4)->isEnabled());
  EXPECT_TRUE(p.Item(5)->isEnabled());
  EXPECT_TRUE(p.PageEdit1()->isEnabled());

  p.PageEdit1()->setText("12");
  // Setting the text presses no Enter, so the handler is called directly. It also writes the page
  // really shown back into the box.
  p.PageEdit1AcceptText();
  EXPECT_EQ(p.CurrentPage(), count);
  EXPECT_EQ(p.PageEdit1()->text(), QString::number(count));
  EXPECT_FALSE(p.Item(6)->isEnabled());
  p.PageEdit1()->setText("0");
  p.PageEdit1AcceptText();
  EXPECT_EQ(p.CurrentPage(), 1);

  // Each key starts from the page the one before it reached: with 5 pages the steps go to 5, 4, 1
  // and 2.
  QTest::keyClick(&p, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(p.CurrentPage(), count);
  QTest::keyClick(&p, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(p.CurrentPage(), count - 1);
  QTest::keyClick(&p, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(p.CurrentPage(), 1);
  QTest::keyClick(&p, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(p.CurrentPage(), 2);

  p.ZoomComboBox1()->setEditText("25x0");
  p.ZoomComboBox1Change();
  EXPECT_EQ(p.ZoomPercent(), 250);
  EXPECT_EQ(p.ZoomComboBox1()->currentText(), "250%");
  // Letters typed into the zoom box are dropped.
  p.ZoomComboBox1()->setEditText("");
  QTest::keyClicks(p.ZoomComboBox1()->lineEdit(), "4a0");
  EXPECT_EQ(p.ZoomComboBox1()->currentText(), "40");
  p.Item(10)->trigger();
  EXPECT_EQ(p.ZoomPercent(), 100);
  p.Item(8)->trigger();
  EXPECT_EQ(p.RVPrintPreview1()->zoomMode(), QPrintPreviewWidget::FitInView);
  p.close();
}

TEST_F(PrintPreviewTest, PageSetupLaysTheNoteOutAgain) {
  QTextDocument doc;
  Fill(doc, 30);
  TPreview p(Print, Printer, Languages, nullptr);
  p.Source = [&] { return &doc; };
  p.show();
  const int32_t portrait = p.PageCount();
  // The hook stands for the page setup dialog; true reports a change, upon which the preview lays
  // the note out again. A landscape page is lower, so the same paragraphs need more pages.
  p.OnPageSetup = [this] {
    Printer.setPageOrientation(QPageLayout::Landscape);
    return true;
  };
  p.SpTBXItem2Click();
  EXPECT_GT(p.PageCount(), portrait);
  EXPECT_EQ(p.LabelItem3()->text(), QString("of %1").arg(p.PageCount()));
  p.close();
}

}  // namespace
}  // namespace qbx
