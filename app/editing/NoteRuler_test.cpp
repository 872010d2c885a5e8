// Tests of the editor's ruler (offscreen): its markers and margins as the
// caret's paragraph has them, dragging them with snapping to its scale, a
// table cell's scale, a read-only note left alone and the right button
// asking for the paragraph command.
#include "app/editing/NoteRuler.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/ParagraphTestUtil.h"

namespace qbx {
namespace {

using test::SelectBlocks;
using test::StyleOf;
using test::TAppFirst;
using test::ThreeParagraphs;

class NoteRulerTest : public ::testing::Test {
protected:
  NoteRulerTest() {
    Editor = new TNoteEditor(&Host);
    Ruler = new TNoteRuler(*Editor, &Host);
    auto* layout = new QVBoxLayout(&Host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Ruler);
    layout->addWidget(Editor);
    Host.resize(600, 300);
    Host.show();
    Editor->LoadDocument(ThreeParagraphs());
    Editor->EnableEditor(true, false);
  }
  // A left-button drag on the ruler from (X, Y) to (ToX, ToY), by default
  // at the same height.
  void Drag(double X, int Y, double ToX, Qt::KeyboardModifiers Keys = Qt::NoModifier, int ToY = -1) {
    const QPoint from(static_cast<int>(std::lround(X)), Y),
        to(static_cast<int>(std::lround(ToX)), ToY < 0 ? Y : ToY);
    QTest::mousePress(Ruler, Qt::LeftButton, Keys, from);
    QTest::mouseMove(Ruler, to);
    QTest::mouseRelease(Ruler, Qt::LeftButton, Keys, to);
  }
  TAppFirst FApp;  // before any widget
  QWidget Host;
  TNoteEditor* Editor;  // owned by Host
  TNoteRuler* Ruler;    // owned by Host
};

TEST_F(NoteRulerTest, TheRulerShowsTheCaretParagraphAndTheMargins) {
  SelectBlocks(*Editor, 1, 1);
  const TRulerGeometry& g = Ruler->Geometry();
  EXPECT_EQ(g.LeftIndent, 20);
  EXPECT_EQ(g.FirstIndent, 10);
  EXPECT_DOUBLE_EQ(g.MarginLeft - g.PaperLeft, 3);
  EXPECT_DOUBLE_EQ(g.PaperRight - g.MarginRight, 3);
  EXPECT_DOUBLE_EQ(g.TextLeft, g.MarginLeft);
  // The paper starts where the editor's text area does.
  const int viewportX = Editor->viewport()->mapTo(&Host, QPoint(0, 0)).x();
  EXPECT_DOUBLE_EQ(g.PaperLeft, viewportX);
  // A paragraph with other indents moves the markers.
  SetParagraphIndent(*Editor, TRulerMark::RightIndent, 30);
  EXPECT_EQ(Ruler->Geometry().RightIndent, 30);
  EXPECT_DOUBLE_EQ(Ruler->Geometry().RightX(), g.TextRight - 30);
}

TEST_F(NoteRulerTest, DraggingAMarkerSnapsToTheScaleUnlessAltIsHeld) {
  Ruler->SetUnits(TMeasureUnit::Pixels);  // a mark every 10 pixels
  SelectBlocks(*Editor, 0, 0);
  const double left = Ruler->Geometry().TextLeft;
  // The first-line marker from 30 to about 53: 50.
  Drag(Ruler->Geometry().FirstX(), 3, left + 53);
  TNoteDocument doc = Editor->SaveDocument(false);
  EXPECT_EQ(StyleOf(doc, 0).LeftIndent, 20);
  EXPECT_EQ(StyleOf(doc, 0).FirstIndent, 30);
  // The box under the left marker, held with Alt: to 47 exactly.
  Drag(Ruler->Geometry().LeftX(), 21, left + 47, Qt::AltModifier);
  doc = Editor->SaveDocument(false);
  EXPECT_EQ(StyleOf(doc, 0).LeftIndent, 47);
  EXPECT_EQ(StyleOf(doc, 0).FirstIndent, 30);
  // In centimetres the marks are a quarter centimetre apart.
  Ruler->SetUnits(TMeasureUnit::Centimetres);
  Drag(Ruler->Geometry().RightX(), 14, Ruler->Geometry().TextRight - 40);
  doc = Editor->SaveDocument(false);
  EXPECT_EQ(StyleOf(doc, 0).RightIndent, 38);  // 1 cm
  // Other paragraphs keep theirs.
  EXPECT_EQ(StyleOf(doc, 1).LeftIndent, 20);
  EXPECT_EQ(StyleOf(doc, 1).RightIndent, 0);
}

TEST_F(NoteRulerTest, DraggingAMarginEdgeSetsTheDocumentMargin) {
  Ruler->SetUnits(TMeasureUnit::Pixels);
  const TRulerGeometry g = Ruler->Geometry();
  Drag(g.MarginLeft, 10, g.PaperLeft + 61);
  EXPECT_EQ(Editor->SaveDocument(false).LeftMargin, 60);
  EXPECT_DOUBLE_EQ(Ruler->Geometry().MarginLeft, g.PaperLeft + 60);
  // A margin never takes the whole text width.
  Drag(Ruler->Geometry().MarginRight, 10, g.PaperLeft);
  const TNoteDocument doc = Editor->SaveDocument(false);
  EXPECT_GE(static_cast<double>(g.PaperRight - g.PaperLeft - doc.LeftMargin - doc.RightMargin), 16.0);
}

TEST_F(NoteRulerTest, AReadOnlyNoteIsNotChangedAndTheRightButtonAsksForTheParagraphCommand) {
  int asked = 0;
  Ruler->OnParagraphCommand = [&] { ++asked; };
  Editor->EnableEditor(true, true);
  SelectBlocks(*Editor, 0, 0);
  Drag(Ruler->Geometry().LeftX(), 21, Ruler->Geometry().LeftX() + 100);
  EXPECT_EQ(StyleOf(Editor->SaveDocument(false), 0).LeftIndent, 20);
  EXPECT_FALSE(Editor->Modified());
  QTest::mousePress(Ruler, Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
  EXPECT_EQ(asked, 1);
}

TEST_F(NoteRulerTest, InATableCellTheScaleStartsAtTheCell) {
  QTextCursor c = Editor->textCursor();
  c.movePosition(QTextCursor::End);
  QTextTableFormat f;
  f.setCellPadding(4);
  f.setLeftMargin(50);
  f.setWidth(QTextLength(QTextLength::PercentageLength, 90));
  QTextTable* t = c.insertTable(1, 2, f);
  Editor->setTextCursor(t->cellAt(0, 1).firstCursorPosition());
  const TRulerGeometry& g = Ruler->Geometry();
  EXPECT_GT(g.TextLeft, g.MarginLeft + 50);
  EXPECT_LT(g.TextRight, g.MarginRight);
  EXPECT_GT(g.TextRight, g.TextLeft);
}

std::vector<TParaTab> TabsOf(const TNoteDocument& Doc, size_t Block) { return StyleOf(Doc, Block).Tabs; }

TEST_F(NoteRulerTest, AClickOnTheScaleSetsALeftStopThatDraggingMovesAndDraggingOffRemoves) {
  Ruler->SetUnits(TMeasureUnit::Pixels);  // a mark every 10 pixels
  SelectBlocks(*Editor, 1, 2);
  const double left = Ruler->Geometry().TextLeft;
  // A click at 118 pixels sets a left stop at 120 on both paragraphs.
  QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 118), 12));
  TNoteDocument doc = Editor->SaveDocument(false);
  const std::vector<TParaTab> one = {{120, TTabAlign::Left}};
  EXPECT_EQ(TabsOf(doc, 1), one);
  EXPECT_EQ(TabsOf(doc, 2), one);
  EXPECT_TRUE(TabsOf(doc, 0).empty());
  ASSERT_EQ(Ruler->Geometry().Tabs, one);
  EXPECT_EQ(Ruler->MarkAt(QPoint(static_cast<int>(left + 121), 12)), TRulerMark::Tab);
  // A click on the stop leaves it.
  QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 121), 12));
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 1), one);
  // Dragged, it moves and snaps; with Alt it does not snap.
  Drag(left + 120, 12, left + 203);
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 1), (std::vector<TParaTab>{{200, TTabAlign::Left}}));
  Drag(left + 200, 12, left + 157, Qt::AltModifier);
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 2), (std::vector<TParaTab>{{157, TTabAlign::Left}}));
  // Dragged below the ruler into the text, it goes.
  Drag(left + 157, 12, left + 157, Qt::NoModifier, Ruler->height() + 30);
  doc = Editor->SaveDocument(false);
  EXPECT_TRUE(TabsOf(doc, 1).empty());
  EXPECT_TRUE(TabsOf(doc, 2).empty());
  // Each change was one undo step.
  Editor->undo();
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 1), (std::vector<TParaTab>{{157, TTabAlign::Left}}));
  Editor->undo();
  Editor->undo();
  Editor->undo();
  EXPECT_TRUE(TabsOf(Editor->SaveDocument(false), 1).empty());
  EXPECT_FALSE(Editor->document()->isUndoAvailable());
  // A new stop dragged off before it is let go is not set.
  Drag(left + 90, 12, left + 90, Qt::NoModifier, Ruler->height() + 30);
  EXPECT_FALSE(Editor->document()->isUndoAvailable());
}

