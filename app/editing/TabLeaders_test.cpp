// Tests of the tab spans and their leaders: each tab is found with the stop
// it went to, the leaders survive the editor, and the editor draws each
// kind of leader in the tab's space and nothing where a stop has none.
#include "app/editing/TabLeaders.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteTextDocument.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::Defaults;
using test::TAppFirst;

TNoteDocument Tabbed(std::vector<TParaTab> Tabs, const std::u16string& Text) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  doc.Styles.ParaStyles[0].Tabs = std::move(Tabs);
  TNoteItem run;
  run.Text = Text;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {run};
  return doc;
}

// The dark pixels of Image inside Box.
int InkIn(const QImage& Image, const QRect& Box) {
  int ink = 0;
  for (int y = std::max(Box.top(), 0); y <= std::min(Box.bottom(), Image.height() - 1); ++y)
    for (int x = std::max(Box.left(), 0); x <= std::min(Box.right(), Image.width() - 1); ++x)
      if (qGray(Image.pixel(x, y)) < 160) ++ink;
  return ink;
}

class TabLeadersTest : public ::testing::Test {
protected:
  TAppFirst FApp;
};

TEST_F(TabLeadersTest, EachTabIsFoundWithTheStopItWentTo) {
  const TNoteDocument note = Tabbed({{100, TTabAlign::Left, TTabLeader::Dots}, {200, TTabAlign::Right, TTabLeader::Hyphens}},
                                    u"a\tb\tright\tpast");
  QTextDocument doc;
  BuildTextDocument(note, doc, QGuiApplication::palette());
  doc.setDocumentMargin(0);
  doc.setTextWidth(2000);
  (void)doc.documentLayout()->documentSize();
  const std::vector<TTabSpan> spans = TabSpans(doc.firstBlock());
  ASSERT_EQ(spans.size(), 3u);
  const QTextLine line = doc.firstBlock().layout()->lineAt(0);
  EXPECT_EQ(spans[0].Position, 1);
  EXPECT_NEAR(spans[0].Left, line.cursorToX(1), 0.01);
  EXPECT_NEAR(spans[0].Right, 100, 1);
  EXPECT_EQ(spans[0].Leader, TTabLeader::Dots);
  // The right stop's text ends at it; the tab's space ends where that text begins.
  EXPECT_EQ(spans[1].Leader, TTabLeader::Hyphens);
  EXPECT_NEAR(spans[1].Right, line.cursorToX(4), 0.01);
  EXPECT_NEAR(line.cursorToX(9), 200, 1);
  // Past the paragraph's stops a tab goes to a default stop, without a leader.
  EXPECT_EQ(spans[2].Leader, TTabLeader::None);
  EXPECT_GT(spans[2].Right, 200);
}

TEST_F(TabLeadersTest, LeadersComeBackOutOfTheEditor) {
  const TNoteDocument note = Tabbed({{40, TTabAlign::Left, TTabLeader::Equals},
                                     {90, TTabAlign::Decimal},
                                     {150, TTabAlign::Center, TTabLeader::ThickLine}},
                                    u"a\tb\tc");
  TNoteEditor editor;
  editor.LoadDocument(note);
  EXPECT_EQ(editor.SaveDocument(false), note);
  // A stop's leader alone makes another look of the paragraph.
  TNoteDocument other = note;
  other.Styles.ParaStyles[0].Tabs[0].Leader = TTabLeader::Underline;
  editor.LoadDocument(other);
  EXPECT_EQ(editor.SaveDocument(false), other);
}

// Each kind of leader inks the space of the tab, and only there: the band
// from the text before the tab to its stop, on the line's height.
TEST_F(TabLeadersTest, TheEditorDrawsEachLeaderInTheTabsSpace) {
  TNoteEditor editor;
  editor.resize(600, 200);
  editor.show();
  for (uint8_t l = 0; l <= kLastTabLeader; ++l) {
    const auto leader = static_cast<TTabLeader>(l);
    editor.LoadDocument(Tabbed({{300, TTabAlign::Left, leader}}, u"ab\tcd"));
    const QImage shot = editor.viewport()->grab().toImage();
    const QTextBlock b = editor.document()->firstBlock();
    const QRectF box = editor.document()->documentLayout()->blockBoundingRect(b);
    const std::vector<TTabSpan> spans = TabSpans(b);
    ASSERT_EQ(spans.size(), 1u);
    const QTextLine line = b.layout()->lineAt(0);
    const QRect band(static_cast<int>(box.left() + spans[0].Left) + 2, static_cast<int>(box.top() + line.y()),
                     static_cast<int>(spans[0].Right - spans[0].Left) - 4, static_cast<int>(line.height()));
    if (leader == TTabLeader::None)
      EXPECT_EQ(InkIn(shot, band), 0);
    else
      EXPECT_GT(InkIn(shot, band), 8) << int(l);
    // The text on either side is drawn as before.
    EXPECT_GT(InkIn(shot, QRect(static_cast<int>(box.left() + spans[0].Right), band.top(), 20, band.height())), 0);
  }
}

}  // namespace
}  // namespace qbx
