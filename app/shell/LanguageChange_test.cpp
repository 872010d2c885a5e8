// Tests of the language change: the main window's texts worked out for each
// language (a language file's texts with their fixed parts, the items made
// from others), and a real window switched between English, Russian and a
// language file.
#include "app/shell/LanguageChange.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QDialog>

#include <fstream>
#include <set>

#include "app/shell/Main.h"
#include "app/shell/Prefs.h"
#include "app/shell/SearchBar.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// A language state with one language file whose [Data] holds Data.
struct TFileLanguage {
  // The file declares page 1250, so bytes above ASCII in Data are read in that page: \xFC arrives
  // as "ü". Info stands between the Codepage line and [Data], so a non-empty Info must end with
  // its own line break, or it would run into the section header.
  explicit TFileLanguage(const std::string& Data, const std::string& Info = "") {
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before it is listed and loaded below. Binary mode keeps the CR LF pairs and the page
    // 1250 bytes as written.
    std::ofstream(Dir.Sub("Languages") + "/test.lng", std::ios::binary)
        << "[Info]\r\nLanguage=Test\r\nCodepage=1250\r\n" << Info << "[Data]\r\n"
        << Data;
    L.ListLanguageFiles(Dir.Path() + "/Languages");
    // Entries 0 and 1 are English and Russian, so entry 2 is the first listed file; ChooseEntry
    // passes it on as file number 1.
    L.ChooseEntry(Dir.Path() + "/Languages", 2);
  }
  test::TTestDir Dir;
  TLanguages L;
};

std::string Caption(const TMainTextState& S, const char* Component) {
  const std::string* c = S.Get(Component, tpCaption);
  return c ? *c : "<none>";
}

TEST(MainTexts, EveryTextHasBothFormsWithTheSameLineBreaks) {
  // The range 2001 to 2294 has 294 numbers; less the five unused ones named below, that leaves the
  // 289 keys expected at the end.
  std::set<int32_t> keys;
  for (size_t i = 0; i < kMainTextCount; ++i) {
    const TMainText& t = kMainTexts[i];
    EXPECT_TRUE(keys.insert(t.Key).second) << t.Key;
    // The bounds are those of the second block of TLangStrings. A key outside the blocks could
    // never be filled by a language file and would read as empty.
    EXPECT_TRUE(t.Key >= 2001 && t.Key <= 2294) << t.Key;
    EXPECT_NE(std::string(t.English), "") << t.Key;
    EXPECT_NE(std::string(t.Russian), "") << t.Key;
    // Shortcuts and extensions are put after a TAB when the texts are worked out, so a TAB already
    // in the list would give the caption two.
    EXPECT_EQ(std::string(t.English).find('\t'), std::string::npos) << t.Key;
    // Compares only whether both forms contain a line break, not how many they contain.
    EXPECT_EQ(std::string(t.English).find("\n\r") != std::string::npos,
              std::string(t.Russian).find("\n\r") != std::string::npos)
        << t.Key;
    if (i > 0) {
      // The list must rise strictly by key. Where several keys name one component the last one
      // wins, so their order decides the caption.
      EXPECT_LT(kMainTexts[i - 1].Key, t.Key);
    }
  }
  // Keys 2130, 2158, 2173, 2174 and 2211 name no text of the window.
  EXPECT_EQ(keys.size(), 289u);
}

