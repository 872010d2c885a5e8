// Tests of the tree's editing on a note base through the session
// (offscreen): new notes and children, Delete with the branch and its
// attachments, Up and Down, dropping a branch before, after or (with
// Shift) under a note, renaming in place, and after each the tree and
// "data" in step: "Idx" 1 to n in pre-order, every item's position number
// its record's "Idx" and every "Level" its item's level. A table that
// fails in the middle of a move leaves both as they were, and the current
// note's text still lands in its own record after it moved.
#include "app/notebase/NoteTreeEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseSession.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

struct NoteTreeEditorTest : kdr::maintest::TEngineFixture {
  // A base whose notes have Levels; note k has "Tag" 10 k and the text "n<k>".
  void MakeBase(const std::vector<int32_t>& Levels) {
    test::TComponents c("Maker", FileName);
    CreateBaseFile(c.Base(), FileName);
    for (size_t i = 0; i < Levels.size(); ++i) {
      const auto k = static_cast<int32_t>(i + 1);
      test::AddNote(c.Data, k, Levels[i], 10 * k, u"n" + QString::number(k).toStdU16String());
    }
  }
  TNoteBaseSession& Open(const std::vector<int32_t>& Levels) {
    MakeBase(Levels);
    TNoteBaseSessionHooks h;
    h.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    TTreeEditHooks& t = h.TreeEdit;
    t.ConfirmDelete = [this](const QString& Question) {
      Asked.push_back(Question.toStdString());
      return Yes;
    };
    t.RenameNew = [this] { return RenameNew; };
    t.NowText = [] { return std::string("12/19/2026 8:00:00 PM"); };
    t.NewNodeText = [] { return std::string("New Node"); };
    t.DeleteQuestion = [] { return std::string("Delete?"); };
    t.TreeFont = [] { return TTreeFont{"Verdana", 10, 0x112233, 2}; };
    t.ShiftState = [this] { return Shift; };
    t.SetIgnoreActivation = [this](bool On) {
      Ignoring.push_back(On);
      IgnoreActivation = On;
    };
    t.ShowTreePanel = [this] { ++PanelShown; };
    S = std::make_unique<TNoteBaseSession>(Tree, Editor, h);
    EXPECT_TRUE(S->OpenBase(FileName, false, false));
    return *S;
  }
  QTreeWidgetItem* Item(int32_t I) { return ItemAtListIndex(Tree, I); }
  void Select(int32_t I) { Tree.setCurrentItem(Item(I)); }
  void Type(const char* Text) {
    QTextCursor c = Editor.textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(Text);
    Editor.setTextCursor(c);
  }
  TNoteTreeEditor& Edit() { return S->TreeEditor(); }
  kdr::TKDRTable& Data() { return *S->Components().Data; }

  // The stable numbers of the notes in index order, each checked against
  // the tree: the same note at the same place and level.
  std::vector<int32_t> InStep() {
    std::vector<int32_t> tags;
    kdr::TKDRTable& d = Data();
    const int32_t at = d.GetRecNo();
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(&Tree); *it; ++it)
      if ((*it)->parent()) items.push_back(*it);
    int32_t k = 0;
    for (d.First(); !d.GetEOF(); d.Next()) {
      ++k;
      const int32_t idx = d.FieldByName("Idx")->GetAsInteger();
      const int32_t tag = d.FieldByName("Tag")->GetAsInteger();
      const int32_t level = d.FieldByName("Level")->GetAsInteger();
      EXPECT_EQ(idx, k);
      if (static_cast<size_t>(k) <= items.size()) {
        const QTreeWidgetItem& item = *items[static_cast<size_t>(k - 1)];
        EXPECT_EQ(PositionOf(item), k) << "item " << k;
        EXPECT_EQ(TagOf(item), tag) << "item " << k;
        EXPECT_EQ(ItemLevel(item), level) << "item " << k;
      }
      tags.push_back(tag);
    }
    EXPECT_EQ(items.size(), tags.size());
    if (at > 0) d.SetRecNo(at);
    return tags;
  }
  std::string Field(int32_t Position, const char* Name) {
    kdr::TKDRTable& d = Data();
    d.SetRecNo(Position);
    return plat::WideToUtf8(d.FieldByName(Name)->GetAsWideString());
  }
  int32_t IntField(int32_t Position, const char* Name) {
    kdr::TKDRTable& d = Data();
    d.SetRecNo(Position);
    return d.FieldByName(Name)->GetAsInteger();
  }
  void FailPosts() {
    Data().BeforePost = [](plat::TDataSet*) { throw std::runtime_error("disk full"); };
  }

  std::string FileName = Dir / "notes.vqx";
  int App = (test::App(), 0);  // before the widgets
  QTreeWidget Tree;
  int DragDrop = (Tree.setDragEnabled(true), 0);
  TNoteEditor Editor;
  std::unique_ptr<TNoteBaseSession> S;
  std::vector<int> Messages;
  std::vector<std::string> Asked;
  std::vector<bool> Ignoring;
  bool IgnoreActivation = false;
  bool Yes = true, RenameNew = false;
  uint32_t Shift = 0;
  int PanelShown = 0;
};

