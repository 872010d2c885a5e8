// Tests of horizontal lines and page breaks in the editor (offscreen): the
// line goes into a paragraph of its own and round-trips through the editor,
// typing beside it gives text, page breaks are put and removed at the
// caret, never in a table, are not copied by Enter, and start a new page in
// the document's own pagination.
#include "app/editing/BreakCommands.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "app/editing/LineObject.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::Defaults;
using test::Para;

// Drives the line and page break commands on a real editor and judges them mostly by the document
// it saves. Load replaces the note and places the caret, a command or key press changes it, and
// SaveDocument gives the paragraphs to compare. Where the result depends on layout, a clone of the
// text document is measured at a chosen width or page size, apart from the editor's own window.
// Every test gets its own editor, so undo steps and caret positions do not carry over.
class BreakCommandsTest : public ::testing::Test {
protected:
  BreakCommandsTest() {
    test::App();
    FEditor = std::make_unique<TNoteEditor>();
    FEditor->resize(400, 300);
  }
  TNoteEditor& Editor() { return *FEditor; }
  // A note of one paragraph per text; the caret at Caret.
  void Load(std::initializer_list<std::u16string> Paragraphs, int Caret) {
    TNoteDocument doc = DefaultNoteDocument(Defaults());
    doc.Blocks.clear();
    for (const std::u16string& text : Paragraphs) {
      TNoteParagraph p;
      // An empty text makes a paragraph without items, not one that holds an empty text item.
      if (!text.empty()) {
        p.Items.push_back(TNoteItem{});
        p.Items[0].Text = text;
      }
      doc.Blocks.push_back(TNoteBlock{p});
    }
    Editor().LoadDocument(doc);
    // The caret is set last, because it refers to positions in the document just loaded.
    Editor().SetCaretPosition(Caret);
  }
  // Held by pointer so that it can be made after test::App() in the constructor body: a widget
  // needs the application object to exist first.
  std::unique_ptr<TNoteEditor> FEditor;
};

TEST_F(BreakCommandsTest, ALineSplitsTheParagraphAtTheCaretAndStandsAlone) {
  Load({u"abcd"}, 2);
  InsertHorizontalLine(Editor());
  TNoteDocument doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 3u) << test::DumpDocument(doc);
  EXPECT_EQ(Para(doc, 0).Items.at(0).Text, u"ab");
  ASSERT_EQ(Para(doc, 1).Items.size(), 1u);
  const TNoteItem& line = Para(doc, 1).Items[0];
  EXPECT_EQ(line.Kind, TNoteItemKind::Line);
  EXPECT_EQ(line.Width, 1);
  EXPECT_EQ(line.LineStyle, TLineStyle::Line);
  EXPECT_EQ(line.LineColor, clWindowText);
  EXPECT_EQ(Para(doc, 2).Items.at(0).Text, u"cd");
  // The caret stands at the start of the text after the line.
  EXPECT_EQ(Editor().textCursor().block().text(), "cd");
  EXPECT_TRUE(Editor().textCursor().atBlockStart());
  // One undo step takes it all back.
  Editor().undo();
  // The removal of a selection, both splits and the line form one edit block, so a single undo
  // must bring back "abcd" whole.
  doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 1u);
  EXPECT_EQ(Para(doc, 0).Items.at(0).Text, u"abcd");
}

TEST_F(BreakCommandsTest, ALineAtTheEndOrStartMakesNoEmptyParagraphBeforeIt) {
  struct TCase {
    int Caret;
    size_t Blocks;       // paragraphs after the insert
    size_t LineAt;       // the line's paragraph
  };
  // At caret 4 the line follows "abcd" and an empty paragraph is added below for the caret, giving
  // 3 with the line at 1. At caret 0 nothing is split off above, so the line is at 0 and "abcd"
  // below it, giving 2.
  for (const TCase& c : {TCase{4, 3, 1}, TCase{0, 2, 0}}) {
    Load({u"abcd"}, c.Caret);
    InsertHorizontalLine(Editor());
    TNoteDocument doc = Editor().SaveDocument(false);
    ASSERT_EQ(doc.Blocks.size(), c.Blocks) << c.Caret << "\n" << test::DumpDocument(doc);
    EXPECT_EQ(Para(doc, c.LineAt).Items.at(0).Kind, TNoteItemKind::Line) << c.Caret;
  }
}

