// Prefs: the Preferences dialog, TPrefsForm. Six pages (General, Interface,
// Spellcheck, Security, Internet, Styles) whose controls each stand for one
// settings variable. Most controls write their variable as they change; the
// browser, proxy and backup-folder group is copied by the close step. Every
// way of closing applies and saves all settings: there is no cancel. Besides
// the settings the dialog switches autostart at login and the file
// association of note bases, and lists the spell checker's dictionaries.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/Settings.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QScrollArea;

namespace qbx {

class TLanguages;
class TStylesPage;
class THotKeyEdit;

// The spell checker's dictionaries as the dialog lists and changes them.
// Unset functions stand for a checker without dictionaries.
struct TPrefsDictionaries {
  struct TMain {
    std::string FileName;
    std::string DisplayName;
  };
  // The available main dictionaries, in the checker's order.
  std::function<std::vector<TMain>()> AvailableMain;
  // The file names of the checker's configured main dictionaries, and
  // setting them.
  std::function<std::vector<std::string>()> ConfiguredMain;
  std::function<void(const std::vector<std::string>&)> SetConfiguredMain;
  // The available custom dictionaries' files (with their folders).
  std::function<std::vector<std::string>()> AvailableCustom;
  std::function<void(const std::string& FileName)> SetActiveCustom;
  // Creates the custom dictionary FileName (no folder) in the checker's folder.
  std::function<void(const std::string& FileName)> CreateCustom;
  // Removes Path from the checker's list of custom dictionaries.
  std::function<void(const std::string& Path)> ForgetCustom;
  // The folder "Dictionaries" beside the program and the user's dictionary
  // folder, where Delete looks for a custom dictionary's file.
  std::string ProgramFolder, UserFolder;
  // The custom dictionary editor; it enables the dialog when it closes.
  std::function<void()> EditCustom;
};

// What the dialog asks of the main window and the system.
struct TPrefsHooks {
  std::function<void()> SavePreferences;
  std::function<void()> SetHotkey;
  std::function<void()> SetHideWhenInactive;
  // The main window's Transparent command is checked; its alpha.
  std::function<bool()> TransparentChecked;
  std::function<void(int32_t Alpha)> SetMainAlpha;
  // Runs the program with Argument and waits for it to end.
  std::function<void(const std::string& Argument)> RunAsAdmin;
  // Whether note base files are associated with this program.
  std::function<bool()> IsAssociated;
  // Autostart at login: whether it is on, and switching it.
  std::function<bool()> AutoStartOn;
  std::function<void(bool On)> SetAutoStart;
  // Starts the update check at once.
  std::function<void()> StartUpdateCheck;
  // Switches to entry Entry of the language list (0 English, 1 Russian, n
  // the (n-1)th language file) and applies the language to the window.
  std::function<void(int32_t Entry)> LanguageListChange;
  // The language names of the listed language files.
  std::function<std::vector<std::string>()> LanguageFileNames;
  std::function<void()> FillStyles;
  std::function<void()> CurTextStyleChanged;
  std::function<void()> SetSpellOptions;
  std::function<void()> ChangeDoubleClick;
  std::function<void()> ChangeUnits;
  // The tree: row selection and drag permission from the settings, the
  // top item's style from the tree font settings, whether the top item has
  // children, and "Apply this to all nodes".
  std::function<void()> ApplyTreeBehaviour;
  std::function<void()> ApplyRootStyle;
  std::function<bool()> RootHasChildren;
  std::function<void()> ApplyToAllNodes;
  std::function<void(bool On)> SetTrayIconCycling;
  std::function<void()> SetFullSizeMenu;
  // The downloader's proxy.
  std::function<void(const std::string& Server, int32_t Port, const std::string& User, const std::string& Password)>
      SetProxy;
  std::function<void(bool Shown)> ShowPortableLabel;
  // The colour menu's palette items: their enabled state remembered and
  // enabled at showing, given back at close.
  std::function<void()> EnableColorMenu;
  std::function<void()> RestoreColorMenu;
  // Makes Button open the colour menu in mode Tag.
  std::function<void(QToolButton* Button, int Tag)> AttachColorMenu;
  // The spelling menu's Autocheck and Autocorrect items from the settings.
  std::function<void()> UpdateSpellingItems;
  // The main window's texts this dialog repeats: bold, italic, underline
  // and strike-out captions, the text colour and text background hints.
  std::function<std::array<QString, 6>()> MainCaptions;
  // The available skins and the current one; setting one by name.
  std::function<std::vector<std::string>()> SkinNames;
  std::function<void(const std::string& Name)> SetSkin;
  // File dialogs: a program file (Title, start Folder, Name), a folder; empty when cancelled.
  std::function<std::string(const QString& Title, const QString& Filter, const QString& Folder, const QString& Name)>
      ChooseProgram;
  std::function<std::string(const QString& Title, const QString& Start)> ChooseFolder;
  // Opens an address with the desktop's handler.
  std::function<void(const QString& Url)> OpenUrl;
  std::function<void(const QString& Text)> ShowMessage;
  // Whether the file "Quillbox.ini" lies in the program's folder.
  std::function<bool()> PortableIniExists;
  // A text made a usable file name.
  std::function<std::string(const std::string&)> CheckFilename;
  TPrefsDictionaries Dictionaries;
  // The system's major version; below 10 "Microsoft Edge" is disabled.
  int32_t WinMajorVersion = 10;
};

class TPrefsForm : public QDialog {
  Q_OBJECT
public:
  // Settings, Store, Languages: the main window's (not owned; they outlive the dialog).
  TPrefsForm(TSettings& Settings, TSettingsStore& Store, TLanguages& Languages, TPrefsHooks Hooks, QWidget* Parent);
  ~TPrefsForm() override;