// Each row gives one component's text in both languages, so the same table is run twice. The rows
// cover fixed parts, shortcuts, copies, derived hints and titles, and texts without a key.
TEST(MainTexts, EnglishAndRussianWithTheirFixedPartsAndTheItemsMadeFromOthers) {
  TLanguages L;
  struct TCase {
    const char* Component;
    TTextProperty Property;
    const char* English;
    const char* Russian;
  } cases[] = {
      // The last key of a component wins: 2094 gives way to 2151.
      {"TBXItem3", tpCaption, "Node &Properties", "&Свойства узла"},
      {"SpTBXItem46", tpCaption, "RTF File\t.rtf", "Файл RTF\t.rtf"},
      {"TBXItem192", tpCaption, "Arc cosine\tARCCOS", "Арккосинус\tARCCOS"},
      {"Calendar1", tpFooter, "Today: ", "Сегодня: "},
      {"Toolbar1", tpChevronHint, "More Buttons|", "Другие кнопки|"},
      {"CalcEditItem1", tpHint, "Expression for Calculation, Example:\n\rROUND((14+82)*17-(SQR(4)/2+PI))-955",
       "Выражение для вычисления, например:\n\rROUND((14+82)*17-(SQR(4)/2+PI))-955"},
      // Shortcuts after a TAB.
      {"TBXItem80", tpCaption, "Dele&te Node\tDel", "&Удалить узел\tDel"},
      {"TBXItem84", tpCaption, "&Add Subnode\tAlt+Ins", "Добавить &подузел\tAlt+Ins"},
      {"TBXItem83", tpCaption, "Node &Properties\tEnter", "&Свойства узла\tEnter"},
      {"SpTBXItem22", tpCaption, "&Expand All\tCtrl+Right", "&Развернуть все\tCtrl+Right"},
      {"SpTBXItem60", tpCaption, "&Add Node\tIns", "&Добавить узел\tIns"},
      // Copies, also of a copy with its shortcut.
      {"SpTBXItem29", tpCaption, "&Back", "&Назад"},
      {"TBXItem151", tpCaption, "Dele&te Node\tDel", "&Удалить узел\tDel"},
      {"SpTBXItem61", tpCaption, "&Add Subnode\tAlt+Ins", "Добавить &подузел\tAlt+Ins"},
      {"TBXItem186", tpCaption, "&New", "&Создать"},
      {"TBXItem40", tpCaption, "&Print...", "&Печать..."},
      // The style box, the panels and the chevrons.
      {"StylesCombo", tpHint, "Style (Ctrl+0..9, Ctrl+\\)", "Стиль (Ctrl+0..9, Ctrl+\\)"},
      {"TreeBar", tpCaption, "Tree", "Дерево"},
      {"Calendar", tpCaption, "Calendar", "Календарь"},
      {"Toolbar10", tpCaption, "Tools", "Инструменты"},
      {"MenuToolbar", tpChevronHint, "More Buttons|", "Другие кнопки|"},
      // Key-less texts.
      {"PortableItem", tpHint, "Portable mode", "Переносной режим"},
      {"InsBookmarkItem1", tpCaption, "Bookmark...", "Закладка..."},
  };
  for (uint8_t lang : {LangEnglish, LangRussian}) {
    // No file is listed or loaded here: for the two built-in languages setting UILanguage is
    // enough, and one TLanguages serves both rounds.
    L.UILanguage = lang;
    std::optional<TMainTextState> s = TMainTextState::Compute(L);
    ASSERT_TRUE(s);
    for (const TCase& c : cases) {
      const std::string* text = s->Get(c.Component, c.Property);
      // Stops before the dereference below when the language sets no such text, and names the
      // component.
      ASSERT_TRUE(text) << c.Component;
      EXPECT_EQ(*text, lang == LangRussian ? c.Russian : c.English) << c.Component;
    }
  }
}