TEST_F(BreakCommandsTest, ALineIsAsWideAsTheTextAndFollowsItsWidth) {
  Load({u"x"}, 1);
  InsertHorizontalLine(Editor());
  std::unique_ptr<QTextDocument> doc(Editor().document()->clone());
  // Object handlers belong to a document's layout and the clone has a layout of its own, so the
  // line must be registered again before it can be measured.
  RegisterLineObject(*doc);
  const QTextFrameFormat ff = doc->rootFrame()->frameFormat();
  auto lineWidth = [&](qreal TextWidth) {
    // Layout may be done lazily; asking for the document size below completes it before the line
    // is read.
    doc->setTextWidth(TextWidth);
    (void)doc->documentLayout()->documentSize();
    // The caret stood after "x", so the first paragraph is the text and the second one the line.
    const QTextBlock lineBlock = doc->begin().next();
    EXPECT_EQ(lineBlock.text(), QString(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(lineBlock.layout()->lineCount(), 1);
    // A failed EXPECT does not stop the test, so lineAt(0) is reached only when that line exists.
    return lineBlock.layout()->lineCount() == 1 ? lineBlock.layout()->lineAt(0).naturalTextWidth() : 0.0;
  };
  const qreal narrow = lineWidth(300);
  EXPECT_GT(narrow, 300 - ff.leftMargin() - ff.rightMargin() - 4);
  EXPECT_LE(narrow, 300 - ff.leftMargin() - ff.rightMargin());
  // The margins are the same at both widths and cancel out: 650 - 300 = 350 more for the line.
  EXPECT_NEAR(lineWidth(650), narrow + 350, 1);
}

TEST_F(BreakCommandsTest, TypingNextToALineGivesText) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TNoteItem line;
  line.Kind = TNoteItemKind::Line;
  line.Width = 3;
  line.LineColor = 0x0000FF;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {line};
  Editor().LoadDocument(doc);
  // The note must survive loading and saving unchanged first, so that a later difference comes
  // from the typing.
  EXPECT_EQ(Editor().SaveDocument(false), doc);
  // Position 1 is directly behind the line's object character, where typed text could take over
  // the format that makes it a line.
  Editor().SetCaretPosition(1);
  QTest::keyClicks(&Editor(), "ab");
  TNoteDocument typed = Editor().SaveDocument(false);
  const auto& items = Para(typed, 0).Items;
  ASSERT_EQ(items.size(), 2u) << test::DumpDocument(typed);
  EXPECT_EQ(items[0].Kind, TNoteItemKind::Line);
  EXPECT_EQ(items[0].Width, 3);
  EXPECT_EQ(items[1].Kind, TNoteItemKind::Text);
  EXPECT_EQ(items[1].Text, u"ab");
}

TEST_F(BreakCommandsTest, APageBreakSplitsAtTheCaretAndIsRemovedAgain) {
  Load({u"abcd"}, 2);
  ASSERT_TRUE(InsertPageBreak(Editor()));
  TNoteDocument doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 2u);
  EXPECT_FALSE(Para(doc, 0).PageBreakBefore);
  EXPECT_TRUE(Para(doc, 1).PageBreakBefore);
  EXPECT_EQ(Para(doc, 1).Items.at(0).Text, u"cd");
  EXPECT_TRUE(HasPageBreak(Editor().textCursor()));
  ASSERT_TRUE(RemovePageBreak(Editor()));
  // Removing the break does not join the paragraphs again: the second one is still there, without
  // its break.
  EXPECT_FALSE(Para(Editor().SaveDocument(false), 1).PageBreakBefore);
  EXPECT_FALSE(RemovePageBreak(Editor()));
  // At a paragraph's start nothing is split.
  Load({u"ab", u"cd"}, 3);
  ASSERT_TRUE(InsertPageBreak(Editor()));
  doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 2u);
  EXPECT_TRUE(Para(doc, 1).PageBreakBefore);
}