TEST_F(NoteTreeEditorTest, AChildOfTheTopItemOfAnEmptyBaseIsTheFirstNote) {
  Open({});
  Select(0);
  QTreeWidgetItem* item = Edit().AddNode(true);
  EXPECT_EQ(item, nullptr);  // no sibling of the base itself
  item = Edit().AddNode(false);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(InStep(), std::vector<int32_t>{1});
  EXPECT_EQ(IntField(1, "Level"), 1);
  EXPECT_EQ(Field(1, "Name"), "New Node [12/19/2026 8:00:00 PM]");
  EXPECT_EQ(item->text(0), "New Node [12/19/2026 8:00:00 PM]");
  EXPECT_EQ(item->data(0, kImageRole).toInt(), 1);
  EXPECT_EQ(PanelShown, 1);
  // The record takes the tree font.
  Data().SetRecNo(1);
  EXPECT_EQ(Data().FieldByName("FName")->GetAsString(), "Verdana");
  EXPECT_EQ(IntField(1, "FSize"), 10);
  EXPECT_EQ(IntField(1, "FColor"), 0x112233);
  EXPECT_EQ(IntField(1, "FStyle"), 2);
  EXPECT_EQ(IntField(1, "Pic"), 1);
}

TEST_F(NoteTreeEditorTest, ASiblingGoesAfterTheWholeBranchWithTheNextStableNumber) {
  Open({1, 2, 2, 1});
  Select(1);
  Type(" edited");
  ApplyItemStyle(*Item(1), [&] {
    TNoteItemStyle s = ItemStyleOf(*Item(1));
    s.FontStyle = 1;
    s.TextColor = 0x0000FF;
    return s;
  }());
  QTreeWidgetItem* item = Edit().AddNode(true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 30, 41, 40}));
  EXPECT_EQ(PositionOf(*item), 4);
  EXPECT_EQ(item->parent(), Item(0));
  // The item shows its sibling's look; the record has the tree font.
  EXPECT_EQ(item->data(0, kFontStyleRole).toUInt(), 1u);
  EXPECT_EQ(item->data(0, kTextColorRole).toInt(), 0x0000FF);
  EXPECT_EQ(IntField(4, "FStyle"), 2);
  // The note left was stored, and stays current without RenameNew.
  EXPECT_EQ(test::TextOf(S->Components().Data ? [&] {
    TTableNoteRecords records(S->Components());
    return records.ReadNote(1).Data;
  }() : std::vector<uint8_t>{}), u"n1 edited");
  EXPECT_EQ(S->Switch().CurrentPosition(), 1);
  EXPECT_EQ(Tree.currentItem(), Item(1));
  // A child of a note with children goes last among them.
  item = Edit().AddNode(false);
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 30, 42, 41, 40}));
  EXPECT_EQ(item->parent(), Item(1));
}

