// LanguageChange: the main window's texts worked out in the current language
// and set on the window's objects by name.
#include "app/shell/LanguageChange.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace qbx {
namespace {

// Popup items that show their shortcut: the item, the item whose caption
// it shows, the shortcut's text.
struct TShortcutCaption {
  const char* Item;
  const char* Source;
  const char* Shortcut;
};
// An item may be its own source, as SpTBXItem22 is: its caption is then replaced by itself plus a
// tab and the shortcut. Derive must therefore run only once on a state, or the shortcut would be
// added twice.
const TShortcutCaption kShortcutCaptions[] = {
    {"TBXItem80", "TBXItem1", "Del"},           {"TBXItem84", "SpTBXItem62", "Alt+Ins"},
    {"TBXItem83", "TBXItem3", "Enter"},         {"TBXItem81", "TBXItem4", "Ctrl+Down"},
    {"TBXItem82", "TBXItem5", "Ctrl+Up"},       {"SpTBXItem22", "SpTBXItem22", "Ctrl+Right"},
    {"SpTBXItem44", "SpTBXItem44", "Ctrl+Left"}, {"SpTBXItem60", "TBXItem2", "Ins"},
};

// Items that repeat another item's caption: the item, then its source. In
// this order, so that a copy of a copy sees its source's new caption.
const std::pair<const char*, const char*> kCaptionCopies[] = {
    {"SpTBXItem137", "SpTBXItem67"},
    {"SpTBXItem29", "SpTBXItem27"},
    {"SpTBXItem30", "SpTBXItem28"},
    {"SpTBXSubmenuItem7", "TBXItem184"},
    {"TBXSubmenuItem13", "TBXSubmenuItem11"},
    {"SpTBXSubmenuItem8", "TBXSubmenuItem16"},
    {"SpTBXSubmenuItem9", "TBXSubmenuItem14"},
    {"SpTBXSubmenuItem10", "TBXSubmenuItem6"},
    {"SpTBXSubmenuItem11", "TBXSubmenuItem12"},
    {"CutItem2", "TBXItem65"},
    {"CopyItem2", "TBXItem64"},
    {"PasteItem2", "TBXItem63"},
    {"SelectAllItem2", "TBXItem72"},
    {"TBXItem144", "TBXItem90"},
    {"TBXItem145", "TBXItem95"},
    {"TBXItem24", "TBXItem67"},
    {"TBXItem25", "TBXItem66"},
    {"TBXItem6", "TBXItem73"},
    {"TBXItem7", "TBXItem77"},
    {"TBXItem8", "TBXItem76"},
    {"TBXItem9", "TBXItem75"},
    {"TBXItem10", "TBXItem74"},
    {"TBXItem146", "InsLinkItem"},
    {"TBXItem163", "ObjPropertiesItem"},
    {"TBXItem150", "TBXItem83"},
    {"TBXItem148", "TBXItem82"},
    {"TBXItem147", "TBXItem81"},
    {"TBXItem149", "SpTBXItem60"},
    {"TBXItem151", "TBXItem80"},
    {"TBXItem71", "TBXItem45"},
    {"TBXItem70", "TBXItem46"},
    {"TBXItem69", "TBXItem47"},
    {"TBXItem60", "TBXItem40"},
    {"SpTBXItem35", "SpTBXItem33"},
    {"SpTBXItem36", "SpTBXItem34"},
    {"SpTBXItem61", "TBXItem84"},
    {"InsFileItem1", "InsFileItem"},
    {"InsPasswordItem1", "InsPasswordItem"},
    {"InsBookmarkItem1", "InsBookmarkItem"},
    {"InsEquationItem1", "InsEquationItem"},
    {"InsVideoItem1", "InsVideoItem"},
    {"TBXItem11", "TBXItem94"},
    {"TBXItem12", "TBXItem93"},
    {"TBXItem13", "TBXItem92"},
    {"TBXItem14", "TBXItem91"},
    {"TBXItem15", "TBXItem97"},
    {"TBXItem16", "TBXItem96"},
    {"TBXItem17", "TBXItem100"},
    {"TBXItem18", "TBXItem99"},
    {"WordWrapItem1", "TBXItem98"},
    {"NonPrintingItem1", "SpTBXItem23"},
    {"TBXItem51", "TBXItem107"},
    {"TBXItem50", "TBXItem108"},
    {"TBXItem49", "TBXItem109"},
    {"TBXItem48", "TBXItem110"},
    {"TBXItem53", "TBXItem112"},
    {"TBXItem52", "TBXItem111"},
    {"TBXItem54", "TBXItem113"},
    {"TBXItem56", "TBXItem128"},
    {"TBXItem55", "TBXItem129"},
    {"TBXItem27", "TBXItem122"},
    {"TBXItem28", "TBXItem123"},
    {"TBXItem29", "TBXItem124"},
    {"TBXItem30", "TBXItem125"},
    {"TBXItem31", "TBXItem126"},
    {"TBXItem32", "TBXItem127"},
    {"TBXItem41", "TBXItem62"},
    {"TBXItem39", "TBXItem61"},
    {"TBXItem40", "TBXItem60"},
    {"SpTBXSubmenuItem5", "SpTBXSubmenuItem6"},
    {"SpellCheckItem1", "SpTBXSubmenuItem4"},
    {"TBXItem186", "TBXItem185"},
    {"TBXItem187", "TBXItem184"},
    {"SpTBXSubmenuItem2", "PasteAsSubmenuItem2"},
};

// Panels whose title is an item's caption without its accelerator mark.
const std::pair<const char*, const char*> kPanelTitles[] = {
    {"Toolbar10", "SpTBXItem130"},
    {"Attachments", "SpTBXItem85"},
    {"Calendar", "SpTBXItem105"},
    {"TreeBar", "SpTBXItem106"},
};

// The toolbars that show Toolbar1's chevron hint.
const char* const kChevronBars[] = {"Toolbar2", "Toolbar3", "Toolbar4",  "Toolbar5",   "Toolbar6",    "Toolbar7",
                                    "Toolbar8", "Toolbar9", "Toolbar10", "Calculator", "MenuToolbar"};

// Components that this window's objects carry under another name.
const std::map<std::string, std::vector<std::string>>& OtherNames() {
  // The key is the component name used in the text tables, the value the object names that stand
  // for it in this window. Being a local static, the map is built at the first call and then
  // shared by all later ones.
  static const std::map<std::string, std::vector<std::string>> names = {
      {"TBXItem67", {"TBXItemUndo"}},
      {"TBXItem66", {"TBXItemRedo"}},
      {"SpTBXItem32", {"CloseDatabase"}},
      {"TBXItem104", {"TBXItemImport"}},
      {"TBXItem79", {"ExportMenu"}},
      {"SaveTemplateItem", {"TBXItemSaveTemplate"}},
      {"TBXItem61", {"TBXItemPreview"}},
      {"TBXItem62", {"TBXItemPageSetup"}},
      {"TBXItem40", {"TBXItemPrint"}},
      {"TBXItem159", {"TBXItemLock"}},
      {"TBXItem77", {"FontBold"}},
      {"TBXItem76", {"FontItalic"}},
      {"TBXItem75", {"FontUnderline"}},
      {"TBXItem74", {"FontStrikeOut"}},
      {"SpTBXItem33", {"FontSubscript"}},
      {"SpTBXItem34", {"FontSuperscript"}},
      {"TBXItem86", {"FontGrow"}},
      {"TBXItem87", {"FontShrink"}},
      {"SpTBXSubmenuItem14", {"CaseSubmenu"}},
      {"TBXItem94", {"AlignLeft"}},
      {"TBXItem93", {"AlignCenter"}},
      {"TBXItem92", {"AlignRight"}},
      {"TBXItem91", {"AlignJustify"}},
      {"TBXItem3", {"TBXItemNodeProps"}},
      {"TBXItem5", {"TBXItemMoveUp"}},
      {"TBXItem4", {"TBXItemMoveDown"}},
      {"TBXItem1", {"TBXItemDelete"}},
      {"TBXItem81", {"TreeMoveDownItem"}},
      {"TBXItem82", {"TreeMoveUpItem"}},
      {"SpTBXItem60", {"TreeAddItem"}},
      {"TBXItem83", {"TreePropertiesItem"}},
      {"TBXItem80", {"TreeDeleteItem"}},
      {"TBXSubmenuItem6", {"FontMenu"}},
      {"TBXSubmenuItem12", {"ParagraphMenu"}},
      {"TBXSubmenuItem14", {"InsertMenu"}},
      {"TBXSubmenuItem16", {"TableMenu"}},
      {"SpTBXSubmenuItem7", {"RecentMenu"}},
      {"SpTBXSubmenuItem6", {"DatabaseMenu"}},
      {"TBXItem186", {"TrayNew"}},
      {"TBXItem187", {"TrayOpen"}},
      {"TBXItem156", {"TrayLock"}},
      {"SpTBXSubmenuItem12", {"StyleSubmenu"}},
      {"SpTBXSubmenuItem10", {"PopupFontSubmenu"}},
      {"SpTBXSubmenuItem11", {"PopupParagraphSubmenu"}},
      {"SpTBXSubmenuItem8", {"PopupTableSubmenu"}},
      {"SpTBXSubmenuItem9", {"PopupInsertSubmenu"}},
  };
  return names;
}

// A hint's short part: the text before a "|".
QString ShortHint(const std::string& Hint) {
  // Without a "|" find gives npos and substr returns the whole hint. "Bold|Makes the text bold"
  // would give "Bold".
  return QString::fromStdString(Hint.substr(0, Hint.find('|')));
}

// The button a toolbar or menu bar shows for what does not fit.
QToolButton* ChevronButton(QWidget& Bar) {
  // Qt creates these buttons itself under the two fixed names. Only direct children are searched,
  // so the button of a bar nested inside this one is not taken by mistake. The result is null when
  // the bar has no such button.
  for (QToolButton* b : Bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->objectName() == "qt_toolbar_ext_button" || b->objectName() == "qt_menubar_ext_button") return b;
  return nullptr;
}

// The property means something different for each kind of object, so the kind is tested at run
// time. A pair that has no branch here, such as a footer for an action, is ignored without an
// error.
void SetText(QObject& Object, TTextProperty Property, const std::string& Text) {
  const QString text = QString::fromStdString(Text);
  if (auto* a = qobject_cast<QAction*>(&Object)) {
    if (Property == tpHint) a->setToolTip(ShortHint(Text));
    else if (Property == tpCaption || Property == tpText) a->setText(text);
    // An action is not a widget, so nothing below applies to it.
    return;
  }
  auto* w = qobject_cast<QWidget*>(&Object);
  // The search by name also finds objects that are neither actions nor widgets; they have no text
  // to set.
  if (!w) return;
  if (Property == tpHint) {
    w->setToolTip(ShortHint(Text));
  } else if (Property == tpFooter) {
    // The calendar draws its footer from this property (CalendarMenu).
    w->setProperty(kFooterProperty, text);
  } else if (Property == tpChevronHint) {
    // A bar without an extension button is skipped.
    if (QToolButton* b = ChevronButton(*w)) b->setToolTip(ShortHint(Text));
  } else if (Property == tpCaption || Property == tpText) {
    // Each class keeps its visible text in a different place. For toolbars and dock widgets the
    // window title is also the text of the action that toggles them, so their entries in a view
    // menu change with it. Widgets of other classes, such as combo boxes, keep their text.
    if (auto* m = qobject_cast<QMenu*>(w)) m->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (qobject_cast<QToolBar*>(w) || qobject_cast<QDockWidget*>(w) || qobject_cast<QMenuBar*>(w))
      w->setWindowTitle(text);
  }
}

}  // namespace