// The file sets only a few keys on purpose, so that the test sees both what a given text becomes
// and what a missing one leaves behind.
TEST(MainTexts, LanguageFileTextsTakeTheirFixedPartsAndLaterKeysWin) {
  TFileLanguage f(
      "2087=Eigenschaften A\r\n2151=&Eigenschaften\r\n2212=Betrag\r\n2282=Heute:\r\n2285=&Werkzeuge\r\n"
      "2283=Datum einf\xFCgen\r\n2163=Ausdruck:<br>1+2\r\n2235=RTF-Datei\r\n2187=Mehr\r\n2172=Stil\r\n"
      "2027=Kennwort...\r\n");
  // Makes sure the file was really listed and chosen; otherwise the checks below would be run
  // against another language.
  ASSERT_EQ(f.L.UILanguage, LangFile);
  std::optional<TMainTextState> s = TMainTextState::Compute(f.L);
  ASSERT_TRUE(s);
  // The file gives both 2087 and 2151 for this component; the higher key is applied later and
  // replaces "Eigenschaften A".
  EXPECT_EQ(Caption(*s, "TBXItem3"), "&Eigenschaften");
  // The shortcut is added to the caption that won, so the derived items must be made after all
  // keys have been applied.
  EXPECT_EQ(Caption(*s, "TBXItem83"), "&Eigenschaften\tEnter");
  EXPECT_EQ(Caption(*s, "TBXItem150"), "&Eigenschaften\tEnter");
  EXPECT_EQ(Caption(*s, "TBXItem191"), "Betrag\tABS");
  // The file's "Heute:" has no space at its end; the fixed part adds it.
  EXPECT_EQ(*s->Get("Calendar1", tpFooter), "Heute: ");
  EXPECT_EQ(Caption(*s, "SpTBXItem130"), "&Werkzeuge ");
  // Made from "&Werkzeuge " of the check above: the accelerator mark goes, the space of the fixed
  // part stays.
  EXPECT_EQ(Caption(*s, "Toolbar10"), "Werkzeuge ");
  // The byte \xFC of the file has become the UTF-8 "ü" of this source, which shows that the file
  // was read in its own page.
  EXPECT_EQ(Caption(*s, "SpTBXItem109"), "Datum einfügen ");
  // The "<br>" of the file's text has turned into the "\n\r" that the built-in texts use.
  EXPECT_EQ(*s->Get("CalcEditItem1", tpHint), "Ausdruck:\n\r1+2");
  EXPECT_EQ(Caption(*s, "SpTBXItem46"), "RTF-Datei\t.rtf");
  EXPECT_EQ(*s->Get("Toolbar9", tpChevronHint), "Mehr|");
  EXPECT_EQ(*s->Get("StylesCombo", tpHint), "Stil (Ctrl+0..9, Ctrl+\\)");
  EXPECT_EQ(Caption(*s, "InsPasswordItem1"), "Kennwort...");
  // A key the file lacks empties its caption; a caption with a fixed part keeps it.
  EXPECT_EQ(Caption(*s, "TBXItem185"), "");
  EXPECT_EQ(Caption(*s, "TBXItem186"), "");
  EXPECT_EQ(Caption(*s, "SpTBXItem47"), "\t.txt");
  // The shortcut is added even to an empty caption, so the item shows just the TAB and "Del".
  EXPECT_EQ(Caption(*s, "TBXItem80"), "\tDel");
  // Texts without a key, and their copies, keep what they show.
  EXPECT_EQ(s->Get("PortableItem", tpHint), nullptr);
  EXPECT_EQ(s->Get("InsBookmarkItem", tpCaption), nullptr);
  // The copy of an unset caption is unset as well, not set to an empty text, which would wipe what
  // the item shows.
  EXPECT_EQ(s->Get("InsBookmarkItem1", tpCaption), nullptr);
}

// LangID is a position in the list of EditorActionsLanguageName: 16 is "Russian", 5 is "German", 0
// is "English (US)" and 1 is "Byelorussian". Only "Russian" picks the Russian form of a text
// without a key; the other three rows give the English one.
TEST(MainTexts, EditorActionCaptionsWithoutAKeyTakeTheLanguageTheFilesLangIdSelects) {
  struct TCase {
    const char* LangID;
    const char* Split;
  } cases[] = {{"16", "Разделить &таблицу"}, {"5", "Split &Table"}, {"0", "Split &Table"}, {"1", "Split &Table"}};
  for (const TCase& c : cases) {
    TFileLanguage f("2294=Sortieren...\r\n", std::string("LangID=") + c.LangID + "\r\n");
    // Checks that the extra line landed in [Info] and was read as a number, before the captions
    // that depend on it are looked at.
    ASSERT_EQ(f.L.LangFiles.at(0).LangID, std::stoi(c.LangID));
    std::optional<TMainTextState> s = TMainTextState::Compute(f.L);
    ASSERT_TRUE(s);
    EXPECT_EQ(Caption(*s, "SplitTableItem"), c.Split) << c.LangID;
    EXPECT_EQ(Caption(*s, "SortTableItem"), "Sortieren...") << "a keyed text is the file's";
    EXPECT_EQ(s->Get("SaveTemplateItem", tpCaption), nullptr) << "the others keep what they show";
  }
}

TEST(MainTexts, ALanguageFileInUseWithoutAFileChosenChangesNothing) {
  TLanguages L;
  L.UILanguage = LangFile;
  // With no file listed CodePageOfLanguage would give 1252, so 1251 still standing at the end
  // proves that Run did not touch the page before it gave up.
  L.UICodePage = 1251;
  EXPECT_FALSE(TMainTextState::Compute(L));
  QObject window;
  TLanguageChange change;
  bool ran = false;
  // The flag shows that the texts functions are skipped too when the language sets nothing, not
  // just the window's own texts.
  change.Add([&](const TLanguages&) { ran = true; });
  EXPECT_FALSE(change.Run(window, L));
  EXPECT_FALSE(ran);
  EXPECT_EQ(L.UICodePage, 1251);
}