TEST_F(NoteTreeEditorTest, ANewNoteWithRenameNewIsLoadedAndItsCaptionEditedInPlace) {
  RenameNew = true;
  Open({1});
  Tree.show();
  Select(1);
  QTreeWidgetItem* item = Edit().AddNode(true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Tree.currentItem(), item);
  EXPECT_EQ(S->Switch().CurrentPosition(), 2);
  EXPECT_TRUE(Editor.toPlainText().isEmpty());
  ASSERT_TRUE(Edit().Editing());
  auto* line = Tree.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  line->selectAll();
  QTest::keyClicks(line, "Plans");
  QTest::keyClick(line, Qt::Key_Return);
  QCoreApplication::processEvents();  // the delegate closes its editor from the event loop
  EXPECT_FALSE(Edit().Editing());
  EXPECT_EQ(item->text(0), "Plans");
  EXPECT_EQ(Field(2, "Name"), "Plans");
  EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);

  // Rename, cancelled with Escape: nothing is written.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the first edit's editor
  Edit().Rename();
  line = Tree.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  QTest::keyClicks(line, "x");
  QTest::keyClick(line, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Edit().Editing());
  EXPECT_EQ(Field(2, "Name"), "Plans");
  EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
}

TEST_F(NoteTreeEditorTest, AFailedWriteBackPutsTheStoredCaptionBack) {
  Open({1, 1});
  Select(2);
  Item(2)->setText(0, "renamed");
  FailPosts();
  EXPECT_FALSE(Edit().UpdateBase());
  EXPECT_EQ(Item(2)->text(0), "Note");
  EXPECT_EQ(Messages, std::vector<int>{13});
  EXPECT_TRUE(S->IsReadOnly());
}

TEST_F(NoteTreeEditorTest, DeleteTakesTheBranchAndItsAttachmentsAndClosesTheGap) {
  Open({1, 2, 2, 1});
  kdr::TKDRTable& attach = *S->Components().Attach;
  for (int32_t owner : {10, 30, 40}) {
    attach.Append();
    attach.FieldByName("Idx")->SetAsInteger(owner);
    attach.FieldByName("Owner")->SetAsInteger(owner);
    attach.Post();
  }
  for (int32_t p : {1, 3, 4}) {
    Data().SetRecNo(p);
    Data().Edit();
    Data().FieldByName("Att")->SetAsBoolean(true);
    Data().Post();
  }
  Select(1);
  Yes = false;
  Edit().DeleteClick();
  EXPECT_EQ(Asked, std::vector<std::string>{"Delete?"});
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 30, 40}));

  Yes = true;
  Edit().DeleteClick();
  EXPECT_EQ(InStep(), std::vector<int32_t>{40});
  std::vector<int32_t> owners;
  for (attach.First(); !attach.GetEOF(); attach.Next()) owners.push_back(attach.FieldByName("Owner")->GetAsInteger());
  EXPECT_EQ(owners, std::vector<int32_t>{40});
  // The note the tree focuses now is loaded.
  ASSERT_NE(Tree.currentItem(), nullptr);
  EXPECT_EQ(S->Switch().CurrentPosition(), PositionOf(*Tree.currentItem()));
  if (PositionOf(*Tree.currentItem()) == 1)
    EXPECT_EQ(Editor.toPlainText(), "n4");
  else
    EXPECT_TRUE(S->Switch().NoNoteLoaded());
  // The top item deletes nothing and asks nothing.
  Select(0);
  Edit().DeleteClick();
  EXPECT_EQ(Asked.size(), 2u);
}

