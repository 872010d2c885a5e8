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
  // A left-button drag on the ruler from (X, Y) to (ToX, Y).
  void Drag(double X, int Y, double ToX, Qt::KeyboardModifiers Keys = Qt::NoModifier) {
    const QPoint from(static_cast<int>(std::lround(X)), Y), to(static_cast<int>(std::lround(ToX)), Y);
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

}  // namespace
}  // namespace qbx
