// Tests of the overwrite mode's key rules (offscreen), keys sent through the
// rule as the window's key hook sends them.
#include "app/editing/OverwriteTyping.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::Defaults;

// The fixture drives a real editor in overwrite mode: a test loads one paragraph, places the
// caret, sends keys through OverwriteKeyPress and compares the plain text left behind.
class OverwriteTypingTest : public ::testing::Test {
protected:
  OverwriteTypingTest() {
    // The application object has to exist before the editor is made, since Qt allows no widget
    // without one.
    test::App();
    FEditor = std::make_unique<TNoteEditor>();
    FEditor->resize(400, 300);
    FEditor->setOverwriteMode(true);
  }
  TNoteEditor& Editor() { return *FEditor; }
  // One paragraph of runs, each in its own style (alternately plain and bold).
  void Load(std::initializer_list<std::u16string> Runs, int Caret) {
    TNoteDocument doc = DefaultNoteDocument(Defaults());
    TTextStyle bold = doc.Styles.TextStyles[0];
    bold.FontStyle = fsBold;
    doc.Styles.TextStyles.push_back(bold);
    auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
    int32_t style = 0;
    for (const std::u16string& run : Runs) {
      TNoteItem item;
      item.StyleNo = style;
      item.Text = run;
      p.Items.push_back(item);
      // Neighbouring runs get style numbers 0 and 1 in turn, so their formats differ and the text
      // document keeps them as separate fragments, which is where the rule looks for the end of an
      // item.
      style = 1 - style;
    }
    Editor().LoadDocument(doc);
    Editor().SetCaretPosition(Caret);
  }
  // Sends a key as the key hook does: the rule first, then the editor.
  void Type(int Key, const QString& Text) {
    const bool selection = Editor().textCursor().hasSelection();
    bool selAtKeyDown = selection;
    QKeyEvent down(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    if (!OverwriteKeyPress(Editor(), down, selAtKeyDown)) Editor().TypeKey(down);
    // The rule must have used up the flag if a selection set it. A Tab returns before the flag is
    // cleared, so this helper fits Tab only when nothing is selected.
    EXPECT_FALSE(selAtKeyDown);
  }
  void Type(const QString& Chars) {
    // Qt's key codes for Latin letters are those of the capitals, so "a" is sent as Qt::Key_A with
    // the text "a".
    for (QChar c : Chars) Type(c.toUpper().unicode(), QString(c));
  }
  QString Text() const { return FEditor->toPlainText(); }
  std::unique_ptr<TNoteEditor> FEditor;
};

TEST_F(OverwriteTypingTest, OneCharacterPerKeyInTheMiddleAndInsertedAtTheEnd) {
  Load({u"abc"}, 1);
  // From caret 1, X takes the place of b and Y that of c, which leaves the caret at 3, the end of
  // the paragraph.
  Type("XY");
  EXPECT_EQ(Text(), "aXY");
  Type("Z");  // the end of the paragraph: inserted
  EXPECT_EQ(Text(), "aXYZ");
}

TEST_F(OverwriteTypingTest, ASelectionAtKeyDownIsReplacedWhole) {
  Load({u"abcd"}, 1);
  QTextCursor c = Editor().textCursor();
  c.setPosition(3, QTextCursor::KeepAnchor);
  Editor().setTextCursor(c);
  Type("X");
  EXPECT_EQ(Text(), "aXd");
  Type("Y");  // no selection any more: it replaces again
  EXPECT_EQ(Text(), "aXY");
}

TEST_F(OverwriteTypingTest, TabIsInsertedAndReplacesNothing) {
  Load({u"abc"}, 1);
  Type(Qt::Key_Tab, "\t");
  EXPECT_EQ(Text(), "a\tbc");
}

TEST_F(OverwriteTypingTest, TheNextItemOnTheSameLineIsTypedOver) {
  Load({u"ab", u"cd"}, 2);
  // Position 2 is the end of an item, but the paragraph is drawn in one line, so c is still
  // replaced.
  Type("X");
  EXPECT_EQ(Text(), "abXd");
}

TEST_F(OverwriteTypingTest, AtTheEndOfAnItemThatEndsADrawnLineTheCharacterIsInserted) {
  Load({u"aaaa ", u"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}, 5);
  Editor().setLineWrapMode(QTextEdit::FixedPixelWidth);
  Editor().setLineWrapColumnOrWidth(120);
  Editor().document()->setTextWidth(120);
  const QTextBlock block = Editor().document()->begin();
  ASSERT_GT(block.layout()->lineCount(), 1);
  // Index 4 is the space that ends the first run and index 5 the first b. Unless they lie in
  // different drawn lines, the test would only repeat the same-line case.
  ASSERT_NE(block.layout()->lineForTextPosition(4).lineNumber(), block.layout()->lineForTextPosition(5).lineNumber());
  Type("X");
  EXPECT_EQ(Text(), "aaaa Xbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
}

TEST_F(OverwriteTypingTest, ACharacterOutsideTheBasicPlaneIsReplacedWhole) {
  // The emoji takes two UTF-16 units, positions 1 and 2. The cursor's step to the next character
  // spans both, so no half of the pair stays behind.
  Load({u"a\U0001F600b"}, 1);
  Type("X");
  EXPECT_EQ(Text(), "aXb");
}

TEST_F(OverwriteTypingTest, InsertModeTypesAsUsual) {
  Editor().setOverwriteMode(false);
  Load({u"abc"}, 1);
  Type("X");
  EXPECT_EQ(Text(), "aXbc");
}

}  // namespace
}  // namespace qbx
