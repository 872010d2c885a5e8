// Tests of the password generator dialog (offscreen): the controls bound to
// their settings, Generate with the list and the main window's submenu,
// Insert of the selected passwords with the clipboard, the list's double
// click and Enter, Esc, and the texts in each language.
#include "app/shell/PassgenForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/shell/Languages.h"
#include "app/shell/Settings.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Drives the generator dialog with recorders in place of the outside world: inserted text,
// clipboard text and clicked menu items land in the fixture's lists, where the tests compare them.
// A test sets Settings first and then calls Make, so that the controls load its values. Generate
// reads Settings at the time of the call, so a test may also change them on a live dialog. The
// dialog keeps references to Settings and Languages and its callbacks capture the fixture, so a
// dialog has to end before the fixture does, as the tests' local pointers do.
class PassgenFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::App();
    // A QMenu is a widget, and Qt needs the application object before the first widget. A plain
    // member would be built with the fixture, before SetUp runs.
    MenuOwner = std::make_unique<QMenu>();
  }
  // The caller owns the dialog; the menu stays with the fixture, so several dialogs in one test
  // fill the same submenu.
  std::unique_ptr<TPassGen> Make() {
    auto d = std::make_unique<TPassGen>(Settings, Languages, nullptr);
    d->OnInsertText = [this](const QString& Text) { Inserted << Text; };
    // Takes the place of the default handler, so a test run leaves the system's clipboard alone.
    d->OnSetClipboard = [this](const QString& Text) { Clipboard << Text; };
    d->SetPassPopupMenu(MenuOwner.get(), [this](QAction* Item) { Clicked.push_back(Item); });
    return d;
  }
  // The list's rows I, J, ... selected, nothing else.
  static void Select(TPassGen& D, std::initializer_list<int> Rows) {
    // Generate leaves row 0 selected; without the clearing that row would be inserted along with
    // the requested ones.
    D.SpTBXListBox1()->clearSelection();
    for (int r : Rows) D.SpTBXListBox1()->item(r)->setSelected(true);
  }

  TSettings Settings;
  TLanguages Languages;
  std::unique_ptr<QMenu> MenuOwner;
  QMenu& Menu() { return *MenuOwner; }
  // One entry for each call, in call order, which tells separate insertions from one joined text.
  QStringList Inserted, Clipboard;
  std::vector<QAction*> Clicked;
};

TEST_F(PassgenFormTest, ControlsLoadFromTheSettingsAndWriteThemAtOnce) {
  Settings.PassGenUpperCase = false;
  Settings.PassGenSpecial = true;
  Settings.PassGenOtherSet = "€#";
  // Differs from the length 10 that the next test gets without setting one, so a field that was
  // not loaded would show.
  Settings.PassGenLength = 12;
  // A copy, since the dialog writes into Settings itself.
  const TSettings before = Settings;
  auto d = Make();
  // Loading writes nothing back.
  EXPECT_EQ(Settings.PassGenUpperCase, before.PassGenUpperCase);
  EXPECT_EQ(Settings.PassGenOtherSet, "€#");
  EXPECT_FALSE(d->CheckBox(1)->isChecked());
  EXPECT_TRUE(d->CheckBox(2)->isChecked());
  EXPECT_TRUE(d->CheckBox(4)->isChecked());
  EXPECT_FALSE(d->CheckBox(5)->isChecked());
  EXPECT_FALSE(d->SpTBXEdit1()->isEnabled()) << "the own set only with Other";
  EXPECT_EQ(d->SpTBXEdit1()->text().toStdString(), "€#");
  EXPECT_EQ(d->SpTBXSpinEdit1()->value(), 12);

  d->CheckBox(5)->click();
  EXPECT_TRUE(Settings.PassGenOther);
  EXPECT_TRUE(d->SpTBXEdit1()->isEnabled());
  d->CheckBox(7)->click();
  EXPECT_TRUE(Settings.PassGenNoDoubles);
  d->CheckBox(8)->click();
  EXPECT_FALSE(Settings.PassGenToClipboard);
  d->CheckBox(6)->click();
  EXPECT_FALSE(Settings.PassGenPronounceable);
  // The clicks above must not disturb the other settings: upper case is still off and special
  // still on, as set at the start.
  EXPECT_FALSE(Settings.PassGenUpperCase);
  EXPECT_TRUE(Settings.PassGenSpecial);
  d->SpTBXEdit1()->setText("äbc");
  EXPECT_EQ(Settings.PassGenOtherSet, "äbc");
  d->SpTBXSpinEdit1()->setValue(7);
  EXPECT_EQ(Settings.PassGenLength, 7);
  // The field takes two digits at most.
  EXPECT_EQ(d->SpTBXSpinEdit1()->maximum(), 99);
  EXPECT_EQ(d->SpTBXSpinEdit1()->minimum(), 0);
}

