// Tests of horizontal lines, page breaks and the overwrite mode through the
// main window and a real note base (offscreen): the Insert menu's items and
// their keys, the line kept across a note switch, Remove Page Break
// following the caret and read-only mode, and keys typed in overwrite mode.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/notebase/NoteBaseLife.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

using test::Para;

TNoteDocument Paragraphs(std::initializer_list<std::u16string> Texts) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  doc.Blocks.clear();
  for (const std::u16string& text : Texts) {
    TNoteParagraph p;
    TNoteItem item;
    item.Text = text;
    p.Items.push_back(item);
    doc.Blocks.push_back(TNoteBlock{p});
  }
  return doc;
}

class BreaksTest : public test::TBaseWindowFixture {
protected:
  // Two notes at level 1, the first of two paragraphs "abcd" and "efgh".
  TVornQuillbox& Open() {
    File = Dir / "breaks.vqx";
    {
      test::TComponents c("Base maker", File);
      CreateBaseFile(c.Base(), File);
      for (int32_t i = 1; i <= 2; ++i) test::AddNote(c.Data, i, 1, 10 + i, u"note");
      TTableNoteRecords records(c.Base());
      records.WriteData(1, 11, WriteNoteStream(Paragraphs({u"abcd", u"efgh"})));
    }
    TVornQuillbox& w = Make();
    w.show();
    EXPECT_TRUE(w.OpenBase(File));
    Select(1);
    w.activateWindow();
    // Menu shortcuts act in the active window only.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    Editor().setFocus();
    return w;
  }
  TNoteEditor& Editor() { return *Window->Editor(); }
  void Caret(int Position) {
    QTextCursor c = Editor().textCursor();
    c.setPosition(Position);
    Editor().setTextCursor(c);
  }
  std::string File;
};

TEST_F(BreaksTest, CtrlMinusPutsALineAtTheCaretThatTheNoteKeeps) {
  TVornQuillbox& w = Open();
  EXPECT_TRUE(Enabled("InsHorizontalLineItem"));
  EXPECT_TRUE(Enabled("InsHorizontalLineItem1"));
  EXPECT_EQ(w.Action("InsHorizontalLineItem")->shortcut(), QKeySequence("Ctrl+-"));
  Caret(2);
  QTest::keyClick(&Editor(), Qt::Key_Minus, Qt::ControlModifier);
  TNoteDocument doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 4u);
  EXPECT_EQ(Para(doc, 1).Items.at(0).Kind, TNoteItemKind::Line);
  // The toolbar's button does the same.
  Caret(Editor().document()->findBlockByNumber(3).position());
  w.Action("InsHorizontalLineItem1")->trigger();
  doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 5u);
  EXPECT_EQ(Para(doc, 3).Items.at(0).Kind, TNoteItemKind::Line);
  // Stored with the note and shown again after a switch.
  Select(2);
  Select(1);
  TNoteDocument back = Editor().SaveDocument(false);
  ASSERT_EQ(back.Blocks.size(), 5u);
  EXPECT_EQ(Para(back, 1).Items.at(0).Kind, TNoteItemKind::Line);
  EXPECT_EQ(Para(back, 3).Items.at(0).Kind, TNoteItemKind::Line);
}

TEST_F(BreaksTest, CtrlEnterPutsAPageBreakThatRemovePageBreakFollows) {
  TVornQuillbox& w = Open();
  Caret(0);
  EXPECT_TRUE(Enabled("InsPageBreakItem"));
  EXPECT_FALSE(Enabled("RemovePageBreakItem"));
  Caret(6);  // "efgh" after its "e"
  QTest::keyClick(&Editor(), Qt::Key_Return, Qt::ControlModifier);
  TNoteDocument doc = Editor().SaveDocument(false);
  ASSERT_EQ(doc.Blocks.size(), 3u);
  EXPECT_TRUE(Para(doc, 2).PageBreakBefore);
  EXPECT_EQ(Para(doc, 2).Items.at(0).Text, u"fgh");
  EXPECT_TRUE(Enabled("RemovePageBreakItem"));
  Caret(1);
  EXPECT_FALSE(Enabled("RemovePageBreakItem"));
  Caret(Editor().document()->findBlockByNumber(2).position() + 1);
  EXPECT_TRUE(Enabled("RemovePageBreakItem"));
  // Read-only mode leaves the break where it is.
  w.SpTBXItem20Click();
  ASSERT_TRUE(w.ReadOnlyMode);
  Caret(Editor().document()->findBlockByNumber(2).position());
  EXPECT_FALSE(Enabled("RemovePageBreakItem"));
  EXPECT_FALSE(Enabled("InsPageBreakItem"));
  w.SpTBXItem20Click();
  ASSERT_FALSE(w.ReadOnlyMode);
  Caret(Editor().document()->findBlockByNumber(2).position());
  ASSERT_TRUE(Enabled("RemovePageBreakItem"));
  w.Action("RemovePageBreakItem")->trigger();
  EXPECT_FALSE(Para(Editor().SaveDocument(false), 2).PageBreakBefore);
  EXPECT_FALSE(Enabled("RemovePageBreakItem"));
}

TEST_F(BreaksTest, KeysTypedInOverwriteModeReplaceOneCharacterEach) {
  TVornQuillbox& w = Open();
  Caret(1);
  QTest::keyClick(&Editor(), Qt::Key_Insert);
  ASSERT_EQ(w.findChild<QLabel*>("InsertStatusBarItem")->text(), "Overwrite");
  QTest::keyClicks(&Editor(), "XY");
  EXPECT_EQ(Editor().document()->begin().text(), "aXYd");
  QTest::keyClick(&Editor(), Qt::Key_Space);
  EXPECT_EQ(Editor().document()->begin().text(), "aXY ");
  QTest::keyClicks(&Editor(), "Z");  // the end of the paragraph
  EXPECT_EQ(Editor().document()->begin().text(), "aXY Z");
  Caret(1);
  QTest::keyClick(&Editor(), Qt::Key_Tab);
  EXPECT_EQ(Editor().document()->begin().text(), "a\tXY Z");
  // A selection is replaced whole by the key.
  QTextCursor c = Editor().textCursor();
  c.setPosition(2);
  c.setPosition(5, QTextCursor::KeepAnchor);
  Editor().setTextCursor(c);
  QTest::keyClicks(&Editor(), "Q");
  EXPECT_EQ(Editor().document()->begin().text(), "a\tQZ");
  QTest::keyClick(&Editor(), Qt::Key_Insert);
  EXPECT_EQ(w.findChild<QLabel*>("InsertStatusBarItem")->text(), "Insert");
  QTest::keyClicks(&Editor(), "R");
  EXPECT_EQ(Editor().document()->begin().text(), "a\tQRZ");
}

}  // namespace
}  // namespace qbx
