// Tests of the note base behind the main window (offscreen): a base made by
// New opens with its tree and the note that was current, an edited note and
// the current position are stored through the window's calls and found by
// the next opening, and a file that is no base opens nothing.
#include "app/notebase/NoteBaseSession.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"

namespace qbx {
namespace {

struct NoteBaseSessionTest : kdr::maintest::TEngineFixture {
  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    test::TComponents c("Maker", FileName);
    CreateBaseFile(c.Base(), FileName);
    test::AddNote(c.Data, 1, 1, 11, u"first note");
    test::AddNote(c.Data, 2, 2, 12, u"second note");
    test::AddNote(c.Data, 3, 1, 13, u"third note");
  }

  std::unique_ptr<TNoteBaseSession> Session() {
    TNoteBaseSessionHooks h;
    h.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    h.TreeWidth = [] { return 222; };
    h.SetTreeWidth = [this](int32_t W) { TreeWidth = W; };
    return std::make_unique<TNoteBaseSession>(Tree, Editor, h);
  }
  void Select(int32_t Position) { Tree.setCurrentItem(ItemAtListIndex(Tree, Position)); }
  void Type(const char* Text) {
    QTextCursor c = Editor.textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(Text);
    Editor.setTextCursor(c);
  }

  std::string FileName = Dir / "notes.vqx";
  int App = (test::App(), 0);  // before the widgets
  QTreeWidget Tree;
  TNoteEditor Editor;
  std::vector<int> Messages;
  int32_t TreeWidth = 0;
};

TEST_F(NoteBaseSessionTest, EditsAndTheCurrentNoteAreFoundByTheNextOpening) {
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    EXPECT_TRUE(s->IsOpen());
    EXPECT_EQ(s->FileName(), FileName);
    ASSERT_NE(ItemAtListIndex(Tree, 3), nullptr);
    EXPECT_EQ(ItemAtListIndex(Tree, 4), nullptr);
    EXPECT_EQ(ItemAtListIndex(Tree, 0)->text(0), "notes");
    EXPECT_EQ(ItemAtListIndex(Tree, 2)->parent(), ItemAtListIndex(Tree, 1));
    Select(1);
    EXPECT_EQ(Editor.toPlainText(), "first note");
    Type(", edited");
    Select(3);
    EXPECT_EQ(Editor.toPlainText(), "third note");
    Type(" too");
    EXPECT_FALSE(s->HasUnsavedNote());
    // The exit steps.
    s->SaveCurrentNote();
    s->SaveBaseState();
    s->CloseBase();
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(Tree.topLevelItemCount(), 0);
  }
  EXPECT_TRUE(Messages.empty());

  auto s = Session();
  ASSERT_TRUE(s->OpenBase(FileName, false, false));
  EXPECT_EQ(s->Switch().CurrentPosition(), 3);
  EXPECT_EQ(Editor.toPlainText(), "third note too");
  EXPECT_EQ(TreeWidth, 222);
  Select(1);
  EXPECT_EQ(Editor.toPlainText(), "first note, edited");
  Select(2);
  EXPECT_EQ(Editor.toPlainText(), "second note");
}

TEST_F(NoteBaseSessionTest, ReadOnlyOpeningWritesNothing) {
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(FileName);
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, true, false));
    EXPECT_TRUE(s->IsReadOnly());
    Select(1);
    Type(" changed");
    Select(2);
    s->SaveCurrentNote();
    s->SaveBaseState();
    s->CloseBase();
  }
  EXPECT_EQ(kdr::testutil::ReadFileBytes(FileName), before);
}

TEST_F(NoteBaseSessionTest, AFileThatIsNoBaseOpensNothing) {
  const std::string other = Dir / "other.vqx";
  const std::vector<uint8_t> junk(8192, 0x5a);
  kdr::testutil::WriteFileBytes(other, junk);
  auto s = Session();
  EXPECT_FALSE(s->OpenBase(other, false, false));
  EXPECT_FALSE(s->IsOpen());
  EXPECT_EQ(Messages, std::vector<int>{6});
  EXPECT_EQ(kdr::testutil::ReadFileBytes(other), junk);
  // The base opens afterwards with the same components.
  EXPECT_TRUE(s->OpenBase(FileName, false, false));
}

}  // namespace
}  // namespace qbx