TEST_F(PassgenFormTest, GenerateFillsTheListAndTheSubmenu) {
  auto d = Make();
  EXPECT_TRUE(d->Passwords().isEmpty());
  d->SpTBXButton1Click();
  const QStringList first = d->Passwords();
  ASSERT_EQ(first.size(), 14);
  for (const QString& p : first) EXPECT_EQ(p.size(), 10);
  EXPECT_EQ(d->SpTBXListBox1()->currentRow(), 0);
  EXPECT_TRUE(d->SpTBXListBox1()->item(0)->isSelected());
  ASSERT_EQ(Menu().actions().size(), 14);
  for (int i = 0; i < 14; ++i) {
    QAction* item = Menu().actions()[i];
    EXPECT_EQ(item->text(), first[i]);
    EXPECT_EQ(item->data().toString(), first[i]);
    // The Tags run from 101 for the first password to 114 for the last.
    EXPECT_EQ(item->property("Tag").toInt(), 101 + i);
    EXPECT_TRUE(item->isEnabled());
  }
  Menu().actions()[3]->trigger();
  // ASSERT ends the test here, because indexing an empty vector below would be undefined.
  ASSERT_EQ(Clicked.size(), 1u);
  EXPECT_EQ(Clicked[0]->data().toString(), first[3]);

  // A new generation replaces both.
  d->SpTBXButton1Click();
  // Two runs of 14 random passwords with 10 characters each are practically never equal.
  EXPECT_NE(d->Passwords(), first);
  EXPECT_EQ(Menu().actions().size(), 14);
  EXPECT_EQ(Menu().actions()[0]->data().toString(), d->Passwords()[0]);

  // Nothing to draw from: an empty list, the submenu as it was.
  const QString kept = Menu().actions()[0]->data().toString();
  Settings.PassGenUpperCase = Settings.PassGenLowerCase = Settings.PassGenNumerals = false;
  d->SpTBXButton1Click();
  EXPECT_TRUE(d->Passwords().isEmpty());
  ASSERT_EQ(Menu().actions().size(), 14);
  EXPECT_EQ(Menu().actions()[0]->data().toString(), kept);
}

