// Tests of a picture's properties in the note: the shown size against its
// own, a new size as one undo step that the note stores, the own size
// stored as none, proportions, and positions that hold no picture.
#include "app/editing/PictureProps.h"

#include <gtest/gtest.h>

#include <QTextCursor>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class PicturePropsTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::App();
    FEditor = std::make_unique<TNoteEditor>();
    FEditor->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
    FEditor->setPlainText("ab");
    FEditor->SetCaretPosition(1);
    TNotePicture picture;
    picture.Format = "PNG";
    picture.Bytes = test::PlainPng(40, 20, Qt::red);
    InsertPicture(*FEditor, picture, QTextCharFormat::AlignBaseline, QString());
  }
  const TNoteItem& PictureItem() {
    Saved = FEditor->SaveDocument(false);
    for (const TNoteItem& item : std::get<TNoteParagraph>(Saved.Blocks.at(0).Value).Items)
      if (item.Kind == TNoteItemKind::Picture) return item;
    ADD_FAILURE() << "no picture";
    return std::get<TNoteParagraph>(Saved.Blocks.at(0).Value).Items.at(0);
  }
  // Made once the application exists.
  std::unique_ptr<TNoteEditor> FEditor;
  TNoteDocument Saved;
};

TEST_F(PicturePropsTest, ReadsTheShownAndTheOwnSize) {
  const std::optional<TPictureProps> p = ReadPictureProps(*FEditor, 1);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->Width, 40);
  EXPECT_EQ(p->Height, 20);
  EXPECT_EQ(p->OwnWidth, 40);
  EXPECT_EQ(p->OwnHeight, 20);
  EXPECT_EQ(p->Align, TParaAlign::Left);
  for (int none : {-1, 0, 2, 3, 100}) EXPECT_FALSE(ReadPictureProps(*FEditor, none).has_value()) << none;
}

TEST_F(PicturePropsTest, ANewSizeIsStoredAndUndoneInOneStep) {
  ASSERT_TRUE(SetPictureSize(*FEditor, 1, 80, 30));
  EXPECT_EQ(PictureItem().Width, 80);
  EXPECT_EQ(PictureItem().Height, 30);
  const std::optional<TPictureProps> p = ReadPictureProps(*FEditor, 1);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->Width, 80);
  EXPECT_EQ(p->OwnWidth, 40);
  EXPECT_EQ(FEditor->toPlainText().size(), 3);
  FEditor->undo();
  EXPECT_EQ(PictureItem().Width, 0);
  EXPECT_EQ(FEditor->toPlainText().size(), 3) << "the picture itself stays";
  FEditor->redo();
  EXPECT_EQ(PictureItem().Width, 80);
  // Back at its own size it keeps no size of its own; sizes below 1 become 1.
  ASSERT_TRUE(SetPictureSize(*FEditor, 1, 40, 20));
  EXPECT_EQ(PictureItem().Width, 0);
  EXPECT_EQ(PictureItem().Height, 0);
  ASSERT_TRUE(SetPictureSize(*FEditor, 1, 0, -5));
  EXPECT_EQ(PictureItem().Width, 1);
  EXPECT_EQ(PictureItem().Height, 1);
  EXPECT_FALSE(SetPictureSize(*FEditor, 0, 10, 10)) << "a letter is no picture";
  EXPECT_EQ(FEditor->toPlainText().at(0), u'a');
}

TEST(PictureProps, ProportionsFollowTheOwnSizeElseTheShownOne) {
  TPictureProps p;
  p.Width = 50;
  p.Height = 50;
  p.OwnWidth = 40;
  p.OwnHeight = 20;
  EXPECT_EQ(ProportionalHeight(p, 100), 50);
  EXPECT_EQ(ProportionalWidth(p, 15), 30);
  EXPECT_EQ(ProportionalHeight(p, 1), 1) << "never below one pixel";
  p.OwnWidth = p.OwnHeight = 0;
  EXPECT_EQ(ProportionalHeight(p, 100), 100);
}

}  // namespace
}  // namespace qbx