TEST(MainTexts, AttachmentColumnTitlesInTheCurrentLanguage) {
  // Qt allows no widget without an application object, so this comes before the tree.
  test::App();
  TLanguages L;
  QTreeWidget list;
  // One column for each of the texts 1081 to 1089: column i shows text 1081 + i, so column 8 shows
  // 1089.
  list.setColumnCount(9);
  L.UILanguage = LangRussian;
  SetAttachmentColumnTitles(list, L);
  EXPECT_EQ(list.headerItem()->text(0), "Имя файла");
  EXPECT_EQ(list.headerItem()->text(8).toStdString(), L.Text(1089));
  L.UILanguage = LangEnglish;
  // The second call on the same list must replace all nine Russian titles.
  SetAttachmentColumnTitles(list, L);
  QStringList titles;
  for (int i = 0; i < 9; ++i) titles << list.headerItem()->text(i);
  EXPECT_EQ(titles, (QStringList{"Filename", "Type", "Size", "Size in database", "Attributes", "File date",
                                 "Date added", "Node", "Description"}));
}

// The main window switched between the languages.
class LanguageChangeTest : public test::TMainWindowFixture {
protected:
  std::unique_ptr<TVornQuillbox> Make() { return NewWindow(test::NoBaseFlags(), test::TWindowMessages::Dropped); }
  const std::string FLangs = FDir.Sub("prog/Languages");
};

// What an object shows of a text.
QString Shown(QObject* O, TTextProperty Property) {
  // An action is not a widget, so it is handled first. Besides the hint it has only its text to
  // show, whatever other property is asked for.
  if (auto* a = qobject_cast<QAction*>(O)) return Property == tpHint ? a->toolTip() : a->text();
  auto* w = qobject_cast<QWidget*>(O);
  // A marker rather than an empty string, so that an object of an unexpected kind cannot pass for
  // one with an empty text.
  if (!w) return "<no widget>";
  if (Property == tpHint) return w->toolTip();
  if (Property == tpFooter) return w->property(kFooterProperty).toString();
  if (Property == tpChevronHint) {
    // The chevron is a button Qt itself makes inside the bar. It is found by Qt's own object name,
    // which differs between a menu bar and a toolbar.
    auto* b = w->findChild<QToolButton*>(qobject_cast<QMenuBar*>(w) ? "qt_menubar_ext_button" : "qt_toolbar_ext_button");
    return b ? b->toolTip() : "<no chevron>";
  }
  // From here on the caption is wanted. A menu, a label and a button each keep it in a property of
  // their own; toolbars and dock panels fall through to the window title.
  if (auto* m = qobject_cast<QMenu*>(w)) return m->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return w->windowTitle();
}

// The window's components, without the controls of its dialogs that
// happen to carry a component's name.
QList<QObject*> ComponentObjects(QObject& W, const std::string& Name) {
  QList<QObject*> out;
  // The search goes through all levels below the window, and several objects may carry the same
  // name.
  for (QObject* o : W.findChildren<QObject*>(QString::fromStdString(Name))) {
    bool inDialog = false;
    // The walk starts at the object itself, so a dialog that has the name is left out along with
    // the controls inside dialogs. It ends at W, which is not tested.
    for (QObject* p = o; p && p != &W; p = p->parent()) inDialog = inDialog || qobject_cast<QDialog*>(p);
    if (!inDialog) out << o;
  }
  return out;
}

// Every text of the window that the language list reaches, by object.
std::map<std::pair<QObject*, TTextProperty>, QString> AllTexts(TVornQuillbox& W, const TMainTextState& S) {
  // S only supplies the components and properties to look at; the values come from the live
  // objects. The key is the object and not the name, so objects sharing a name get entries of
  // their own.
  std::map<std::pair<QObject*, TTextProperty>, QString> texts;
  for (const auto& [key, text] : S.Texts())
    for (const std::string& name : ObjectNamesOf(key.first))
      for (QObject* o : ComponentObjects(W, name)) texts[{o, key.second}] = Shown(o, key.second);
  return texts;
}

