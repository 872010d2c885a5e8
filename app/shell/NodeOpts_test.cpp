// Tests of the node properties dialog (offscreen): showing it on a note
// with a built-in or a custom icon, Apply and Cancel, the font size rule,
// the keys of the custom palette, and the ID label.
#include "app/shell/NodeOpts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Runs TNodeOpt against a real tree item and recording hooks in place of the main window. SetUp
// builds the item and two custom icons, Make builds a dialog on them, and each dialog test then
// calls Prepare before it touches a control. What the dialog asks for ends up in Stored, Loaded,
// Titles and Deleted, which the tests compare. The hooks capture the fixture, so a dialog must not
// outlive it.
class NodeOptTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes first because Qt allows no widget, the tree included, before the application object
    // exists.
    test::App();
    Icons.Append(QImage(16, 16, QImage::Format_ARGB32));
    Icons.Append(QImage(16, 16, QImage::Format_ARGB32));
    Tree = std::make_unique<QTreeWidget>();
    Item = new QTreeWidgetItem(Tree.get());
    TNoteItemStyle s;
    s.Caption = "Shopping";
    s.Image = 5;
    s.FontName = "Sans Serif";
    s.FontSize = 11;
    s.TextColor = 0x0000FF;
    s.CellBackColor = s.TextBackColor = clNone;
    s.FontStyle = 1 | 4;
    ApplyItemStyle(*Item, s);
    // Read back from the item instead of copied from s, so that later comparisons start from what
    // the item really holds.
    Style = ItemStyleOf(*Item);
  }
  std::unique_ptr<TNodeOpt> Make() {
    TNodeOptHooks h;
    // Snapshots the item at the moment of the call, so a stored style shows that Apply had changed
    // the item before asking for the save.
    h.UpdateBase = [this] { Stored.push_back(ItemStyleOf(*Item)); };
    h.LoadIconFromFile = [this](const QString& F) { Loaded << F; };
    h.DeleteUserIcon = [this](bool All) { Deleted.push_back(All); };
    h.ChoosePictures = [this](const QString& Title) {
      Titles << Title;
      return Chosen;
    };
    auto d = std::make_unique<TNodeOpt>(Icons, Languages, h, nullptr);
    // The constructor fills only the built-in palette; without this call the custom one would not
    // list the two icons.
    d->UserIconsChanged();
    return d;
  }
  // Looks a control up by its Qt object name; a wrong name or type gives nullptr, which the tests
  // would dereference.
  template <typename T>
  static T* Find(TNodeOpt& D, const char* Name) {
    return D.findChild<T*>(Name);
  }
  // The icon index kept in the first checked entry, or -1 when none is checked.
  static int Checked(QListWidget& L) {
    for (int i = 0; i < L.count(); ++i)
      if (L.item(i)->checkState() == Qt::Checked) return L.item(i)->data(Qt::UserRole + 1).toInt();
    return -1;
  }

  TNodeIconList Icons;
  TLanguages Languages;
  std::unique_ptr<QTreeWidget> Tree;
  QTreeWidgetItem* Item = nullptr;
  TNoteItemStyle Style;
  std::vector<TNoteItemStyle> Stored;
  QStringList Loaded, Titles, Chosen;
  std::vector<bool> Deleted;
};

TEST_F(NodeOptTest, ShowingReadsTheItemAndApplyUntouchedStoresTheSameAgain) {
  auto d = Make();
  d->Prepare(*Item, 77, true, false);
  EXPECT_EQ(Find<QLineEdit>(*d, "SpTBXEdit1")->text(), "Shopping");
  // The caret stands at the end of the caption: "Shopping" has 8 characters.
  EXPECT_EQ(Find<QLineEdit>(*d, "SpTBXEdit1")->cursorPosition(), 8);
  EXPECT_EQ(d->ChosenIcon(), 5);
  EXPECT_EQ(Checked(*Find<QListWidget>(*d, "SpTBXToolbar1")), 5);
  EXPECT_FALSE(Find<QListWidget>(*d, "SpTBXToolbar1")->isHidden());
  EXPECT_TRUE(Find<QListWidget>(*d, "SpTBXToolbar2")->isHidden());
  EXPECT_EQ(Find<QListWidget>(*d, "SpTBXToolbar1")->count(), BuiltInIconCount);
  EXPECT_EQ(Find<QComboBox>(*d, "FontSizeCombo")->currentText(), "11");
  // FontStyle 1 | 4 sets the first and third style bits, so the second button stays up.
  EXPECT_TRUE(Find<QToolButton>(*d, "TBXItem1")->isChecked());
  EXPECT_FALSE(Find<QToolButton>(*d, "TBXItem2")->isChecked());
  EXPECT_TRUE(Find<QToolButton>(*d, "TBXItem3")->isChecked());
  // The note's stable number, not its place in the tree.
  EXPECT_EQ(Find<QLabel>(*d, "SpTBXLabel1")->text(), "ID: 77");
  EXPECT_EQ(d->windowTitle(), "Node Properties");
  d->Apply();
  ASSERT_EQ(Stored.size(), 1u);
  TNoteItemStyle expected = Style;
  // The font box may settle on an installed family other than "Sans Serif", so the expected name
  // is taken from the box.
  expected.FontName = Find<QFontComboBox>(*d, "FontNameCombo")->currentFont().family().toStdString();
  EXPECT_EQ(Stored[0], expected);
  EXPECT_FALSE(Stored[0].UseBackColor);
  EXPECT_EQ(Stored[0].CellBackColor, clNone);
}

