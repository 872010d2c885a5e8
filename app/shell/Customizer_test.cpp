// Tests of the toolbar customizer (offscreen): the stored layout across a
// restart and with damaged values, the drops between the commands list and
// the toolbars, the items offered for shortcuts and the change of one, the
// skin change with the ruler's colour, the dialog's texts in each language
// and its close.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/shell/Customizer.h"
#include "app/shell/CustomizerTexts.h"
#include "app/shell/Languages.h"
#include "app/shell/Main.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/ShortcutItems.h"
#include "app/shell/ToolbarDragDrop.h"
#include "app/shell/ToolbarLayout.h"

namespace qbx {
namespace {

class CustomizerTest : public test::TMainWindowFixture {
protected:
  std::unique_ptr<TVornQuillbox> Make(const std::function<void(TVornQuillbox&)>& BeforeCreate = nullptr) {
    auto w = NewWindow(test::NoBaseFlags(), test::TWindowMessages::Dropped, BeforeCreate);
    w->show();
    return w;
  }
  static TCustomizer& Open(TVornQuillbox& W) {
    W.Action("SpTBXItem132")->trigger();
    EXPECT_NE(W.Customizer(), nullptr);
    return *W.Customizer();
  }
  // Stores the settings that Change makes, as the next window loads them.
  void StoreSettings(const std::function<void(TSettings&)>& Change) {
    TSettingsStore store(FPlaces);
    TSettings s;
    store.Load(s);
    Change(s);
    ASSERT_TRUE(store.Save(s));
  }
  // Where button I of Bar stands, once the bar is laid out.
  static QRect ButtonRect(QToolBar& Bar, int I) {
    Bar.layout()->activate();
    return Bar.actionGeometry(Bar.actions()[I]);
  }
  static QStringList Buttons(TVornQuillbox& W, const char* Bar) {
    return W.ToolbarLayout()->Buttons(*W.findChild<QToolBar*>(Bar));
  }
  // Sends a drop of Command onto Bar at At, as the window system delivers it.
  static void Drop(QToolBar& Bar, const QPoint& At, const TDraggedCommand& Command) {
    std::unique_ptr<QMimeData> data(CommandMimeData(Command));
    QDragEnterEvent enter(At, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Bar, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(At), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Bar, &drop);
    EXPECT_TRUE(drop.isAccepted());
  }
  // The [Layout] keys of the store as the next start reads them.
  std::map<std::string, std::string> StoredLayout() {
    TSettings s;
    TSettingsStore(FPlaces).Load(s);
    return {s.Layout.begin(), s.Layout.end()};
  }
};

TEST_F(CustomizerTest, CustomizeIsEnabledAndTheLayoutOfTheCustomizerSurvivesARestart) {
  QStringList edit;
  {
    auto w = Make();
    ASSERT_TRUE(w->Action("SpTBXItem132")->isEnabled());
    TCustomizer& c = Open(*w);
    QToolBar* tree = w->findChild<QToolBar*>("Toolbar1");
    // Find (TBXItem47) goes first on the Tree toolbar, a separator after it;
    // Undo leaves the Edit toolbar.
    Drop(*tree, ButtonRect(*tree, 0).topLeft() + QPoint(1, 1), {"TBXItem47", "", -1});
    Drop(*tree, ButtonRect(*tree, 0).bottomRight() - QPoint(1, 1), {"-", "", -1});
    EXPECT_EQ(Buttons(*w, "Toolbar1").mid(0, 2), QStringList({"TBXItem47", "-"}));
    // A command from the list stays on the other toolbars that show it.
    EXPECT_TRUE(Buttons(*w, "Toolbar5").contains("TBXItem47"));
    const int undo = static_cast<int>(Buttons(*w, "Toolbar5").indexOf("TBXItem24"));
    ASSERT_GE(undo, 0);
    EXPECT_TRUE(c.DragDrop().DropOnList({"TBXItem24", "Toolbar5", undo}));
    edit = Buttons(*w, "Toolbar5");
    EXPECT_FALSE(edit.contains("TBXItem24"));
    // The Font toolbar shows icons and text, large; Cut gets Ctrl+Shift+X;
    // the Paragraph toolbar is hidden from the list.
    auto* list = c.findChild<QListWidget*>("ToolbarList");
    list->setCurrentRow(1);
    c.findChild<QComboBox*>("cbText")->setCurrentIndex(toIconsText);
    c.findChild<QComboBox*>("cbIcon")->setCurrentIndex(ioLarge);
    c.OnAskShortcut = [](const QString&, const QKeySequence&) { return QKeySequence("Ctrl+Shift+X"); };
    c.ChangeShortcutOf("TBXItem65");
    list->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar3")->isHidden());
    c.findChild<QPushButton*>("CloseButton")->click();
    // The close checks the menu and saves the settings with the layout.
    EXPECT_FALSE(w->Action("TBXItem138")->isChecked());
    const std::map<std::string, std::string> stored = StoredLayout();
    EXPECT_EQ(stored.count("State"), 1u);
    EXPECT_EQ(stored.at("Bar.Toolbar1").rfind("TBXItem47,-,", 0), 0u);
    EXPECT_EQ(stored.at("Look.Toolbar2"), "2,0");
    EXPECT_EQ(stored.at("Key.TBXItem65"), std::to_string(QKeySequence("Ctrl+Shift+X")[0].toCombined()));
    // What kept its built-in form is not written.
    EXPECT_EQ(stored.count("Bar.Toolbar8"), 0u);
    EXPECT_EQ(stored.count("Key.TBXItem64"), 0u);
  }
  auto w = Make();
  EXPECT_EQ(Buttons(*w, "Toolbar1").mid(0, 2), QStringList({"TBXItem47", "-"}));
  EXPECT_EQ(Buttons(*w, "Toolbar5"), edit);
  auto* font = w->findChild<QToolBar*>("Toolbar2");
  EXPECT_EQ(font->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(font->iconSize(), QSize(32, 32));
  EXPECT_EQ(w->Action("TBXItem65")->shortcut(), QKeySequence("Ctrl+Shift+X"));
  EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar3")->isHidden());
  EXPECT_FALSE(w->Action("TBXItem138")->isChecked());
}

TEST_F(CustomizerTest, DamagedLayoutValuesAreSkippedAndTheRestApplies) {
  const TLayoutValues values = {{"State", "zz-not-hex"},
                                {"State", "00ff00ff"},
                                {"MenuBar", "2"},
                                {"Bar.Toolbar1", "NoSuchCommand,-,TBXItem2,,|,TBXItem57"},
                                {"Bar.NoSuchBar", "TBXItem2"},
                                {"Bar.Calculator", ""},
                                {"Look.Toolbar2", "9,9"},
                                {"Look.Toolbar3", "3"},
                                {"Key.TBXItem65", "abc"},
                                {"Key.TBXItem64", "-5"},
                                {"Key.NoSuchCommand", "67108952"}};
  QKeySequence cut, copy;
  {
    auto plain = Make();
    cut = plain->Action("TBXItem65")->shortcut();
    copy = plain->Action("TBXItem64")->shortcut();
  }
  StoreSettings([&](TSettings& S) { S.Layout = values; });
  auto w = Make();
  EXPECT_EQ(Buttons(*w, "Toolbar1"), QStringList({"-", "TBXItem2", "|", "TBXItem57"}));
  // Exit stays on the System toolbar too: a command may sit on several bars.
  EXPECT_TRUE(Buttons(*w, "Toolbar8").contains("TBXItem57"));
  EXPECT_FALSE(w->findChild<QToolBar*>("Calculator")->actions().isEmpty());
  EXPECT_FALSE(w->menuBar()->isHidden());
  EXPECT_EQ(w->findChild<QToolBar*>("Toolbar2")->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(w->findChild<QToolBar*>("Toolbar3")->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(w->Action("TBXItem65")->shortcut(), cut);
  EXPECT_EQ(w->Action("TBXItem64")->shortcut(), copy);
  // The window saves a sound layout over the damaged one.
  w->SavePreferences();
  TSettings again;
  FStore->Load(again);
  for (const auto& [key, value] : again.Layout) EXPECT_NE(key, "Bar.NoSuchBar");
}

TEST_F(CustomizerTest, TheStoredLayoutLeavesTheSearchBarAndTheAttachmentsToTheProgram) {
  {
    auto w = Make();
    w->findChild<QWidget*>("SearchToolbar")->show();
    w->findChild<QDockWidget*>("Attachments")->show();
    w->SavePreferences();
  }
  auto w = Make();
  EXPECT_TRUE(w->findChild<QWidget*>("SearchToolbar")->isHidden());
  EXPECT_TRUE(w->findChild<QDockWidget*>("Attachments")->isHidden());
}

TEST_F(CustomizerTest, DropsMoveButtonsWithinAndBetweenToolbars) {
  auto w = Make();
  TCustomizer& c = Open(*w);
  QToolBar* tree = w->findChild<QToolBar*>("Toolbar1");
  QToolBar* system = w->findChild<QToolBar*>("Toolbar8");
  const QStringList before = Buttons(*w, "Toolbar1");
  ASSERT_GE(before.size(), 3);
  // The first button dropped on the second half of the third moves after it.
  const QRect third = ButtonRect(*tree, 2);
  Drop(*tree, QPoint(third.right() - 1, third.center().y()), {before[0], "Toolbar1", 0});
  QStringList expected = before;
  expected.move(0, 2);
  EXPECT_EQ(Buttons(*w, "Toolbar1"), expected);
  // Dropped on its own place nothing changes.
  const QRect first = ButtonRect(*tree, 0);
  Drop(*tree, first.topLeft() + QPoint(1, 1), {expected[0], "Toolbar1", 0});
  EXPECT_EQ(Buttons(*w, "Toolbar1"), expected);
  // To another toolbar's end.
  Drop(*system, QPoint(system->width() - 2, system->height() / 2), {expected[0], "Toolbar1", 0});
  EXPECT_EQ(Buttons(*w, "Toolbar8").last(), expected[0]);
  EXPECT_FALSE(Buttons(*w, "Toolbar1").contains(expected[0]));
  // A stale index (the button is no longer there) changes nothing.
  EXPECT_FALSE(c.DragDrop().DropOnList({expected[0], "Toolbar1", 0}));
  EXPECT_FALSE(c.DragDrop().DropOnList({"TBXItem2", "Toolbar1", 99}));
  // A separator taken off a toolbar is gone.
  ASSERT_TRUE(w->ToolbarLayout()->InsertCommand(*tree, 0, "-"));
  EXPECT_TRUE(c.DragDrop().DropOnList({"-", "Toolbar1", 0}));
  EXPECT_NE(Buttons(*w, "Toolbar1").value(0), "-");
  // Damaged drag data is no command.
  TDraggedCommand d;
  QMimeData bad;
  bad.setData(kCommandMimeType, "TBXItem2\nToolbar1\n-3");
  EXPECT_FALSE(ReadCommandMimeData(bad, d));
  bad.setData(kCommandMimeType, "TBXItem2");
  EXPECT_FALSE(ReadCommandMimeData(bad, d));
  bad.setData(kCommandMimeType, "\n\n");
  EXPECT_FALSE(ReadCommandMimeData(bad, d));
  // Once the customizer closes the toolbars take no drops.
  c.close();
  EXPECT_FALSE(tree->acceptDrops());
}

TEST_F(CustomizerTest, TheShortcutListLeavesOutInformationPaletteAndListItems) {
  auto w = Make();
  // Items the Recent and Password submenus make while they open.
  auto* recent = w->findChild<QMenu*>("RecentMenu");
  ASSERT_NE(recent, nullptr);
  recent->addAction("x")->setObjectName("ClearRecent");
  ASSERT_NE(w->PassPopupMenu(), nullptr);
  w->PassPopupMenu()->addAction("p")->setObjectName("PassEntry");
  QStringList names;
  for (QAction* a : CustomizerGetShortcutsList(*w)) names.push_back(a->objectName());
  for (const char* excluded :
       {"NodesItem", "CompressionItem", "AttachmentsItem", "IconsItem", "FileSizeItem", "ModifiedItem", "MaxUsersItem",
        "EncryptionItem", "InsertTableItem1", "TBXItem19", "ColorPalette1", "TBXColorItem1", "BackgroundItem1",
        "ClearRecent", "PassEntry"})
    EXPECT_FALSE(names.contains(excluded)) << excluded;
  // No item of the Export submenu, and no item that opens a submenu.
  for (QAction* a : w->findChild<QMenu*>("ExportMenu")->actions())
    if (!a->objectName().isEmpty()) {
      EXPECT_FALSE(names.contains(a->objectName())) << a->objectName().toStdString();
    }
  for (QAction* a : CustomizerGetShortcutsList(*w)) EXPECT_EQ(a->menu(), nullptr);
  for (const char* offered : {"TBXItem65", "TBXItem47", "TBXItem157", "SpTBXItem59", "InsPasswordItem", "TBXItem24"})
    EXPECT_TRUE(names.contains(offered)) << offered;
  EXPECT_EQ(names.removeDuplicates(), 0);
  TCustomizer& c = Open(*w);
  EXPECT_EQ(c.ShortcutNames(), names);
}

TEST_F(CustomizerTest, AShortcutInUseMovesOnlyWhenTheUserAgrees) {
  auto w = Make();
  TCustomizer& c = Open(*w);
  QAction* cut = w->Action("TBXItem65");
  QAction* find = w->Action("TBXItem47");
  const QKeySequence findBuiltIn = find->shortcut();
  cut->setShortcut(QKeySequence("Ctrl+Shift+K"));
  find->setShortcut(QKeySequence("Ctrl+F"));
  QString asked;
  bool agree = false;
  c.OnAskShortcut = [](const QString& Title, const QKeySequence& Current) {
    EXPECT_EQ(Title, "Change Shortcut");
    EXPECT_EQ(Current, QKeySequence("Ctrl+Shift+K"));
    return QKeySequence("Ctrl+F");
  };
  c.OnConfirm = [&](const QString& Question) {
    asked = Question;
    return agree;
  };
  c.ChangeShortcutOf("TBXItem65");
  EXPECT_TRUE(asked.startsWith("The shortcut is already being used by the \"" +
                               find->text().remove('&').section('\t', 0, 0) + "\" command.\n\rDo you want"))
      << asked.toStdString();
  EXPECT_TRUE(asked.endsWith("to the \"" + cut->text().remove('&') + "\" command?")) << asked.toStdString();
  EXPECT_EQ(cut->shortcut(), QKeySequence("Ctrl+Shift+K"));
  EXPECT_EQ(find->shortcut(), QKeySequence("Ctrl+F"));
  agree = true;
  c.ChangeShortcutOf("TBXItem65");
  EXPECT_EQ(cut->shortcut(), QKeySequence("Ctrl+F"));
  EXPECT_TRUE(find->shortcut().isEmpty());
  EXPECT_EQ(c.ShortcutShown("TBXItem65"), QKeySequence("Ctrl+F").toString(QKeySequence::NativeText));
  // An empty combination takes the shortcut away; a cancel changes nothing.
  c.OnAskShortcut = [](const QString&, const QKeySequence&) { return QKeySequence(); };
  c.ChangeShortcutOf("TBXItem65");
  EXPECT_TRUE(cut->shortcut().isEmpty());
  c.OnAskShortcut = [](const QString&, const QKeySequence&) { return std::optional<QKeySequence>(); };
  cut->setShortcut(QKeySequence("Ctrl+J"));
  c.ChangeShortcutOf("TBXItem65");
  EXPECT_EQ(cut->shortcut(), QKeySequence("Ctrl+J"));
  // "Default Options" puts the built-in shortcuts and buttons back.
  w->ToolbarLayout()->InsertCommand(*w->findChild<QToolBar*>("Toolbar1"), 0, "|");
  c.findChild<QPushButton*>("ResetButton")->click();
  EXPECT_EQ(find->shortcut(), findBuiltIn);
  EXPECT_NE(Buttons(*w, "Toolbar1").value(0), "|");
}

TEST_F(CustomizerTest, ASkinPickedInTheCustomizerIsPutOnAndColoursTheRuler) {
  std::filesystem::create_directories(FDir.Sub("prog/Skins"));
  std::ofstream(FDir.Sub("prog/Skins") + "/Blue.skn") << "#TitleBar1 { background-color: #123456; }\n";
  std::vector<QColor> ruler;
  auto w = Make([&](TVornQuillbox& W) { W.OnRulerSkinColor = [&](const QColor& C) { ruler.push_back(C); }; });
  // At start the stored "Human" is no skin here: the default look, button face.
  ASSERT_EQ(ruler.size(), 1u);
  EXPECT_EQ(ruler[0], QApplication::palette().color(QPalette::Button));
  TCustomizer& c = Open(*w);
  auto* skins = c.findChild<QComboBox*>("cbSkins");
  ASSERT_EQ(skins->count(), 2);
  EXPECT_EQ(skins->currentText(), "Default");
  skins->setCurrentText("Blue");
  EXPECT_EQ(w->Settings.Skin, "Blue");
  ASSERT_EQ(ruler.size(), 2u);
  EXPECT_EQ(ruler[1], QColor("#123456"));
  skins->setCurrentText("Default");
  EXPECT_EQ(w->Settings.Skin, "Default");
  qApp->setStyleSheet(QString());
}

TEST_F(CustomizerTest, TheDialogsTextsInEachLanguageKeepTheChosenOptions) {
  auto w = Make();
  TCustomizer& c = Open(*w);
  auto* tabs = c.findChild<QTabWidget*>("SpTBXTabControl1");
  auto* text = c.findChild<QComboBox*>("cbText");
  EXPECT_EQ(c.windowTitle(), "Toolbar Customization");
  EXPECT_EQ(tabs->tabText(0), "Toolbars");
  EXPECT_EQ(tabs->tabText(2), "Shortcuts");
  EXPECT_EQ(text->itemText(0), "Icons + Selective Text");
  EXPECT_EQ(c.findChild<QComboBox*>("cbIcon")->itemText(1), "Small images");
  EXPECT_EQ(c.findChild<QGroupBox*>("SpTBXGroupBox1")->title(), " options ");
  EXPECT_EQ(c.findChild<QPushButton*>("ResetButton")->text(), "Default Options");
  auto* commands = c.findChild<QTreeWidget*>("CommandsList");
  EXPECT_EQ(commands->topLevelItem(0)->text(0), "[ Separator ]");
  EXPECT_EQ(commands->topLevelItem(1)->text(0), "[ Blank Separator ]");
  text->setCurrentIndex(3);

  TLanguages& l = w->Languages();
  l.UILanguage = LangRussian;
  c.CustomizerShow();
  EXPECT_EQ(c.windowTitle(), "Настройка панелей инструментов");
  EXPECT_EQ(c.findChild<QLabel*>("cbTextLabel")->text(), "Текст:");
  EXPECT_EQ(text->currentIndex(), 3);

  // A language file's texts, with a blank around the two group captions;
  // no language file chosen does not matter here.
  l.UILanguage = LangFile;
  for (int id = 20001; id <= 20023; ++id) l.LangStrings.Set(id, "T" + std::to_string(id));
  c.CustomizerShow();
  EXPECT_EQ(c.windowTitle(), "T20001");
  EXPECT_EQ(tabs->tabText(1), "T20003");
  EXPECT_EQ(c.findChild<QPushButton*>("ChangeShortcut")->text(), "T20005");
  EXPECT_EQ(c.findChild<QGroupBox*>("SpTBXGroupBox1")->title(), " T20007 ");
  EXPECT_EQ(c.findChild<QGroupBox*>("SpTBXGroupBox2")->title(), " T20017 ");
  EXPECT_EQ(text->itemText(3), "T20011");
  EXPECT_EQ(text->currentIndex(), 3);
  EXPECT_EQ(commands->topLevelItem(1)->text(0), "T20023");
  EXPECT_EQ(CustomizerText(l, CustShortcutInUse), "T20020");
  // The language switch of the window reaches an open customizer.
  l.UILanguage = LangEnglish;
  w->ChangeLanguage();
  EXPECT_EQ(c.windowTitle(), "Toolbar Customization");
  EXPECT_EQ(c.findChild<QCheckBox*>("checkVisible")->text(), "Visible");
}

TEST_F(CustomizerTest, TheDialogStandsLargerThanItsContentsAndOpensOnce) {
  StoreSettings([](TSettings& S) { S.SkinnedHeader = false; });
  auto w = Make();
  TCustomizer& c = Open(*w);
  const QSize hint = c.sizeHint();
  EXPECT_EQ(c.size(), hint + QSize(25, 30));
  // A second Customize brings the open dialog forward.
  w->Action("SpTBXItem132")->trigger();
  EXPECT_EQ(w->Customizer(), &c);
  EXPECT_EQ(w->findChildren<TCustomizer*>().size(), 1);
}

}  // namespace
}  // namespace qbx