// One window goes from English to Russian, then to a language file and back to English. The order
// matters: the checks under the language file count on Russian texts left from the step before.
TEST_F(LanguageChangeTest, EveryItemOfTheWindowSwitchesAtOnceAndSwitchingBackRestoresEnglish) {
  // Written before the window is made, so that the file is in place as the third entry of the
  // language list. Keys 1023 and 1043 are shared texts, the others are texts of the window.
  std::ofstream(FLangs + "/test.lng", std::ios::binary)
      << "[Info]\r\nLanguage=Test\r\nCodepage=1250\r\n[Data]\r\n2079=&Datei\r\n2151=&Eigenschaften\r\n"
         "2154=&L\xF6schen\r\n2187=Mehr Kn\xF6pfe\r\n2265=&Baum\r\n2235=RTF-Datei\r\n1023=Einf\xFCgen\r\n"
         "1043=Taste belegt.\r\n";
  auto w = Make();
  // Without an X server the hotkey cannot be taken: message 9 shows.
  ASSERT_TRUE(w->InfoBarVisible());
  const QString englishInfo = w->InfoText();
  EXPECT_EQ(englishInfo, " The hotkeys combination you selected cannot be assigned");
  TLanguages english;
  const std::optional<TMainTextState> en = TMainTextState::Compute(english);
  TLanguages russian;
  russian.UILanguage = LangRussian;
  const std::optional<TMainTextState> ru = TMainTextState::Compute(russian);
  ASSERT_TRUE(en && ru);
  // The record of the English start, compared in full with the window after the last switch.
  const auto start = AllTexts(*w, *en);
  // The window has most of the list's components already.
  EXPECT_GT(start.size(), 150u);
  const auto& englishTexts = start;

  // The argument is an entry of the language list: 0 is English, 1 Russian and 2 the first
  // language file.
  w->LanguageListChange(1);
  EXPECT_EQ(w->Languages().UILanguage, LangRussian);
  EXPECT_EQ(w->Languages().UICodePage, 1251);
  EXPECT_EQ(w->Settings.UILanguage, LangRussian);
  // Every object shows the Russian text of its component.
  for (const auto& [key, text] : ru->Texts()) {
    for (const std::string& name : ObjectNamesOf(key.first))
      for (QObject* o : ComponentObjects(*w, name)) {
        // Of a hint only the part before '|' is shown as the tooltip: "Другие кнопки|" shows
        // "Другие кнопки". Without a '|' find gives npos and substr keeps the whole text.
        QString expected = QString::fromStdString(key.second == tpHint || key.second == tpChevronHint
                                                      ? text.substr(0, text.find('|'))
                                                      : text);
        EXPECT_EQ(Shown(o, key.second), expected) << name;
        // Some texts may be alike in both languages, so a visible change is demanded only where
        // the two differ. This relies on English setting every key that Russian sets.
        if (text != *en->Get(key.first, key.second)) {
          // at throws for an object that was not there at the start, so the test also fails if the
          // switch replaces objects instead of changing their texts.
          EXPECT_NE(Shown(o, key.second), englishTexts.at({o, key.second})) << name;
        }
      }
  }
  // A hand-picked look at what a person sees.
  QStringList menus;
  for (QAction* a : w->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&Файл", "&Правка", "&Шрифт", "&Абзац", "&Вставка", "Т&аблица", "Пан&ели",
                                "&Дерево"}));
  EXPECT_EQ(w->Action("TreeDeleteItem")->text(), "&Удалить узел\tDel");
  EXPECT_EQ(w->Action("SpTBXItem46")->text(), "Файл RTF\t.rtf");
  // The Database submenu takes its caption; its Properties item keeps its own.
  EXPECT_EQ(w->findChild<QMenu*>("DatabaseMenu")->title(), "&База данных...");
  // An English caption under Russian is expected here: the language change gives this item no
  // text.
  EXPECT_EQ(w->Action("SpTBXSubmenuItem6")->text(), "&Properties...");
  EXPECT_EQ(w->findChild<QDockWidget*>("TreeBar")->windowTitle(), "Дерево");
  EXPECT_EQ(w->findChild<QToolBar*>("Toolbar8")->windowTitle(), "Система");
  EXPECT_EQ(w->findChild<QToolBar*>("Toolbar5")->findChild<QToolButton*>("qt_toolbar_ext_button")->toolTip(),
            "Другие кнопки");
  EXPECT_EQ(w->findChild<QComboBox*>("StylesCombo")->toolTip(), "Стиль (Ctrl+0..9, Ctrl+\\)");
  EXPECT_EQ(w->findChild<QLabel*>("InsertStatusBarItem")->text(), "Вставка");
  EXPECT_TRUE(w->findChild<QLabel*>("ColumnStatusBarItem")->text().startsWith("Столбец"));
  EXPECT_EQ(w->findChild<QLabel*>("PortableItem")->toolTip(), "Переносной режим");
  EXPECT_EQ(w->SearchBar()->ChkMatchCase()->text(), "Учитывать регистр");
  EXPECT_EQ(w->InfoText(), " Выбранное сочетание горячих клавиш не может быть назначено");

  // A language file overrides; what it lacks is empty; the search bar and
  // the texts without a key keep their Russian texts.
  w->LanguageListChange(2);
  EXPECT_EQ(w->Languages().UILanguage, LangFile);
  EXPECT_EQ(w->Languages().UICodePage, 1250);
  // The settings keep the file's name and not its entry number, as ChooseAtStart looks the file up
  // by name.
  EXPECT_EQ(w->Settings.LangFilename, "test.lng");
  EXPECT_EQ(w->menuBar()->actions()[0]->text(), "&Datei");
  // The file has no text for the Edit menu, so its caption becomes empty rather than staying
  // Russian.
  EXPECT_EQ(w->menuBar()->actions()[1]->text(), "");
  EXPECT_EQ(w->Action("TBXItemNodeProps")->text(), "&Eigenschaften");
  // Key 2151 reaches two objects: the item above with the bare caption and this one with the
  // shortcut added.
  EXPECT_EQ(w->Action("TreePropertiesItem")->text(), "&Eigenschaften\tEnter");
  EXPECT_EQ(w->Action("TreeDeleteItem")->text(), "&Löschen\tDel");
  EXPECT_EQ(w->Action("SpTBXItem46")->text(), "RTF-Datei\t.rtf");
  EXPECT_EQ(w->Action("SpTBXItem47")->text(), "\t.txt");
  // The file's "&Baum" loses its accelerator mark, as a panel title has no use for one.
  EXPECT_EQ(w->findChild<QDockWidget*>("TreeBar")->windowTitle(), "Baum");
  EXPECT_EQ(w->findChild<QToolBar*>("Calculator")->findChild<QToolButton*>("qt_toolbar_ext_button")->toolTip(),
            "Mehr Knöpfe");
  EXPECT_EQ(w->findChild<QLabel*>("InsertStatusBarItem")->text(), "Einfügen");
  // A message that is already on show changes with the language as well, here to the file's text
  // 1043.
  EXPECT_EQ(w->InfoText(), " Taste belegt.");
  // Still Russian only because entry 1 was chosen just before; the same holds for the other
  // Russian texts checked below.
  EXPECT_EQ(w->SearchBar()->ChkMatchCase()->text(), "Учитывать регистр");
  EXPECT_EQ(w->SearchBar()->BtnSearchUp()->toolTip(), "Искать вверх");
  EXPECT_EQ(w->findChild<QLabel*>("PortableItem")->toolTip(), "Переносной режим");
  EXPECT_EQ(w->Action("InsBookmarkItem")->text(), "Закладка...");
  // A dialog's control that shares a component's name takes none of the
  // window's texts (the Preferences dialog, not shown yet, has none).
  EXPECT_EQ(w->Prefs()->findChild<QLabel*>("SpTBXLabel1")->text(), "");

  // English again: every text is as it was at the start.
  w->LanguageListChange(0);
  EXPECT_EQ(w->Languages().UICodePage, 1252);
  // Compares the whole maps, so an object that appeared or vanished along the way fails the test
  // just like a wrong text.
  EXPECT_EQ(AllTexts(*w, *en), englishTexts);
  EXPECT_EQ(w->SearchBar()->ChkMatchCase()->text(), "Match case");
  EXPECT_EQ(w->findChild<QLabel*>("InsertStatusBarItem")->text(), "Insert");
  EXPECT_EQ(w->InfoText(), englishInfo);
}

TEST_F(LanguageChangeTest, ControlsAddedLaterJoinTheChange) {
  auto w = Make();
  // The window is the parent and deletes the box, so the plain pointer held by the function below
  // is good as long as the window lives.
  auto* box = new QCheckBox("Later", w.get());
  // Add only stores the function; it first runs at the next change. Until then the box shows the
  // text it was made with.
  w->LanguageChange().Add([box](const TLanguages& L) {
    box->setText(L.UILanguage == LangRussian ? QString::fromUtf8("Позже") : QString("Later"));
  });
  w->LanguageListChange(1);
  EXPECT_EQ(box->text(), "Позже");
  w->LanguageListChange(0);
  EXPECT_EQ(box->text(), "Later");
}

}  // namespace
}  // namespace qbx
