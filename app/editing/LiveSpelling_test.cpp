// Tests of live spelling (offscreen): the underlines drawn and cleared at
// once without touching the document, the misspelling at the caret, and the
// auto-correction of the word before the caret.
#include "app/editing/LiveSpelling.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "app/editing/NoteEditor.h"
#include "app/editing/SpellTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::TAppFirst;

class LiveSpellingTest : public ::testing::Test {
protected:
  void Show(const QString& Text, int Caret) {
    Editor.setPlainText(Text);
    SetCaret(Caret);
    Editor.SetModified(false);
  }
  void SetCaret(int Caret) {
    QTextCursor c = Editor.textCursor();
    c.setPosition(Caret);
    Editor.setTextCursor(c);
  }
  // The underlined words of the whole document, in order.
  QStringList Underlined() const {
    QStringList words;
    for (QTextBlock b = Editor.document()->begin(); b.isValid(); b = b.next())
      for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
          words << b.text().mid(r.start, r.length);
    return words;
  }

  TAppFirst FApp;
  TNoteEditor Editor;
  test::TTestSpeller Speller;
  TLiveSpelling* Live = new TLiveSpelling(Editor, Speller.Checker);  // owned by the document
};

TEST_F(LiveSpellingTest, StartUnderlinesAndClearRemovesEveryUnderlineAtOnce) {
  Show("the cat wrod\nteh mat", 0);
  EXPECT_TRUE(Underlined().isEmpty());
  Live->Start();
  EXPECT_EQ(Underlined(), (QStringList{"wrod", "teh"}));
  // Typing is checked as it comes.
  QTextCursor c(Editor.document());
  c.movePosition(QTextCursor::End);
  c.insertText(" zorp");
  EXPECT_EQ(Underlined(), (QStringList{"wrod", "teh", "zorp"}));
  Editor.SetModified(false);
  Live->Clear();
  EXPECT_TRUE(Underlined().isEmpty());
  Live->Start();
  EXPECT_EQ(Underlined().size(), 3);
  EXPECT_FALSE(Editor.Modified());
  EXPECT_EQ(Editor.toPlainText(), "the cat wrod\nteh mat zorp");
}

TEST_F(LiveSpellingTest, WordMadeValidLosesItsUnderlineOnRestart) {
  Show("zorp cat", 0);
  Live->Start();
  EXPECT_EQ(Underlined(), QStringList{"zorp"});
  Speller.Checker.IgnoreForRun("zorp");
  Live->Start();
  EXPECT_TRUE(Underlined().isEmpty());
}

TEST_F(LiveSpellingTest, MisspellingAtCaret) {
  Show("the wrod cat", 6);
  EXPECT_FALSE(Live->MisspellingAtCaret());  // not running
  Live->Start();
  for (int caret : {4, 6, 8}) {
    SetCaret(caret);
    auto m = Live->MisspellingAtCaret();
    ASSERT_TRUE(m) << caret;
    EXPECT_EQ(m->selectedText(), "wrod");
  }
  for (int caret : {2, 10}) {
    SetCaret(caret);
    EXPECT_FALSE(Live->MisspellingAtCaret()) << caret;
  }
}

TEST_F(LiveSpellingTest, AutoCorrectReplacesTheWordBeforeTheCaret) {
  Speller.Checker.ActiveCustomDictionary()->AddAutoCorrect("teh", "the");
  Show("say teh", 7);
  EXPECT_TRUE(AutoCorrectWord(Editor, Speller.Checker));
  EXPECT_EQ(Editor.toPlainText(), "say the");
  EXPECT_EQ(Editor.textCursor().position(), 7);
  // Only the part before the caret is the word; nothing at the line's start.
  Show("tehx", 3);
  EXPECT_TRUE(AutoCorrectWord(Editor, Speller.Checker));
  EXPECT_EQ(Editor.toPlainText(), "thex");
  Show("teh", 0);
  EXPECT_FALSE(AutoCorrectWord(Editor, Speller.Checker));
  Show("cat ", 4);
  EXPECT_FALSE(AutoCorrectWord(Editor, Speller.Checker));
  // Two capitals at the start with the option.
  Speller.Checker.SetOptions(plat::soCorrectDual);
  Show("THe", 3);
  EXPECT_TRUE(AutoCorrectWord(Editor, Speller.Checker));
  EXPECT_EQ(Editor.toPlainText(), "The");
}

TEST_F(LiveSpellingTest, NothingIsCorrectedInSymbolFontText) {
  Speller.Checker.ActiveCustomDictionary()->AddAutoCorrect("teh", "the");
  Editor.clear();
  QTextCursor c = Editor.textCursor();
  QTextCharFormat symbol;
  symbol.setFontFamilies({"Symbol"});
  c.insertText("teh", symbol);
  Editor.setTextCursor(c);
  EXPECT_FALSE(AutoCorrectWord(Editor, Speller.Checker));
  EXPECT_EQ(Editor.toPlainText(), "teh");
}

}  // namespace
}  // namespace qbx