TEST_F(BreakCommandsTest, NoPageBreakGoesIntoATableCell) {
  Load({u"ab"}, 2);
  QTextTable* table = Editor().textCursor().insertTable(2, 2);
  Editor().setTextCursor(table->cellAt(1, 1).firstCursorPosition());
  QTextCursor c = Editor().textCursor();
  ASSERT_TRUE(c.currentTable());
  EXPECT_FALSE(InsertPageBreak(Editor()));
  // The document's block list also runs through the paragraphs inside table cells, so this covers
  // the cells and the text around the table.
  for (QTextBlock b = Editor().document()->begin(); b.isValid(); b = b.next())
    EXPECT_FALSE(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

TEST_F(BreakCommandsTest, EnterDoesNotCopyAPageBreak) {
  // The caret is at 0, so the only paragraph takes the break without a split.
  Load({u"abcd"}, 0);
  ASSERT_TRUE(InsertPageBreak(Editor()));
  Editor().SetCaretPosition(2);
  QTest::keyClick(&Editor(), Qt::Key_Return);
  TNoteDocument doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 2u);
  EXPECT_TRUE(Para(doc, 0).PageBreakBefore);
  EXPECT_FALSE(Para(doc, 1).PageBreakBefore);
  EXPECT_EQ(Para(doc, 1).Items.at(0).Text, u"cd");
  // Undo takes back the split and the cleared break in one step.
  Editor().undo();
  doc = Editor().SaveDocument(false);
  // The break itself was an earlier undo step, so it stays while the split by Enter is undone.
  ASSERT_EQ(doc.Blocks.size(), 1u);
  EXPECT_TRUE(Para(doc, 0).PageBreakBefore);
}

TEST_F(BreakCommandsTest, APageBreakStartsANewPrintedPage) {
  // "first" and its paragraph end take positions 0 to 5, so 6 is the start of "second".
  Load({u"first", u"second", u"third"}, 6);
  std::unique_ptr<QTextDocument> paged(Editor().document()->clone());
  paged->setPageSize(QSizeF(300, 400));
  EXPECT_EQ(paged->pageCount(), 1);
  ASSERT_TRUE(InsertPageBreak(Editor()));
  // A clone does not follow later edits, so a new one is taken after the break is inserted.
  paged.reset(Editor().document()->clone());
  paged->setPageSize(QSizeF(300, 400));
  EXPECT_EQ(paged->pageCount(), 2);
  const QRectF second = paged->documentLayout()->blockBoundingRect(paged->begin().next());
  // Pages are stacked downwards in layout coordinates, so with a height of 400 the second page
  // starts at y = 400.
  EXPECT_GE(second.top(), 400);
}

TEST_F(BreakCommandsTest, LinesAndPageBreaksKeepTheirLookWhenInsertedIntoAnotherNote) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TNoteItem line;
  line.Kind = TNoteItemKind::Line;
  // Width, style and colour all differ from what InsertHorizontalLine gives, so default values
  // could not pass for the copied ones.
  line.Width = 4;
  line.LineStyle = TLineStyle::Dotted;
  line.LineColor = 0x00FF00;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {line};
  TNoteParagraph after;
  after.PageBreakBefore = true;
  after.Items.push_back(TNoteItem{});
  after.Items[0].Text = u"next";
  doc.Blocks.push_back(TNoteBlock{after});
  Load({u"ab"}, 2);
  InsertNoteDocument(Editor(), doc);
  const TNoteDocument back = Editor().SaveDocument(false);
  ASSERT_EQ(back.Blocks.size(), 2u) << test::DumpDocument(back);
  const auto& items = Para(back, 0).Items;
  // The first inserted paragraph joins the one at the caret, so "ab" and the line are two items of
  // the same paragraph.
  ASSERT_EQ(items.size(), 2u) << test::DumpDocument(back);
  EXPECT_EQ(items[1].Kind, TNoteItemKind::Line);
  EXPECT_EQ(items[1].Width, 4);
  EXPECT_EQ(items[1].LineStyle, TLineStyle::Dotted);
  EXPECT_EQ(items[1].LineColor, 0x00FF00);
  EXPECT_TRUE(Para(back, 1).PageBreakBefore);
}

}  // namespace
}  // namespace qbx