// The whole set of texts is worked out before any object is touched, so a language that cannot be
// used leaves the window unchanged. Texts with a key come first, then those without one, then the
// derived ones.
std::optional<TMainTextState> TMainTextState::Compute(const TLanguages& Languages) {
  const uint8_t lang = Languages.UILanguage;
  // A number above LangFile is no known language, and LangFile itself is usable only when a file
  // has been chosen; index 0 means none.
  if (lang > LangFile || (lang == LangFile && Languages.LangFileIndex == 0)) return std::nullopt;
  TMainTextState state;
  for (size_t i = 0; i < kMainTextCount; ++i) {
    const TMainText& t = kMainTexts[i];
    std::string text;
    if (lang == LangFile) {
      text = Languages.LangStrings.Get(t.Key);
      // Both flags apply only to texts from a file; the built-in texts are taken as they stand.
      if (t.Flag == tfFileLineBreaks) text = ReplaceLineBreakMarks(text);
      if (t.Flag == tfFileBlank) text += ' ';
    } else {
      text = lang == LangRussian ? t.Russian : t.English;
    }
    // The suffix is added in every language, after any blank that the flag has appended.
    state.Set(t.Component, t.Property, text + t.Suffix);
  }
  for (size_t i = 0; i < kKeylessTextCount; ++i) {
    const TKeylessText& t = kKeylessTexts[i];
    // Under a language file a text without a key is set only if it belongs to an editor action.
    // The others get no entry in the state at all, so ApplyMainTexts leaves what the object shows
    // at that moment.
    if (lang != LangFile) state.Set(t.Component, t.Property, lang == LangRussian ? t.Russian : t.English);
    else if (t.EditorAction) state.Set(t.Component, t.Property, ActionDialogText(Languages, {0, t.English, t.Russian}));
  }
  // Last, because it builds new captions from the ones stored above.
  state.Derive();
  return state;
}