  // The new-version option was toggled while the dialog was shown.
  bool ChkNewVersChanged = false;

  // The showing steps, and the close step (every way of closing runs it once).
  void FormShow();
  void FormClose();
  void ApplySettings();
  void Localize();
  // Stores the Styles page's fields into user style N (the colour menu calls
  // it after a colour was picked in mode 12 or 13).
  void SetCurrStyle(uint8_t N);
  // The colour buttons show the colours they stand for.
  void RepaintColorButtons();
  TStylesPage* StylesPage() const { return FStyles; }
  // The hooks, replaceable after creation (tests answer the file dialogs).
  TPrefsHooks& Hooks() { return FHooks; }
  THotKeyEdit* HotKeyField() const { return FHotKey; }
  bool Associated() const { return FAssociated; }

  // The handlers the controls run.
  void LanguageChange(int Index);
  void SkinChange(int Index);
  void TrackBar1Change(int Position);
  void TrackBarPressed();
  void TrackBarReleased();
  void AssociationClick();
  void BrowserButtonClick(int Tag);
  void BrowserGroupChange();
  void BackupFolderClick();
  void SpellOptionClick(int Tag, bool Checked);
  void BackupRadioClick(int Tag);
  void MainDictionaryChanged();
  void CustomDictionaryChange(int Index);
  void NewDictionaryClick();
  void DeleteDictionaryClick();
  void DictionaryOkClick();
  void DictionaryCancelClick();
  void ApplyToAllNodesClick();
  // The tree and document font size fields checked: no number or 0 gives 8.
  void TreeFontSizeExit();
  void EditorFontSizeExit();

protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QWidget* BuildGeneral();
  QWidget* BuildInterface();
  QWidget* BuildSpellcheck();
  QWidget* BuildSecurity();
  QWidget* BuildInternet();
  QScrollArea* Scrolled(QWidget* Page);
  QCheckBox* Check(QWidget* Parent, const char* Name, bool& Setting);
  QToolButton* ColorButton(QWidget* Parent, int Tag);
  void LoadControls();
  void FillDictionaries();
  void FillCustomDictionaries();
  void SetAssociationCaption();
  void UpdateBackupControls();
  void TreeFontStyleClick();
  std::string Text(int32_t Key) const;

  TSettings& FSettings;
  TSettingsStore& FStore;
  TLanguages& FLanguages;
  TPrefsHooks FHooks;
  bool FAssociated = false;
  bool FTrackDragging = false;
  bool FShown = false;
  bool FClosed = true;
  std::vector<std::string> FCustomFiles;
  std::vector<TPrefsDictionaries::TMain> FMainDictionaries;

  // Widgets, owned by the dialog.
  QTabWidget* FPages = nullptr;
  std::vector<QScrollArea*> FScrolls;
  std::vector<QToolButton*> FColorButtons;
  QComboBox* FLanguage = nullptr;
  QCheckBox* FNewVersion = nullptr;
  QCheckBox* FUseHotkey = nullptr;
  THotKeyEdit* FHotKey = nullptr;
  QCheckBox* FAutoStart = nullptr;
  QComboBox* FDoubleClick = nullptr;
  QSlider* FTrackBar = nullptr;
  QLabel* FTrackLabel = nullptr;
  QCheckBox* FDontHideIcon = nullptr;
  QRadioButton* FStoreFile = nullptr;
  QRadioButton* FStoreRegistry = nullptr;
  QPushButton* FAssociate = nullptr;
  QComboBox* FUnits = nullptr;
  QFontComboBox* FTreeFont = nullptr;
  QComboBox* FTreeFontSize = nullptr;
  std::array<QToolButton*, 4> FTreeStyle{};
  QPushButton* FApplyAll = nullptr;
  QFontComboBox* FEditorFont = nullptr;
  QComboBox* FEditorFontSize = nullptr;
  QComboBox* FSkin = nullptr;
  std::array<QCheckBox*, 11> FSpell{};
  QListWidget* FMainDicts = nullptr;
  QComboBox* FCustomDicts = nullptr;
  QToolButton* FNewDic = nullptr;
  QToolButton* FDeleteDic = nullptr;
  QToolButton* FEditDic = nullptr;
  QWidget* FDicPanel = nullptr;
  QLabel* FDicPanelLabel = nullptr;
  QLineEdit* FDicName = nullptr;
  int FDicPanelTag = 0;
  QCheckBox* FAutoBackup = nullptr;
  std::array<QCheckBox*, 5> FBackupEvents{};
  std::array<QRadioButton*, 3> FBackupMode{};
  QCheckBox* FUseBackupDir = nullptr;
  QLineEdit* FBackupDir = nullptr;
  QToolButton* FBackupDirButton = nullptr;
  QCheckBox* FDeleteOld = nullptr;
  QSpinBox* FOldDays = nullptr;
  QCheckBox* FShowBrowsers = nullptr;
  std::array<QCheckBox*, 10> FBrowser{};  // the nine with a path, then Edge
  std::array<QLineEdit*, 9> FBrowserPath{};
  std::array<QToolButton*, 9> FBrowserButton{};
  QCheckBox* FUseProxy = nullptr;
  QLineEdit* FServer = nullptr;
  QLineEdit* FPort = nullptr;
  QLineEdit* FUsername = nullptr;
  QLineEdit* FPassword = nullptr;
  QPushButton* FApply = nullptr;
  TStylesPage* FStyles = nullptr;
};

}  // namespace qbx