TEST_F(NoteRulerTest, ADoubleClickOnAStopTurnsItToTheNextKind) {
  SelectBlocks(*Editor, 0, 0);
  ASSERT_TRUE(ChangeParagraphTab(*Editor, {}, TParaTab{100, TTabAlign::Left}));
  const QPoint at(static_cast<int>(Ruler->Geometry().TextLeft + 100), 12);
  for (TTabAlign next : {TTabAlign::Center, TTabAlign::Right, TTabAlign::Decimal, TTabAlign::Left}) {
    QTest::mouseDClick(Ruler, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 0), (std::vector<TParaTab>{{100, next}}));
    EXPECT_EQ(Ruler->Geometry().Tabs.at(0).Align, next);
  }
  Editor->undo();
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 0).at(0).Align, TTabAlign::Decimal);
}

TEST_F(NoteRulerTest, AStopKeepsItsLeaderWhenDraggedOrTurned) {
  Ruler->SetUnits(TMeasureUnit::Pixels);
  SelectBlocks(*Editor, 0, 0);
  ASSERT_TRUE(ChangeParagraphTab(*Editor, {}, TParaTab{100, TTabAlign::Right, TTabLeader::Dots}));
  const double left = Ruler->Geometry().TextLeft;
  Drag(left + 100, 12, left + 150);
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 0), (std::vector<TParaTab>{{150, TTabAlign::Right, TTabLeader::Dots}}));
  QTest::mouseDClick(Ruler, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 150), 12));
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 0), (std::vector<TParaTab>{{150, TTabAlign::Decimal, TTabLeader::Dots}}));
  // A new stop set by a click has none.
  QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 60), 12));
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 0).at(0), (TParaTab{60, TTabAlign::Left, TTabLeader::None}));
}