// Null means that the language has no entry, which is different from an entry with an empty text;
// Derive relies on this to leave some copies alone. The pointer refers to the string inside the
// state and must not outlive it.
const std::string* TMainTextState::Get(const std::string& Component, TTextProperty Property) const {
  auto it = FTexts.find({Component, Property});
  return it == FTexts.end() ? nullptr : &it->second;
}

// A later text for the same component and property replaces the earlier one, which Derive uses to
// overwrite captions. Text is taken by value, so a string read from this state can be passed in.
void TMainTextState::Set(const std::string& Component, TTextProperty Property, std::string Text) {
  FTexts[{Component, Property}] = std::move(Text);
}

// A missing caption and an empty one look the same here. Code that must tell them apart calls Get.
std::string TMainTextState::Caption(const std::string& Component) const {
  const std::string* c = Get(Component, tpCaption);
  return c ? *c : std::string();
}

// The order matters. Shortcuts are added first, so that a copy includes them: TBXItem80 gets its
// caption with a tab and "Del", and TBXItem151 then copies the result. Panel titles and hints are
// built afterwards from the finished captions.
void TMainTextState::Derive() {
  for (const TShortcutCaption& s : kShortcutCaptions)
    Set(s.Item, tpCaption, Caption(s.Source) + '\t' + s.Shortcut);
  // A copy of a text that the language keeps (a key-less text under a
  // language file) keeps its own as well.
  for (const auto& [item, source] : kCaptionCopies)
    if (const std::string* c = Get(source, tpCaption)) Set(item, tpCaption, *c);
  // The doubled backslash in the source is a single one in the hint, which ends in "Ctrl+\)".
  Set("StylesCombo", tpHint, Caption("SpTBXSubmenuItem12") + " (Ctrl+0..9, Ctrl+\\)");
  for (const auto& [panel, item] : kPanelTitles) Set(panel, tpCaption, RmAp(Caption(item)));
  // Without a hint for Toolbar1 the other bars get no entry and keep their own.
  if (const std::string* chevron = Get("Toolbar1", tpChevronHint))
    for (const char* bar : kChevronBars) Set(bar, tpChevronHint, *chevron);
}

