// SpellCommands: the main window's spelling. It owns the spell checker, the
// live spelling of the editor and the custom dictionary editor; chooses the
// dictionaries from the settings at start and writes the active ones back at
// exit; pushes the spelling options (SetSpellOptions); runs the checks with
// the spelling dialog; builds the spelling part of the editor's popup; and
// corrects the typed word (LiveCorrect), which the editor's key hook asks for
// on Space, Tab and Enter.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/editing/SpellCheckRun.h"
#include "platform/SpellChecker.h"

class QAction;
class QMenu;
class QWidget;

namespace qbx {

class TDicEdit;
class TLanguages;
class TLiveSpelling;
class TNoteEditor;
class TSpelling;
struct TSettings;
struct TSettingsPlaces;

// The option bits of the settings of section [Speller].
uint32_t SpellOptionBits(const TSettings& S);

// The file of the suggestions this user picked: "<user>.adl" in the folder
// "Dictionaries" of the program's folder, or in the user's own dictionary
// folder UserFolder when the program's cannot be written (an installed
// program's folder). UserName is made a file name first.
std::string LearningFileOf(const std::string& ProgramFolder, const std::string& UserFolder, std::string UserName);
// The login name of the user running the program.
std::string CurrentUserName();

class TSpellCommands : public QObject {
  Q_OBJECT
public:
  // All not owned; they outlive this object. Window: the main window, the
  // dialogs' parent.
  TSpellCommands(TSettings& Settings, const TLanguages& Languages, TNoteEditor& Editor, QWidget& Window);
  ~TSpellCommands() override;

  // The main window's hooks.
  std::function<void(int)> ShowInfoMsg, HideInfoMsg;
  // Before a check's dialog shows: the Find/Replace dialog closes and the
  // search bar hides.
  std::function<void()> BeforeCheck;
  std::function<void(bool)> SetUpdatingControls;
  // After the spelling changed the document: the editor's state refreshed.
  std::function<void()> EditorChanged;
  std::function<void(const QString&)> UserMessage;
  // Whether the editor takes edits now (a note shown, the base writable).
  std::function<bool()> EditorWritable;

  // Start: the dictionary folders (the program's and the user's, the
  // system's word lists, and the Documents folder's when it exists), the
  // main dictionaries of Dictionaries that are offered, DicCustom when it
  // is offered, the learnt suggestions of UserName, the phonetic bounds and
  // the options. SystemFolder: where the system keeps its word lists.
  void Start(const TSettingsPlaces& Places, const std::string& SystemFolder = "/usr/share/hunspell",
             const std::string& UserName = CurrentUserName());
  // At exit: Dictionaries from the active main dictionaries.
  void StoreDictionaries();
  // The options from the settings to the checker; live spelling started
  // again with LiveSpelling on, its underlines cleared with it off.
  void SetSpellOptions();

  // The checks (kind 0 selected, 1 from the caret, 2 all, 3 smart). One
  // that finds nothing to report shows info message 8 at once.
  void CheckSpelling(TSpellCheckKind Kind);
  // The Autocheck and Autocorrect items.
  void SpellAutocheckItem1Click(bool Checked);
  void SpellAutocorrectItem1Click(bool Checked);

  // The editor popup's spelling part, built as the popup opens: the
  // suggestions of last time removed, then for a misspelt word at the
  // caret its suggestions at the top (or one disabled "no suggestions"
  // item) and AddWord, Ignore and Separator shown; else those hidden.
  void EditPopupMenuPopup(QMenu& Popup, QAction& AddWord, QAction& Ignore, QAction& Separator);
  void AddWordItem2Click();
  void IgnoreWordItem2Click();

  // Saves the custom dictionary (its folder made when missing); a failure
  // goes to UserMessage.
  bool SaveDictionary(plat::TCustomDictionary& Dictionary);
  // Learns that Choice was picked among the suggestions for the misspelt
  // Word, saved at once (the folder made when missing); a failed save goes
  // to UserMessage.
  void SuggestionPicked(const QString& Word, const QString& Choice);
  // The custom dictionary editor over the Preferences dialog Prefs.
  void ShowDicEdit(QWidget* Prefs, const QString& Caption);

  plat::TSpellChecker& Checker() { return FChecker; }
  TLiveSpelling& Live() { return *FLive; }
  // The running check's dialog; nullptr when none runs.
  TSpelling* SpellDialog() const;
  TDicEdit* DicEdit() const { return FDicEdit; }
  // The correction of the word before the caret; true when one was made.
  bool AutoCorrectWord();

private:
  void SpellMenuItemClick(const QString& Suggestion);

  TSettings& FSettings;          // not owned
  const TLanguages& FLanguages;  // not owned
  TNoteEditor& FEditor;          // not owned
  QWidget& FWindow;              // not owned
  plat::TSpellChecker FChecker;
  TLiveSpelling* FLive = nullptr;       // owned by the editor's document
  QPointer<TSpelling> FDialog;          // the running check's dialog, owned by the window
  TDicEdit* FDicEdit = nullptr;         // owned by the window
};

}  // namespace qbx
