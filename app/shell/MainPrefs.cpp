// MainPrefs: the main window's side of the Preferences dialog: the dialog
// made at creation with what it asks of the window, its showing and closing,
// the tree's double-click setting and saving the settings.
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <stdexcept>

#include "app/editing/ColorMenu.h"
#include "app/editing/EditorFormatting.h"
#include "app/export/ExportNames.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/CommandLine.h"
#include "app/shell/Main.h"
#include "app/shell/Prefs.h"
#include "app/shell/PrefsStyles.h"
#include "app/shell/SpellCommands.h"
#include "app/shell/UpdateCheck.h"
#include "platform/SpellChecker.h"
#include "platform/SpellDictionary.h"

namespace qbx {

// Connects the Preferences dialog with the main window. BuildPreferences fills a set of callbacks
// through which the dialog acts on the tree, tray icon, spelling, skins and colour menu, then
// makes the dialog and adds its two colour modes to the menu. Several callbacks take their values
// from Settings when they are called, so Settings must be up to date by then. SavePreferences
// collects the window's settings before the store writes them, and shows the store's error text if
// the write fails.
void TVornQuillbox::SavePreferences() {
  CollectWindowSettings();
  if (!FStore.Save(Settings)) OnUserMessage(QString::fromStdString(FStore.GetLastError()));
}

// The tree and the colour menu must exist before this runs, and FSpell too if the dialog is to
// have dictionaries, as they are bound only here. The hooks are moved into the dialog, so each has
// to be set before it is made. They capture the window, which is also the dialog's parent.
void TVornQuillbox::BuildPreferences() {
  TPrefsHooks h;
  h.SavePreferences = [this] { SavePreferences(); };
  h.SetHotkey = [this] { SetHotkey(); };
  h.SetHideWhenInactive = [this] { SetHideWhenInactive(); };
  h.TransparentChecked = [this] { return Action("TBXItem177") && Action("TBXItem177")->isChecked(); };
  h.SetMainAlpha = [this](int32_t Alpha) { SetTransparentForm(this, Alpha); };
  h.RunAsAdmin = [](const std::string& Argument) {
    // The association is the user's own here: the program runs once more
    // with the switch, without raised rights, and the dialog waits for it.
    QProcess::execute(QCoreApplication::applicationFilePath(), {QString::fromStdString(Argument)});
  };
  h.IsAssociated = [] { return AssociationExists(TAssociationPlaces::ForThisUser()); };
  h.AutoStartOn = [] { return AutostartExists(TAssociationPlaces::ForThisUser()); };
  h.SetAutoStart = [this](bool On) {
    // On failure the message is the path of the autostart file.
    if (!SetAutostart(TAssociationPlaces::ForThisUser(), On))
      OnUserMessage(QString::fromStdString(AutostartFile(TAssociationPlaces::ForThisUser())));
  };
  h.LanguageListChange = [this](int32_t Entry) { LanguageListChange(Entry); };
  h.LanguageFileNames = [this] {
    std::vector<std::string> names;
    // Only the first ShownLangFileCount() entries are passed on, in order, so an index into names
    // is also an index into LangFiles.
    for (size_t i = 0; i < FLanguages.ShownLangFileCount(); ++i) names.push_back(FLanguages.LangFiles[i].Language);
    return names;
  };
  h.FillStyles = [this] { FFormatControls->FillStyles(); };
  h.CurTextStyleChanged = [this] { FFormatControls->CurTextStyleChanged(); };
  h.ChangeDoubleClick = [this] { ChangeDoubleClick(); };
  h.ApplyTreeBehaviour = [this] {
    FTree1->setSelectionBehavior(Settings.RowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    FTree1->setDragEnabled(Settings.DragDrop);
  };
  h.ApplyRootStyle = [this] { ApplyRootStyle(); };
  h.RootHasChildren = [this] {
    const QTreeWidgetItem* top = FTree1->topLevelItem(0);
    return top && top->childCount() > 0;
  };
  h.ApplyToAllNodes = [this] {
    if (FNoteBase && FNoteBase->IsOpen()) FNoteBase->ApplyDefaultStyleToAll();
  };
  h.SetTrayIconCycling = [this](bool On) {
    // Cycling needs a visible tray icon; switching it on while the icon is hidden stops the timer
    // instead.
    if (On && FTrayIcon1->isVisible()) FTrayCycleTimer->start();
    else FTrayCycleTimer->stop();
  };
  // The downloader takes the [Proxy] settings the close step has copied.
  h.SetProxy = [this](const std::string&, int32_t, const std::string&, const std::string&) {
    if (FUpdateCheck) FUpdateCheck->ApplyProxy();
  };
  h.StartUpdateCheck = [this] {
    if (FUpdateCheck) FUpdateCheck->Timer5Timer();
  };
  h.SetSpellOptions = [this] {
    if (FSpell) FSpell->SetSpellOptions();
  };
  h.UpdateSpellingItems = [this] {
    if (QAction* a = Action("SpellAutocheckItem1")) a->setChecked(Settings.LiveSpelling);
    if (QAction* a = Action("SpellAutocorrectItem1")) a->setChecked(Settings.LiveCorrect);
  };
  if (FSpell) BindPrefsDictionaries(h.Dictionaries);
  h.ShowPortableLabel = [this](bool Shown) { FPortableItem->setVisible(Shown); };
  h.PortableIniExists = [this] {
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent.
    return std::filesystem::exists(FStore.GetPlaces().PortableIni(), ec);
  };
  // Colours can be picked for the dialog even while the editor's colour
  // commands are disabled.
  h.EnableColorMenu = [this] {
    // Keeps the three states for RestoreColorMenu, so the two calls must come in pairs. A second
    // call before the restore would store the enabled states set here and lose the real ones.
    FColorMenuEnabled = {FColorMenu->StandardPalette()->isEnabled(), FColorMenu->AutoItem()->isEnabled(),
                         FColorMenu->MoreColorsItem()->isEnabled()};
    FColorMenu->StandardPalette()->setEnabled(true);
    FColorMenu->AutoItem()->setEnabled(true);
    FColorMenu->MoreColorsItem()->setEnabled(true);
  };
  h.RestoreColorMenu = [this] {
    FColorMenu->StandardPalette()->setEnabled(FColorMenuEnabled[0]);
    FColorMenu->AutoItem()->setEnabled(FColorMenuEnabled[1]);
    FColorMenu->MoreColorsItem()->setEnabled(FColorMenuEnabled[2]);
  };
  h.AttachColorMenu = [this](QToolButton* Button, int Tag) {
    // The menu is a child of its button and goes with it. Its object name is the button's with
    // "Menu" added.
    auto* menu = new QMenu(Button);
    menu->setObjectName(Button->objectName() + "Menu");
    FColorMenu->Attach(menu, Tag);
    Button->setMenu(menu);
  };
  h.SkinNames = [this] { return FSkins.Names(); };
  h.SetSkin = [this](const std::string& Name) {
    // The setting takes the name SetSkin returns, which need not be the one asked for, and is
    // stored before the window reacts to the change.
    Settings.Skin = FSkins.SetSkin(Name);
    CustomizerSkinChange();
  };
  h.ChangeUnits = [this] { ChangeUnits(Settings.Units); };
  h.MainCaptions = [this] {
    auto caption = [this](const char* Name) {
      QAction* a = Action(Name);
      // The mnemonic mark is dropped, so "&Bold" becomes "Bold"; a missing action gives an empty
      // text, so the array keeps its six places.
      return a ? a->text().remove('&') : QString();
    };
    auto hint = [this](const char* Name) {
      QAction* a = Action(Name);
      return a ? a->toolTip().remove('&') : QString();
    };
    return std::array<QString, 6>{caption("FontBold"),      caption("FontItalic"),       caption("FontUnderline"),
                                  caption("FontStrikeOut"), hint("TBXSubmenuItem10"), hint("FontBgColorSubmenu")};
  };
  h.ChooseProgram = [this](const QString& Title, const QString& Filter, const QString& Folder, const QString& Name) {
    // Without a folder the dialog starts in /usr/bin with the program's name filled in. Cancelling
    // returns an empty string.
    const QString start = Folder.isEmpty() ? QString("/usr/bin/") + Name : Folder + "/" + Name;
    return QFileDialog::getOpenFileName(this, Title, start, Filter).toStdString();
  };
  h.ChooseFolder = [this](const QString& Title, const QString& Start) {
    return QFileDialog::getExistingDirectory(this, Title, Start).toStdString();
  };
  h.OpenUrl = [](const QString& Url) { QDesktopServices::openUrl(QUrl(Url)); };
  h.ShowMessage = [this](const QString& Text) { OnUserMessage(Text); };
  // Name is taken by value, so CheckFilename works on the hook's own copy and the caller's string
  // stays as it was.
  h.CheckFilename = [](std::string Name) {
    CheckFilename(Name);
    return Name;
  };
  h.WinMajorVersion = WinMajorVersion;
  FPrefs = new TPrefsForm(Settings, FStore, FLanguages, std::move(h), this);

  // The colour menu's modes 12 and 13 edit the style shown on the Styles
  // page; every picked colour repaints the dialog's buttons.
  FColorMenu->Targets[12] = &FPrefs->StylesPage()->StyleFontColor;
  FColorMenu->Targets[13] = &FPrefs->StylesPage()->StyleBkColor;
  // The earlier handler is kept and called first, so the colour commands that were there before go
  // on working.
  auto apply = FColorMenu->OnApply;
  FColorMenu->OnApply = [this, apply](int Mode, int32_t Color) {
    if (apply) apply(Mode, Color);
    // Setting the current style again brings the picked colour into it. Mode 12 does this and
    // repaints the buttons, mode 5 only repaints, and mode 4 does neither.
    if (Mode == 12 || Mode == 13) FPrefs->SetCurrStyle(FPrefs->StylesPage()->CurStyleIndex);
    if (Mode >= 5) FPrefs->RepaintColorButtons();
  };
  connect(FTree1, &QTreeWidget::itemDoubleClicked, this, [this] { Tree1DblClick(); });
  // A hook set before this point is kept, so the dialog's modal run can be replaced.
  if (!OnShowPreferences) OnShowPreferences = [this] { FPrefs->exec(); };
  UpdatePreferencesItems();
}

// The callbacks hold a reference to FSpell's checker, so FSpell must outlive the dialog. Setting
// or creating a custom dictionary reports failure by throwing, with the name as the text, so the
// caller has to catch it.
void TVornQuillbox::BindPrefsDictionaries(TPrefsDictionaries& D) {
  plat::TSpellChecker& checker = FSpell->Checker();
  const std::vector<std::string>& folders = checker.DictionaryFolders();
  // The program's folder and the user's, as the checker was started with.
  if (folders.size() >= 2) {
    D.ProgramFolder = folders[0];
    D.UserFolder = folders[1];
  }
  D.AvailableMain = [&checker] {
    std::vector<TPrefsDictionaries::TMain> list;
    for (const std::string& name : checker.AvailableMainDictionaries()) list.push_back({name, name});
    return list;
  };
  D.ConfiguredMain = [&checker] { return checker.ActiveMainDictionaries(); };
  // The old list is cleared first, so Names replaces it and is activated in its own order; an
  // empty list leaves no main dictionary active.
  D.SetConfiguredMain = [&checker](const std::vector<std::string>& Names) {
    checker.ClearMainDictionaries();
    for (const std::string& name : Names) checker.ActivateMainDictionary(name);
  };
  D.AvailableCustom = [&checker] { return checker.AvailableCustomDictionaries(); };
  D.SetActiveCustom = [&checker](const std::string& Name) {
    if (!checker.SetActiveCustomDictionary(Name)) throw std::runtime_error(Name);
  };
  // UserFolder is copied when the lambda is made, so it must be set above. With folder "/u",
  // "my.dic" is saved as "/u/my.dic"; an empty folder throws before anything is saved.
  D.CreateCustom = [this, User = D.UserFolder](const std::string& FileName) {
    plat::TCustomDictionary dictionary(User + "/" + FileName);
    if (User.empty() || !FSpell->SaveDictionary(dictionary)) throw std::runtime_error(FileName);
  };
  D.EditCustom = [this] { FSpell->ShowDicEdit(FPrefs, QString::fromStdString(Settings.DicCustom)); };
}

void TVornQuillbox::ClosePreferences() {
  if (FPrefs && FPrefs->isVisible()) FPrefs->close();
}

// Starts from the top item's present style and replaces only the font's name, size and style, so
// its other properties are kept. An empty tree is left alone.
void TVornQuillbox::ApplyRootStyle() {
  QTreeWidgetItem* top = FTree1->topLevelItem(0);
  if (!top) return;
  TNoteItemStyle style = ItemStyleOf(*top);
  // Only the low four bits of the font style are passed on: 0x13 becomes 0x3.
  const TNoteItemStyle font =
      TopItemStyle(TTreeFont{Settings.TreeFontName, Settings.TreeFontSize, Settings.TreeFontColor,
                             Settings.TreeFontStyle & 0xF},
                   style.Caption);
  style.FontName = font.FontName;
  style.FontSize = font.FontSize;
  style.FontStyle = font.FontStyle;
  ApplyItemStyle(*top, style);
}

// With 0 the tree itself expands on a double click; with 1 to 3 that is off, so it cannot happen
// alongside the work of Tree1DblClick. Other values leave the tree as it is.
void TVornQuillbox::ChangeDoubleClick() {
  switch (Settings.DoubleClick) {
    case 0: FTree1->setExpandsOnDoubleClick(true); break;
    case 1: case 2: case 3: FTree1->setExpandsOnDoubleClick(false); break;
    default: break;
  }
}

void TVornQuillbox::Tree1DblClick() {
  QTreeWidgetItem* item = FTree1->currentItem();
  // An item without a parent is the root, which can be neither renamed nor opened for its
  // properties here.
  if (!item || !item->parent() || ReadOnlyMode || !FNoteBase || !FNoteBase->IsOpen()) return;
  if (Settings.DoubleClick == 1) FNoteBase->RenameNode();
  else if (Settings.DoubleClick == 2) TBXItemNodePropsClick();
}

}  // namespace qbx