TEST_F(NoteRulerTest, AStopTellsItsPlaceInTheChosenUnit) {
  SelectBlocks(*Editor, 0, 0);
  ASSERT_TRUE(ChangeParagraphTab(*Editor, {}, TParaTab{96, TTabAlign::Right}));
  const QPoint at(static_cast<int>(Ruler->Geometry().TextLeft + 96), 12);
  const struct {
    TMeasureUnit Unit;
    const char* Hint;
  } cases[] = {{TMeasureUnit::Centimetres, "2.54 cm"}, {TMeasureUnit::Inches, "1.00 in"},
               {TMeasureUnit::Points, "72.0 pt"}, {TMeasureUnit::Pixels, "96 px"}};
  for (const auto& c : cases) {
    Ruler->SetUnits(c.Unit);
    // From elsewhere onto the stop: a move to where the mouse is sends nothing.
    QTest::mouseMove(Ruler, at + QPoint(30, 0));
    QTest::mouseMove(Ruler, at);
    EXPECT_EQ(Ruler->toolTip().toStdString(), c.Hint);
  }
  // Away from the stop there is no hint.
  QTest::mouseMove(Ruler, at + QPoint(30, 0));
  EXPECT_TRUE(Ruler->toolTip().isEmpty());
}

TEST_F(NoteRulerTest, AReadOnlyNoteGetsNoTabStops) {
  SelectBlocks(*Editor, 0, 0);
  ASSERT_TRUE(ChangeParagraphTab(*Editor, {}, TParaTab{100, TTabAlign::Left}));
  Editor->document()->clearUndoRedoStacks();
  Editor->EnableEditor(true, true);
  const double left = Ruler->Geometry().TextLeft;
  QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 50), 12));
  Drag(left + 100, 12, left + 200);
  QTest::mouseDClick(Ruler, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 100), 12));
  Drag(left + 100, 12, left + 100, Qt::NoModifier, Ruler->height() + 30);
  EXPECT_EQ(TabsOf(Editor->SaveDocument(false), 0), (std::vector<TParaTab>{{100, TTabAlign::Left}}));
  EXPECT_FALSE(Editor->document()->isUndoAvailable());
}

TEST_F(NoteRulerTest, InATableCellStopsCountFromTheCellsText) {
  Ruler->SetUnits(TMeasureUnit::Pixels);
  QTextCursor c = Editor->textCursor();
  c.movePosition(QTextCursor::End);
  QTextTableFormat f;
  f.setLeftMargin(50);
  f.setWidth(QTextLength(QTextLength::PercentageLength, 90));
  QTextTable* t = c.insertTable(1, 2, f);
  Editor->setTextCursor(t->cellAt(0, 1).firstCursorPosition());
  const double left = Ruler->Geometry().TextLeft;
  ASSERT_GT(Ruler->Geometry().TextRight, left + 50);
  QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 40), 12));
  EXPECT_EQ(Ruler->Geometry().Tabs, (std::vector<TParaTab>{{40, TTabAlign::Left}}));
  EXPECT_TRUE(ParaTabsOf(t->cellAt(0, 0).firstCursorPosition().blockFormat()).empty());
}

}  // namespace
}  // namespace qbx