TEST_F(NodeOptTest, ANoteWithACustomIconOpensOnTheCustomPaletteWithItChecked) {
  // Custom icons are numbered on from the built-in ones, so this is the second of the two appended
  // in SetUp.
  Style.Image = BuiltInIconCount + 1;
  ApplyItemStyle(*Item, Style);
  auto d = Make();
  d->Prepare(*Item, 3, true, false);
  EXPECT_TRUE(Find<QListWidget>(*d, "SpTBXToolbar1")->isHidden());
  EXPECT_EQ(Find<QListWidget>(*d, "SpTBXToolbar2")->count(), 2);
  EXPECT_EQ(Checked(*Find<QListWidget>(*d, "SpTBXToolbar2")), BuiltInIconCount + 1);
  EXPECT_EQ(Checked(*Find<QListWidget>(*d, "SpTBXToolbar1")), -1);
  EXPECT_TRUE(Find<QToolButton>(*d, "IconTypeButton2")->isChecked());
  EXPECT_FALSE(Find<QLabel>(*d, "IconLabel1")->pixmap().isNull());
  // Picking a built-in icon unchecks the custom one, and Apply stores it.
  d->ShowBuiltInPalette();
  QListWidget* builtIn = Find<QListWidget>(*d, "SpTBXToolbar1");
  // Emitting the signal picks the icon without depending on the layout of an offscreen list.
  emit builtIn->itemClicked(builtIn->item(9));
  EXPECT_EQ(Checked(*Find<QListWidget>(*d, "SpTBXToolbar2")), -1);
  d->Apply();
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Stored[0].Image, 9);
}

TEST_F(NodeOptTest, AFontSizeThatIsNoNumberBecomes8) {
  // The first entry spells out std::pair so that the element type can be deduced for the bare
  // braces after it.
  for (auto [text, expected] : {std::pair{"0", "8"}, {"abc", "8"}, {"", "8"}, {"12", "12"}, {"72", "72"}})
    EXPECT_EQ(CheckedFontSize(text), expected) << text;
  auto d = Make();
  d->Prepare(*Item, 1, true, false);
  Find<QComboBox>(*d, "FontSizeCombo")->setEditText("");
  d->Apply();
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Stored[0].FontSize, 8);
}

TEST_F(NodeOptTest, TheCustomPalettesKeysAddAndRemoveIcons) {
  auto d = Make();
  d->Prepare(*Item, 1, true, false);
  // The ChoosePictures hook reads this when it is called, so it can be set after the dialog is
  // made.
  Chosen = {"a.png", "b.bmp"};
  // On the built-in palette Insert does nothing.
  QTest::keyClick(d.get(), Qt::Key_Insert);
  QTest::keyClick(d.get(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(Titles.isEmpty());
  EXPECT_TRUE(Deleted.empty());
  d->ShowCustomPalette();
  QTest::keyClick(d.get(), Qt::Key_Insert);
  EXPECT_EQ(Titles, QStringList{"Insert icon from file"});
  EXPECT_EQ(Loaded, (QStringList{"a.png", "b.bmp"}));
  QTest::keyClick(d.get(), Qt::Key_Delete, Qt::ControlModifier);
  // Shift turns removing one icon into removing all, hence false and then true in Deleted.
  QTest::keyClick(d.get(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Deleted, (std::vector<bool>{false, true}));
  // A read-only "icons" adds nothing; a missing one cannot be chosen.
  d->Prepare(*Item, 1, false, true);
  d->ShowCustomPalette();
  QTest::keyClick(d.get(), Qt::Key_Insert);
  // Still the two files of the earlier Insert; another load would have made four.
  EXPECT_EQ(Loaded.size(), 2);
  EXPECT_FALSE(Find<QToolButton>(*d, "IconTypeButton2")->isEnabled());
}

TEST_F(NodeOptTest, EscClosesWithoutChangesAndEnterApplies) {
  auto d = Make();
  d->Prepare(*Item, 1, true, false);
  Find<QLineEdit>(*d, "SpTBXEdit1")->setText("Groceries");
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_TRUE(Stored.empty());
  // The item is checked as well as Stored, since an edit could reach the tree without being saved.
  EXPECT_EQ(Item->text(0), "Shopping");
  // The same dialog is used again after being closed; Prepare starts it afresh from the item.
  d->Prepare(*Item, 1, true, false);
  Find<QLineEdit>(*d, "SpTBXEdit1")->setText("Groceries");
  QTest::keyClick(d.get(), Qt::Key_Return);
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Item->text(0), "Groceries");
  EXPECT_EQ(d->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace qbx