TEST_F(PassgenFormTest, SubmenuCaptionsShowAmpersandsAndLengthZeroGivesEmptyItems) {
  Settings.PassGenUpperCase = Settings.PassGenLowerCase = Settings.PassGenNumerals = false;
  Settings.PassGenOther = true;
  // A set of one character makes the random draw predictable: length 3 can only give "&&&".
  Settings.PassGenOtherSet = "&";
  Settings.PassGenLength = 3;
  auto d = Make();
  d->SpTBXButton1Click();
  ASSERT_EQ(Menu().actions().size(), 14);
  EXPECT_EQ(Menu().actions()[0]->data().toString(), "&&&");
  // In a menu caption Qt takes & as the mnemonic mark and && as a plain ampersand, so three
  // characters become six in the text while the data keeps the password itself.
  EXPECT_EQ(Menu().actions()[0]->text(), "&&&&&&");
  // The own set still offers a character, so this is not the case of nothing to draw from: 14
  // empty passwords come out and the submenu is filled anew.
  Settings.PassGenLength = 0;
  d->SpTBXButton1Click();
  ASSERT_EQ(d->Passwords().size(), 14);
  ASSERT_EQ(Menu().actions().size(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_TRUE(d->Passwords()[i].isEmpty());
    EXPECT_TRUE(Menu().actions()[i]->text().isEmpty());
  }
}

TEST_F(PassgenFormTest, InsertTakesTheSelectedPasswordsJoinedByLineFeedCarriageReturn) {
  struct Case {
    const char* name;
    std::initializer_list<int> rows;
    bool toClipboard;
    // The separators count as insertions too: two rows give 2 + 1 = 3, three rows give 3 + 2 = 5,
    // and no rows give 0.
    int expectedInserts;
  };
  const Case cases[] = {
      {"entries 2 and 4", {1, 3}, true, 3},
      {"three entries, no clipboard", {0, 5, 13}, false, 5},
      {"nothing selected", {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings.PassGenToClipboard = c.toClipboard;
    // A new dialog for each case, made after the setting is in place, so neither selection nor
    // result carries over.
    auto d = Make();
    d->SpTBXButton1Click();
    Inserted.clear();
    Clipboard.clear();
    d->show();
    Select(*d, c.rows);
    d->InsertButton()->click();
    QStringList expected;
    for (int r : c.rows) {
      // The separator is inserted by a call of its own between two passwords, with none before the
      // first or after the last.
      if (!expected.isEmpty()) expected << "\n\r";
      expected << d->Passwords()[r];
    }
    EXPECT_EQ(Inserted, expected);
    EXPECT_EQ(Inserted.size(), c.expectedInserts);
    if (c.toClipboard) {
      // The clipboard gets everything in a single call. With nothing selected that is one empty
      // text, while the note gets no call at all.
      EXPECT_EQ(Clipboard, QStringList{expected.join(QString())});
    } else {
      EXPECT_TRUE(Clipboard.isEmpty());
    }
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
  }
}

TEST_F(PassgenFormTest, DoubleClickOrEnterInTheListInsertsTheCurrentPassword) {
  auto d = Make();
  d->SpTBXButton1Click();
  d->show();
  d->SpTBXListBox1()->setCurrentRow(6);
  QTest::keyClick(d->SpTBXListBox1(), Qt::Key_Return);
  EXPECT_EQ(Inserted, QStringList{d->Passwords()[6]});
  // The clipboard setting is on unless a test turns it off, so Enter fills both targets.
  EXPECT_EQ(Clipboard, QStringList{d->Passwords()[6]});
  EXPECT_FALSE(d->isVisible());

  Inserted.clear();
  // The same dialog again: closing only hid it, so row 2 still holds a password of the first
  // generation.
  d->show();
  d->SpTBXListBox1()->setCurrentRow(2);
  d->SpTBXListBox1DblClick();
  EXPECT_EQ(Inserted, QStringList{d->Passwords()[2]});
  EXPECT_FALSE(d->isVisible());

  // Esc closes without inserting, wherever the focus is.
  Inserted.clear();
  d->show();
  QTest::keyClick(d->SpTBXEdit1(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_TRUE(Inserted.isEmpty());
  EXPECT_EQ(d->Passwords().size(), 14) << "the list stays between showings";
}

TEST_F(PassgenFormTest, TextsOfEachLanguage) {
  auto d = Make();
  d->show();
  EXPECT_EQ(d->windowTitle(), "Passwords Generator");
  EXPECT_EQ(d->GenerateButton()->text(), "Generate");
  EXPECT_EQ(d->InsertButton()->text(), "Insert");
  EXPECT_EQ(d->CheckBox(1)->text(), "Upper case letters (A..Z)");
  EXPECT_EQ(d->CheckBox(8)->text(), "Copy password to clipboard");
  EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(d->Passwords().isEmpty()) << "showing generates nothing";
  d->hide();
  // Changed while the dialog is hidden; the next showing has to bring the new texts without a new
  // dialog.
  Languages.UILanguage = LangRussian;
  d->show();
  EXPECT_EQ(d->windowTitle().toStdString(), "Генератор паролей");
  EXPECT_EQ(d->CheckBox(7)->text().toStdString(), "Без повторяющихся символов");
  d->hide();
  Languages.UILanguage = LangFile;
  // Only the keys looked at below are given; the language file needs no other entry for this
  // check.
  Languages.LangStrings.Set(13004, "Erzeugen");
  Languages.LangStrings.Set(13014, "Länge:");
  d->show();
  EXPECT_EQ(d->GenerateButton()->text(), "Erzeugen");
  bool found = false;
  // The length label has no accessor, so it is searched for by its text among all labels of the
  // dialog.
  for (QLabel* l : d->findChildren<QLabel*>()) found = found || l->text().toStdString() == "Länge:";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qbx