TEST_F(NoteTreeEditorTest, UpAndDownMoveTheBranchOnePlaceInPreOrder) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Levels;
    int32_t Focus;
    bool Up;
    std::vector<int32_t> Tags;    // after the move
    std::vector<int32_t> Levels2;  // after the move
  };
  const TCase kCases[] = {
      // The first child of a note becomes the sibling before its parent.
      {"up, first child", {1, 2, 2}, 2, true, {20, 10, 30}, {1, 1, 2}},
      // Up below a branch goes into it, after its deepest last note.
      {"up, into a branch", {1, 2, 1}, 3, true, {10, 30, 20}, {1, 2, 2}},
      // The subtree followed only by the last note becomes the last child
      // of that note's parent, after it.
      {"down, past the last", {1, 2, 3, 2}, 2, false, {10, 40, 20, 30}, {1, 2, 2, 3}},
      // Down past a note with children: the first child of that note.
      {"down, into a branch", {1, 1, 2}, 1, false, {20, 10, 30}, {1, 2, 2}},
      // Down on the last note, up on the first: nothing.
      {"down, last", {1, 1}, 2, false, {10, 20}, {1, 1}},
      {"up, first", {1, 1}, 1, true, {10, 20}, {1, 1}},
  };
  for (const TCase& c : kCases) {
    S.reset();
    std::filesystem::remove(FileName);
    Open(c.Levels);
    Select(c.Focus);
    const int32_t tag = TagOf(*Tree.currentItem());
    c.Up ? Edit().MoveUp() : Edit().MoveDown();
    EXPECT_EQ(InStep(), c.Tags) << c.Name;
    std::vector<int32_t> levels;
    for (size_t k = 1; k <= c.Tags.size(); ++k) levels.push_back(IntField(static_cast<int32_t>(k), "Level"));
    EXPECT_EQ(levels, c.Levels2) << c.Name;
    EXPECT_EQ(TagOf(*Tree.currentItem()), tag) << c.Name;
    EXPECT_EQ(S->Switch().CurrentPosition(), PositionOf(*Tree.currentItem())) << c.Name;
    EXPECT_FALSE(IgnoreActivation) << c.Name;
  }
}

TEST_F(NoteTreeEditorTest, TheCurrentNotesTextLandsInItsOwnRecordAfterItMoved) {
  Open({1, 1, 1});
  Select(3);
  Type(" typed");
  Edit().MoveUp();
  Edit().MoveUp();
  EXPECT_EQ(InStep(), (std::vector<int32_t>{30, 10, 20}));
  EXPECT_EQ(Ignoring, (std::vector<bool>{true, false, true, false}));
  Select(2);
  EXPECT_TRUE(Messages.empty());
  EXPECT_FALSE(S->IsReadOnly());
  Select(1);
  EXPECT_EQ(Editor.toPlainText(), "n3 typed");
}

TEST_F(NoteTreeEditorTest, ADroppedBranchTakesItsPlaceBeforeAfterOrUnderTheTarget) {
  // 1 2(3 4) 5 6 7 8
  Open({1, 1, 2, 2, 1, 1, 1, 1});
  Select(2);
  Edit().StartDrag();
  ASSERT_EQ(Edit().Dragged(), Item(2));
  // Into its own branch: message 16, nothing changes.
  EXPECT_FALSE(Edit().Drop(*Item(3)));
  EXPECT_EQ(Messages, std::vector<int>{16});
  EXPECT_FALSE(Edit().DragOver(Item(2)));
  // The top item takes a drop with Shift only.
  EXPECT_FALSE(Edit().DragOver(Item(0)));
  // After note 7 (the lower half of its row): the three notes take 5 to 7.
  EXPECT_EQ(Edit().DragTargetChange(15, 20), TDropPlace::After);
  EXPECT_TRUE(Edit().Drop(*Item(7)));
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 50, 60, 70, 20, 30, 40, 80}));
  EXPECT_EQ(Tree.currentItem(), Item(5));
  EXPECT_EQ(S->Switch().CurrentPosition(), 5);

  // Before note 1 (the upper half).
  Edit().StartDrag();
  EXPECT_EQ(Edit().DragTargetChange(4, 20), TDropPlace::Before);
  EXPECT_TRUE(Edit().Drop(*Item(1)));
  EXPECT_EQ(InStep(), (std::vector<int32_t>{20, 30, 40, 10, 50, 60, 70, 80}));

  // With Shift: the last child of the target, also of the top item.
  Shift = 1;
  Edit().StartDrag();
  EXPECT_TRUE(Edit().DragOver(Item(0)));
  EXPECT_TRUE(Edit().Drop(*Item(8)));
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 50, 60, 70, 80, 20, 30, 40}));
  EXPECT_EQ(IntField(6, "Level"), 2);
  EXPECT_EQ(IntField(7, "Level"), 3);
  EXPECT_TRUE(Edit().Drop(*Item(0)));
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 50, 60, 70, 80, 20, 30, 40}));
  EXPECT_EQ(IntField(6, "Level"), 1);
  EXPECT_EQ(Item(6)->parent(), Item(0));
  // A drop with Shift released and no indicator: the first child of the
  // target's parent.
  Shift = 1;
  Select(5);
  Edit().StartDrag();
  Shift = 0;
  EXPECT_TRUE(Edit().Drop(*Item(2)));
  EXPECT_EQ(InStep(), (std::vector<int32_t>{80, 10, 50, 60, 70, 20, 30, 40}));
}

