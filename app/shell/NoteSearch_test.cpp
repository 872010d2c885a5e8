// Tests of the walk through the notes on a tree of its own (offscreen), with
// a note switch that shows each item's text: collapsed branches are walked,
// a note that cannot be left ends the walk on it, and the event loop runs
// between the steps, where a stop is seen.
#include "app/shell/NoteSearch.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/shell/SearchBar.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

constexpr int kTextRole = 0x0100 + 10;

class NoteSearchTest : public ::testing::Test {
protected:
  NoteSearchTest() {
    test::App();
    Tree = std::make_unique<QTreeWidget>();
    Editor = std::make_unique<TNoteEditor>();
    Bar = std::make_unique<TSearchBar>(nullptr);
    // The top item, then "a" with the collapsed branch "a1" > "a2", then "b".
    QTreeWidgetItem* top = new QTreeWidgetItem(Tree.get(), QStringList{"top"});
    QTreeWidgetItem* a = Note(top, "a");
    Note(Note(a, "a1"), "a2");
    Note(top, "b");
    top->setExpanded(true);
    a->setExpanded(false);
    // Shown, the tree scrolls to its current item unless told not to.
    Tree->show();
    QObject::connect(Tree.get(), &QTreeWidget::currentItemChanged, Tree.get(),
                     [this](QTreeWidgetItem* Now, QTreeWidgetItem* Before) { Switch(Now, Before); });
    TNoteSearchHooks hooks;
    hooks.ShowInfoMsg = [this](int N) { Shown.push_back(N); };
    hooks.RunMessageLoopOnce = [this] {
      ++Loops;
      if (Loops == StopAtLoop) Aborted = true;
    };
    Search = std::make_unique<TNoteSearch>(*Tree, *Editor, *Bar, Aborted, hooks);
    Bar->ChkWholeTree()->setChecked(true);
  }
  QTreeWidgetItem* Note(QTreeWidgetItem* Parent, const QString& Text) {
    auto* item = new QTreeWidgetItem(Parent, QStringList{Text});
    item->setData(0, kTextRole, "note " + Text);
    return item;
  }
  QTreeWidgetItem* Item(const QString& Caption) {
    return Tree->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive).value(0);
  }
  // The note switch: the note left keeps its text, the top item shows no
  // note, and a refused item keeps the note being left, as a note whose
  // document cannot be stored does.
  void Switch(QTreeWidgetItem* Now, QTreeWidgetItem* Before) {
    Visits.push_back(Now ? Now->text(0) : QString());
    if (Before && Before->parent() && !Editor->isHidden())
      Before->setData(0, kTextRole, Editor->toPlainText());
    if (Now && Now->text(0) == Refused) {
      const QSignalBlocker quiet(Tree.get());
      Tree->setCurrentItem(Before);
      return;
    }
    if (!Now || !Now->parent()) {
      Editor->hide();
      return;
    }
    Editor->show();
    Editor->setPlainText(Now->data(0, kTextRole).toString());
  }
  QString Current() const { return Tree->currentItem()->text(0); }

  std::unique_ptr<QTreeWidget> Tree;
  std::unique_ptr<TNoteEditor> Editor;
  std::unique_ptr<TSearchBar> Bar;
  std::unique_ptr<TNoteSearch> Search;
  bool Aborted = false;
  int Loops = 0, StopAtLoop = 0;
  QString Refused;
  std::vector<int> Shown;
  QStringList Visits;
};

TEST_F(NoteSearchTest, CollapsedBranchesAreWalkedInTheTreesFullOrder) {
  Tree->setCurrentItem(Item("a"));
  Visits.clear();
  Bar->SetSearchText("note b");
  ASSERT_TRUE(Search->SearchText(true));
  EXPECT_EQ(Visits, (QStringList{"a1", "a2", "b"}));
  EXPECT_FALSE(Item("a")->isExpanded()) << "the walk opens no branch it passes";
  EXPECT_EQ(Loops, 3) << "the event loop runs after each step";
  Visits.clear();
  Bar->SetSearchText("note a2");
  ASSERT_TRUE(Search->SearchText(false));
  EXPECT_EQ(Visits, (QStringList{"a2"}));
  EXPECT_EQ(Editor->textCursor().selectedText(), "note a2");
  EXPECT_TRUE(Item("a")->isExpanded() && Item("a1")->isExpanded()) << "the note found is shown";
}

TEST_F(NoteSearchTest, ANoteThatCannotBeLeftEndsTheWalkOnIt) {
  Tree->setCurrentItem(Item("a"));
  Visits.clear();
  Refused = "a2";
  Bar->SetSearchText("note b");
  EXPECT_FALSE(Search->SearchText(true));
  EXPECT_TRUE(Aborted);
  EXPECT_EQ(Current(), "a1");
  EXPECT_EQ(Visits, (QStringList{"a1", "a2"})) << "no step after the refused one";
  EXPECT_FALSE(Search->SearchWalking);
}

TEST_F(NoteSearchTest, AStopDuringTheEventLoopEndsTheWalk) {
  Tree->setCurrentItem(Item("a"));
  Visits.clear();
  StopAtLoop = 2;
  Bar->SetSearchText("note b");
  EXPECT_FALSE(Search->SearchAndReport(true));
  EXPECT_EQ(Visits, (QStringList{"a1", "a2"}));
  EXPECT_EQ(Current(), "a2");
  EXPECT_EQ(Shown, std::vector<int>{4});
}

TEST_F(NoteSearchTest, AWalkStartsAtTheFocusedNoteAndReplaceAllKeepsItsStart) {
  Tree->setCurrentItem(Item("a1"));
  Visits.clear();
  // Upwards from a1: a, the top item, b, a2, then back on a1.
  Bar->SetSearchText("none");
  EXPECT_FALSE(Search->SearchText(false));
  EXPECT_EQ(Visits, (QStringList{"a", "top", "b", "a2", "a1"}));
  EXPECT_EQ(Search->SearchStartIndex, 2);
  // Replace all through the notes: every note once, ending on a1.
  Item("a")->setData(0, kTextRole, "x");
  Item("b")->setData(0, kTextRole, "x");
  Visits.clear();
  EXPECT_EQ(Search->ReplaceAll("x", "y", true), 2);
  EXPECT_EQ(Visits, (QStringList{"a2", "b", "a", "a1"}));
  EXPECT_EQ(Item("a")->data(0, kTextRole).toString(), "y");
  EXPECT_EQ(Item("b")->data(0, kTextRole).toString(), "y");
  EXPECT_EQ(Current(), "a1");
}

}  // namespace
}  // namespace qbx