std::vector<std::string> ObjectNamesOf(const std::string& Component) {
  // The Database submenu opens the base's properties when clicked; here that
  // click is an item of the submenu that carries the submenu's name and keeps
  // its own caption.
  std::vector<std::string> names;
  // For SpTBXSubmenuItem6 the result is therefore only "DatabaseMenu", while TBXItem67 gives both
  // "TBXItem67" and "TBXItemUndo". A component without other names gives just itself.
  if (Component != "SpTBXSubmenuItem6") names.push_back(Component);
  const auto& other = OtherNames();
  if (auto it = other.find(Component); it != other.end()) names.insert(names.end(), it->second.begin(), it->second.end());
  return names;
}

namespace {

// The dialogs of the window name their controls after their own forms;
// a name that matches a component of the window is not that component.
bool InsideDialog(const QObject* O, const QObject& Window) {
  // The walk starts at the object itself, so a dialog counts as inside. It ends before Window, so
  // the window's own class plays no part.
  for (const QObject* p = O; p && p != &Window; p = p->parent())
    if (qobject_cast<const QDialog*>(p)) return true;
  return false;
}

}  // namespace

// The search covers all levels below Window but not Window itself, and every object with a
// matching name gets the text. A name that no object carries is passed over silently. Objects
// created after this call are not reached, so they need their texts set separately or by another
// run.
void ApplyMainTexts(QObject& Window, const TMainTextState& State) {
  for (const auto& [key, text] : State.Texts())
    for (const std::string& name : ObjectNamesOf(key.first))
      for (QObject* o : Window.findChildren<QObject*>(QString::fromStdString(name)))
        if (!InsideDialog(o, Window)) SetText(*o, key.second, text);
}

void SetAttachmentColumnTitles(QAbstractItemView& List, const TLanguages& Languages) {
  QAbstractItemModel* model = List.model();
  // A view that has no model yet has no headers to set.
  if (!model) return;
  // The titles are nine texts in a row, 1081 for column 0 to 1089 for column 8. The limit keeps a
  // wider model from picking up unrelated texts after them; a model with three columns takes 1081
  // to 1083.
  const int columns = std::min(model->columnCount(), 9);
  for (int i = 0; i < columns; ++i)
    model->setHeaderData(i, Qt::Horizontal, QString::fromStdString(Languages.Text(1081 + i)));
}

// Returns false when the language cannot be used, and in that case neither the code page nor any
// text has changed.
bool TLanguageChange::Run(QObject& Window, TLanguages& Languages) const {
  const std::optional<TMainTextState> state = TMainTextState::Compute(Languages);
  if (!state) return false;
  // Set before the functions below run, so that they already find the code page of the new
  // language.
  Languages.UICodePage = Languages.CodePageOfLanguage();
  ApplyMainTexts(Window, *state);
  // The registered functions run in list order after the window's own texts are in place, so a
  // function may replace a text that ApplyMainTexts has just set.
  for (const TTextsFunction& texts : FTexts) texts(Languages);
  return true;
}

}  // namespace qbx