TEST_F(NoteTreeEditorTest, AFailingTableInTheMiddleOfAMoveLeavesTreeAndRecordsAsTheyWere) {
  Open({1, 2, 1, 1});
  Select(3);
  const int32_t fails[] = {1, 3};
  for (int32_t n : fails) {
    auto posts = std::make_shared<int>(0);
    Data().BeforePost = [posts, n](plat::TDataSet*) {
      if (++*posts == n) throw std::runtime_error("disk full");
    };
    Edit().MoveUp();
    Data().BeforePost = nullptr;
    EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 30, 40})) << n;
    EXPECT_EQ(Item(2)->parent(), Item(1)) << n;
    EXPECT_EQ(TagOf(*Tree.currentItem()), 30) << n;
    EXPECT_FALSE(IgnoreActivation);
    // The loss check ran: the file is there, so the base is damaged and read-only.
    EXPECT_EQ(Messages.back(), 13);
    EXPECT_TRUE(S->IsReadOnly());
    S->SetReadOnly(false);
  }
  // A note that cannot be added or deleted leaves both as they were.
  Messages.clear();
  Select(1);
  // The new record fails after the others made room; the second record of
  // the branch fails after the first was deleted.
  Data().BeforeInsert = [](plat::TDataSet*) { throw std::runtime_error("disk full"); };
  EXPECT_EQ(Edit().AddNode(true), nullptr);
  Data().BeforeInsert = nullptr;
  S->SetReadOnly(false);
  auto deletes = std::make_shared<int>(0);
  Data().BeforeDelete = [deletes](plat::TDataSet*) {
    if (++*deletes == 2) throw std::runtime_error("disk full");
  };
  Edit().DeleteClick();
  Data().BeforeDelete = nullptr;
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_EQ(Messages, (std::vector<int>{13, 13}));
  EXPECT_EQ(S->Switch().CurrentPosition(), 1);
  EXPECT_EQ(Editor.toPlainText(), "n1");
  S->SetReadOnly(false);
  // The next stable number was not used up.
  ASSERT_NE(Edit().AddNode(true), nullptr);
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 41, 30, 40}));

  // Read-only mode moves nothing.
  S->SetReadOnly(true);
  Edit().MoveUp();
  Edit().MoveDown();
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 41, 30, 40}));
  EXPECT_EQ(Edit().AddNode(false), nullptr);
  EXPECT_FALSE(Edit().CanDrag(Item(3)));
}

TEST_F(NoteTreeEditorTest, ABranchWhoseEndCannotBeReadStaysWhereItIs) {
  Open({1, 2, 1, 1});
  Select(1);
  Edit().StartDrag();
  Data().BeforeScroll = [](plat::TDataSet*) { throw std::runtime_error("read failed"); };
  EXPECT_FALSE(Edit().Drop(*Item(4)));
  Data().BeforeScroll = nullptr;
  // Neither the tree nor "data" moved; the loss check ran.
  EXPECT_EQ(InStep(), (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_EQ(Item(2)->parent(), Item(1));
  EXPECT_EQ(Messages, std::vector<int>{13});
}

}  // namespace
}  // namespace qbx
