// Tests of the tree's load: tables of record levels and the tree they give,
// the largest stable number, the caption styles, and the tree in the widget.
#include "app/notebase/NoteTree.h"

#include <gtest/gtest.h>

#include <memory>

#include <QMimeData>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/ShellTestUtil.h"

// Feeds hand-built record lists through the load and checks the result twice: as the plain model
// and as items of a real widget. Rows makes records from a list of levels, ReaderOf hands them out
// one per call, and Load turns them into a model. The fixture goes further and runs LoadTree with
// a switch, an editor and records kept in memory, while its hooks note what the load asked for.
// Tests that use widgets need the application object first, so they call test::App(), or the
// fixture does it before its widgets exist.
extern "C" const char* __lsan_default_suppressions() { return QBX_LSAN_SYSTEM_LIBRARY_SUPPRESSIONS; }

namespace qbx {
namespace {

// The records of "data" with these levels, Idx 1 to n, Tag 10 * Idx.
std::vector<TNoteRow> Rows(const std::vector<int32_t>& Levels) {
  std::vector<TNoteRow> rows;
  for (size_t i = 0; i < Levels.size(); ++i) {
    TNoteRow r;
    r.Idx = static_cast<int32_t>(i) + 1;
    r.Level = Levels[i];
    r.Name = "note " + std::to_string(i + 1);
    // Tags differ from positions on purpose: the third record has Idx 3 but Tag 30, so code that
    // mixes up the two numbers fails a check.
    r.Tag = 10 * r.Idx;
    rows.push_back(r);
  }
  return rows;
}

// The reader keeps a reference to Rows, so the vector must outlive it; a temporary passed to Load
// lives just long enough. The read index sits behind a shared_ptr because copying a std::function
// copies the lambda, and all copies must go on from the same record.
TNoteRowReader ReaderOf(const std::vector<TNoteRow>& Rows) {
  auto next = std::make_shared<size_t>(0);
  return [&Rows, next](TNoteRow& Row) {
    if (*next >= Rows.size()) return false;
    Row = Rows[(*next)++];
    return true;
  };
}

TNoteTreeModel Load(const std::vector<TNoteRow>& Rows) {
  return LoadNoteTree(ReaderOf(Rows), TopItemStyle(TTreeFont{}, "base.vqx"));
}

TEST(NoteTree, LevelsGiveTheirTree) {
  struct TCase {
    std::vector<int32_t> Levels;
    std::vector<int32_t> Parents;  // of items 1 to n, as indexes in the list of all items
    std::vector<int32_t> Depths;
  };
  // An item's parent is the nearest open item one level up, otherwise the top item. In {1, 2, 1,
  // 3} the second level 1 closes note 2, so the level 3 record finds no open level 2 and lands
  // under item 0 with depth 1. Levels of 0 and below also count as depth 1.
  const TCase kCases[] = {
      {{1, 2, 2, 1, 2}, {0, 1, 1, 0, 4}, {1, 2, 2, 1, 2}},
      {{1, 3}, {0, 0}, {1, 1}},                // a gap: under the top item
      {{1, 2, 1, 3}, {0, 1, 0, 0}, {1, 2, 1, 1}},  // not under note 2, which it does not follow
      {{}, {}, {}},
      {{2}, {0}, {1}},
      {{1, 2, 3, 4, 2, 3, 1}, {0, 1, 2, 3, 1, 5, 0}, {1, 2, 3, 4, 2, 3, 1}},
      {{1, 0, -4, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}},
  };
  for (const TCase& c : kCases) {
    std::vector<TNoteRow> rows = Rows(c.Levels);
    TNoteTreeModel tree = Load(rows);
    // The extra item is the top one. This has to stop the test on a mismatch, since the loop below
    // indexes Parents and Depths by item number.
    ASSERT_EQ(tree.Items.size(), c.Levels.size() + 1);
    EXPECT_EQ(tree.Items[0].Position, 0);
    EXPECT_EQ(tree.Items[0].Level, 0);
    EXPECT_EQ(tree.Items[0].Parent, -1);
    for (size_t i = 1; i < tree.Items.size(); ++i) {
      const TNoteTreeItem& item = tree.Items[i];
      EXPECT_EQ(item.Position, static_cast<int32_t>(i)) << i;
      EXPECT_EQ(item.Parent, c.Parents[i - 1]) << "item " << i;
      EXPECT_EQ(item.Level, c.Depths[i - 1]) << "item " << i;
      // Pre-order: the parent comes before and is one level up.
      EXPECT_LT(item.Parent, static_cast<int32_t>(i));
      // Level is the depth in the finished tree, not the number in the record: for {1, 3} the
      // second item has Level 1. Otherwise this relation would break at each gap.
      EXPECT_EQ(tree.Items[static_cast<size_t>(item.Parent)].Level, item.Level - 1);
    }
    EXPECT_EQ(tree.LargestTag, 10 * static_cast<int32_t>(c.Levels.size()));
  }
}

TEST(NoteTree, ChildrenInOrder) {
  TNoteTreeModel tree = Load(Rows({1, 2, 2, 1, 2}));
  // Direct children only, as indexes in Items: notes 2 and 3 are missing here because they belong
  // to note 1.
  EXPECT_EQ(tree.Children(0), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(tree.Children(1), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(tree.Children(4), (std::vector<int32_t>{5}));
  EXPECT_TRUE(tree.Children(5).empty());
}

TEST(NoteTree, LargestTagIsTheLargestNotTheLast) {
  std::vector<TNoteRow> rows = Rows({1, 1, 1});
  rows[0].Tag = 7;
  rows[1].Tag = 40;
  rows[2].Tag = 3;
  EXPECT_EQ(Load(rows).LargestTag, 40);
  for (TNoteRow& r : rows) r.Tag = 0;  // a base without "Tag"
  EXPECT_EQ(Load(rows).LargestTag, 0);
}

TEST(NoteTree, CaptionStylesComeFromTheRecordAndTheSettings) {
  TNoteRow r;
  r.Name = "Übersicht";
  r.Pic = 4;
  r.Exp = true;
  r.FName = "Courier New";
  r.FSize = 11;
  r.FStyle = 0xF1;  // only the low four bits count
  r.FColor = 0x0000FF;
  r.BColor = 0x00FF00;
  TNoteItemStyle s = NoteItemStyle(r);
  EXPECT_EQ(s.Caption, "Übersicht");
  EXPECT_EQ(s.Image, 4);
  EXPECT_TRUE(s.Expanded);
  EXPECT_EQ(s.FontName, "Courier New");
  EXPECT_EQ(s.FontSize, 11);
  EXPECT_EQ(s.FontStyle, 1u);
  EXPECT_EQ(s.TextColor, 0x0000FF);
  // The one BColor of the record fills both background colours; clNone in it switches UseBackColor
  // off, as checked below.
  EXPECT_EQ(s.CellBackColor, 0x00FF00);
  EXPECT_EQ(s.TextBackColor, 0x00FF00);
  EXPECT_TRUE(s.UseBackColor);
  r.BColor = clNone;
  EXPECT_FALSE(NoteItemStyle(r).UseBackColor);

  // The style 0x12 is masked like a record's: 0x12 & 0x0F leaves 2.
  TTreeFont font{"DejaVu Sans", 9, 0x0000FF, 0x12};
  TNoteItemStyle top = TopItemStyle(font, "base.vqx");
  EXPECT_EQ(top.Caption, "base.vqx");
  EXPECT_EQ(top.FontName, "DejaVu Sans");
  EXPECT_EQ(top.FontSize, 9);
  EXPECT_EQ(top.FontStyle, 2u);
  EXPECT_EQ(top.TextColor, 0x0000FF);
  EXPECT_FALSE(top.UseBackColor);
  EXPECT_EQ(top.CellBackColor, clNone);
}

TEST(NoteTreeWidget, TheWidgetsItemsAreTheListOfAllItems) {
  test::App();
  std::vector<TNoteRow> rows = Rows({1, 2, 2, 1, 2, 1, 3});
  // Row indexes run one behind list indexes because of the top item: rows[1] is item 2 and rows[3]
  // is item 4.
  rows[1].FStyle = 1;
  rows[1].FColor = 0x0000FF;  // red
  rows[3].Exp = true;
  QTreeWidget widget;
  FillNoteTree(widget, Load(rows));
  QTreeWidgetItemIterator it(&widget);
  // Eight items, the top one and seven notes. The iterator walks in pre-order, so each step must
  // meet the next position number.
  for (int32_t k = 0; k <= 7; ++k, ++it) {
    ASSERT_NE(*it, nullptr);
    EXPECT_EQ(PositionOf(**it), k);
    EXPECT_EQ(ItemAtListIndex(widget, k), *it);
  }
  EXPECT_EQ(*it, nullptr);
  EXPECT_EQ(ItemAtListIndex(widget, 8), nullptr);
  QTreeWidgetItem* top = widget.topLevelItem(0);
  ASSERT_EQ(widget.topLevelItemCount(), 1);
  EXPECT_EQ(top->childCount(), 4);  // notes 1, 4, 6 and 7 (too deep)
  EXPECT_TRUE(top->isExpanded());
  QTreeWidgetItem* second = ItemAtListIndex(widget, 2);
  EXPECT_EQ(second->text(0), "note 2");
  EXPECT_TRUE(second->font(0).bold());
  // Stored colours keep red in the lowest byte, so 0x0000FF has to come out as QColor(255, 0, 0),
  // not as blue.
  EXPECT_EQ(second->foreground(0).color(), QColor(255, 0, 0));
  EXPECT_TRUE(ItemAtListIndex(widget, 4)->isExpanded());
  EXPECT_FALSE(ItemAtListIndex(widget, 1)->isExpanded());
}

TEST(NoteTreeWidget, AnItemWithoutAFontNameHasTheTreesFontAndCanBeDragged) {
  test::App();
  QTreeWidget widget;
  // Set before the fill, so that the unnamed item has a known family to fall back on.
  widget.setFont(QFont("DejaVu Sans", 9));
  std::vector<TNoteRow> rows = Rows({1, 1});
  rows[0].FName = "";
  rows[1].FName = "Courier";
  FillNoteTree(widget, Load(rows));
  QTreeWidgetItem* unnamed = ItemAtListIndex(widget, 1);
  EXPECT_EQ(unnamed->font(0).family(), "DejaVu Sans");
  EXPECT_EQ(ItemStyleOf(*ItemAtListIndex(widget, 2)).FontName, "Courier");
  // What a drag of the item carries: its data, font included.
  const QModelIndex index = widget.model()->index(0, 0, widget.model()->index(0, 0));
  ASSERT_EQ(widget.itemFromIndex(index), unnamed);
  // mimeData returns a new object that the caller owns, hence the unique_ptr.
  std::unique_ptr<QMimeData> data(widget.model()->mimeData({index}));
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->formats().isEmpty());
}

TEST(NoteTree, TheBaseStateSetsTheStart) {
  TNoteTreeModel tree = Load(Rows({1, 2, 1}));
  struct TCase {
    const char* Name;
    TBaseState State;
    int32_t Focus, Splitter;
    bool ReadOnly;
  };
  // The tree holds items 0 to 3, so 3 is the last valid note and 4 gives no focus, as does 0. The
  // width is independent of that: 100 survives a bad note number, while -5 is raised to 0.
  const TCase kCases[] = {
      {"a note", {2, 240, false}, 2, 240, false},
      {"the last note", {3, 0, true}, 3, 0, true},
      {"beyond the last", {4, 100, false}, -1, 100, false},
      {"none", {0, -5, false}, -1, 0, false},
  };
  for (const TCase& c : kCases) {
    TTreeStart start = TreeStart(tree, &c.State);
    EXPECT_EQ(start.FocusIndex, c.Focus) << c.Name;
    EXPECT_EQ(start.Splitter, c.Splitter) << c.Name;
    EXPECT_EQ(start.EnterReadOnly, c.ReadOnly) << c.Name;
  }
  TTreeStart without = TreeStart(tree, nullptr);
  EXPECT_EQ(without.FocusIndex, -1);
  EXPECT_FALSE(without.EnterReadOnly);
}

class LoadTreeTest : public ::testing::Test {
protected:
  LoadTreeTest() : App((test::App(), 0)), Switch(Editor, TNoteSwitchHooks{}) {
    // Positions, tags and texts match what Rows gives for three records, so that the widget and
    // the records describe the same notes.
    for (int32_t i = 1; i <= 3; ++i)
      Records.Notes[i] = {10 * i, test::Stream(u"note " + std::u16string(1, static_cast<char16_t>(u'0' + i))), 0, 0, false};
    Switch.SetRecords(&Records);
    Hooks.ShowInfoMsg = [this](int N) { Shown.push_back(N); };
    Hooks.HideInfoMsg = [this](int N) { Hidden.push_back(N); };
    Hooks.EnterReadOnlyMode = [this] { ReadOnly = true; };
    Hooks.SetTreeWidth = [this](int32_t W) { Width = W; };
  }

  TNoteTreeModel Run(const std::vector<TNoteRow>& Rows, const TBaseState* Config) {
    return LoadTree(Widget, Switch, ReaderOf(Rows), TopItemStyle(TTreeFont{}, "base.vqx"), Config, Hooks);
  }

  // Must stay the first member: members are built in declaration order, and its initialiser
  // creates the application that Editor and Widget need. The comma expression drops the result and
  // stores 0.
  int App;
  test::TMemoryRecords Records;
  TNoteEditor Editor;
  // Declared after Records and Editor, which it works with, so it is destroyed before them.
  TNoteSwitch Switch;
  QTreeWidget Widget;
  TLoadTreeHooks Hooks;
  // The message numbers in call order; comparing the whole vector also proves that there was
  // exactly one call.
  std::vector<int> Shown, Hidden;
  bool ReadOnly = false;
  int32_t Width = 0;
};

TEST_F(LoadTreeTest, TheLastCurrentNoteIsShownAndStartsTheHistory) {
  std::vector<TNoteRow> rows = Rows({1, 2, 1});
  TBaseState state{2, 220, false};
  TNoteTreeModel tree = Run(rows, &state);
  EXPECT_EQ(tree.LargestTag, 30);
  EXPECT_EQ(PositionOf(*Widget.currentItem()), 2);
  EXPECT_EQ(Switch.CurrentPosition(), 2);
  EXPECT_EQ(Editor.toPlainText(), "note 2");
  // Last is an index, not a count: 0 means a single entry, the note the load made current.
  EXPECT_EQ(Switch.History().Last(), 0);
  EXPECT_EQ(Switch.History().Entry(0), 2);
  EXPECT_EQ(Width, 220);
  EXPECT_FALSE(ReadOnly);
  EXPECT_EQ(Hidden, std::vector<int>{2});
  EXPECT_TRUE(Widget.isEnabled());
  EXPECT_EQ(Records.Writes(), 0);
}

TEST_F(LoadTreeTest, AnEmptyBaseShowsMessage2AndOnlyTheTopItem) {
  // The state names note 1, which an empty base lacks, so the history starts at 0. Read-only mode
  // is applied all the same.
  TBaseState state{1, 0, true};
  Run({}, &state);
  EXPECT_EQ(Shown, std::vector<int>{2});
  ASSERT_EQ(Widget.topLevelItemCount(), 1);
  EXPECT_EQ(Widget.topLevelItem(0)->childCount(), 0);
  EXPECT_TRUE(Switch.NoNoteLoaded());
  EXPECT_EQ(Switch.History().Entry(0), 0);
  EXPECT_TRUE(ReadOnly);
  EXPECT_EQ(Width, 0);
}

TEST_F(LoadTreeTest, SelectionChangesDuringTheBuildAreIgnored) {
  // Connected before the load, so the signals raised while items are added do reach the switch; it
  // has to ignore them itself.
  QObject::connect(&Widget, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* Item, QTreeWidgetItem*) {
    Switch.SelectionChange(Item ? PositionOf(*Item) : -1);
  });
  Run(Rows({1, 1, 1}), nullptr);
  EXPECT_TRUE(Switch.NoNoteLoaded());
  EXPECT_EQ(Records.Writes(), 0);
}

TEST_F(LoadTreeTest, GoToNodeByTagMakesThatNoteCurrent) {
  std::u16string lines;
  // U+2028 breaks the line without ending the paragraph. Eighty such lines push the anchored text
  // far below a view 200 pixels high, so showing it requires scrolling.
  for (int i = 0; i < 80; ++i) lines += u"line\u2028";
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  auto& para = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  para.Items.push_back(TNoteItem{TNoteItemKind::Text, 0, lines, "", {}, 0, 0, 0});
  para.Items.push_back(TNoteItem{TNoteItemKind::Text, 0, u"here", "", {"place"}, 0, 0, 0});
  Records.Notes[3].Data = WriteNoteStream(doc);
  TBaseState state{1, 0, false};
  Run(Rows({1, 1, 1}), &state);
  Editor.resize(300, 200);

  EXPECT_TRUE(GoToNodeByTag(Widget, Switch, Records, Editor, 20, ""));
  EXPECT_EQ(Switch.CurrentPosition(), 2);
  EXPECT_EQ(PositionOf(*Widget.currentItem()), 2);
  // Unlike the load, this move counts as a visit: the history grows from index 0 to 1.
  EXPECT_EQ(Switch.History().Last(), 1);
  EXPECT_EQ(Records.TagSearches, 1);

  EXPECT_TRUE(GoToNodeByTag(Widget, Switch, Records, Editor, 30, "place"));
  EXPECT_EQ(Editor.toPlainText().right(4), "here");
  EXPECT_GT(Editor.ScrollPosition(), 0);

  // Numbers no note has, and 0: nothing changes, nothing is written.
  int writes = Records.Writes();
  // The current note stays the one at position 3, reached by tag 30 above.
  for (int32_t tag : {0, 77, -10}) {
    EXPECT_FALSE(GoToNodeByTag(Widget, Switch, Records, Editor, tag, ""));
    EXPECT_EQ(Switch.CurrentPosition(), 3);
    EXPECT_EQ(PositionOf(*Widget.currentItem()), 3);
  }
  EXPECT_EQ(Records.Writes(), writes);
}

TEST_F(LoadTreeTest, ExpandAndCollapseBranchesAndStoreTheirState) {
  // The tags must equal those Rows gives items 4 and 5, since StoreExpanded refuses a record whose
  // tag differs from the item's.
  Records.Notes[4] = {40, {}, 0, 0, false, false};
  Records.Notes[5] = {50, {}, 0, 0, false, false};
  Run(Rows({1, 2, 3, 1, 2}), nullptr);
  QTreeWidgetItem* top = Widget.topLevelItem(0);
  ExpandBranch(*top);
  // Leaves carry the expanded flag too, so items 3 and 5 are checked along with the branches.
  for (int32_t i = 0; i <= 5; ++i) EXPECT_TRUE(ItemAtListIndex(Widget, i)->isExpanded()) << i;
  CollapseBranch(*ItemAtListIndex(Widget, 1));
  EXPECT_FALSE(ItemAtListIndex(Widget, 1)->isExpanded());
  EXPECT_FALSE(ItemAtListIndex(Widget, 2)->isExpanded());
  // Item 4 is a sibling of item 1, so collapsing that branch leaves it open.
  EXPECT_TRUE(ItemAtListIndex(Widget, 4)->isExpanded());
  CollapseBranch(*top);  // every branch; the top item stays open
  EXPECT_TRUE(top->isExpanded());
  for (int32_t i = 1; i <= 5; ++i) EXPECT_FALSE(ItemAtListIndex(Widget, i)->isExpanded()) << i;

  struct TCase {
    int32_t Index;
    bool Loading, ReadOnly;
    int Writes;
  };
  // One plain write, then the three reasons to skip it: the top item, a loading tree and read-only
  // mode. A skip still returns true, because false is kept for a write that failed.
  const TCase kCases[] = {{4, false, false, 1}, {0, false, false, 0}, {4, true, false, 0}, {4, false, true, 0}};
  for (const TCase& c : kCases) {
    // Count and flag are reset for each case; otherwise the first write would show up in the later
    // ones.
    Records.ExpWrites = 0;
    Records.Notes[4].Exp = false;
    QTreeWidgetItem* item = ItemAtListIndex(Widget, c.Index);
    item->setExpanded(true);
    EXPECT_TRUE(StoreExpanded(Records, *item, c.Loading, c.ReadOnly));
    EXPECT_EQ(Records.ExpWrites, c.Writes) << c.Index << c.Loading << c.ReadOnly;
    EXPECT_EQ(Records.Notes[4].Exp, c.Writes == 1);
  }
  // The record at position 4 holds another note now: refused.
  Records.Notes[4].Tag = 5;
  // The item still carries tag 40 while the record now has 5, so the state is not stored with a
  // different note.
  EXPECT_FALSE(StoreExpanded(Records, *ItemAtListIndex(Widget, 4), false, false));
}

}  // namespace
}  // namespace qbx
