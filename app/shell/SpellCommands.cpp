// SpellCommands: the spelling of the main window, from the choice of the
// dictionaries to the checks, the popup and the correction while typing.
#include "app/shell/SpellCommands.h"

#include <QAction>
#include <QMenu>
#include <QTextDocument>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "app/editing/LiveSpelling.h"
#include "app/editing/NoteEditor.h"
#include "app/export/ExportNames.h"
#include "app/shell/DicEditForm.h"
#include "app/shell/Languages.h"
#include "app/shell/Settings.h"
#include "app/shell/SpellForm.h"

namespace qbx {
namespace {

// The Tags of the popup's suggestion items: 101 + the position, and the
// item that says there are none.
constexpr int kFirstSuggestionTag = 101;
// Above 100 like the suggestions' tags, so the clean-up at the next opening of the popup removes
// this item too.
constexpr int kNoSuggestionsTag = 300;

std::string DictionaryFolderOf(const std::string& Base) { return Base + "/Vorn Software/Dictionaries"; }

// The bounds of the phonetic suggestions the checker always works with.
constexpr plat::TPhoneticSettings kPhonetic{2, 2, 2};

// Whether files can be made in Folder, or Folder can be made.
bool CanWriteIn(const std::filesystem::path& Folder) {
  // A missing folder is judged by its nearest existing ancestor: for /opt/app/Dictionaries with
  // only /opt/app there, the answer is that of /opt/app. Something other than a folder in the way
  // gives false. The recursion ends at an empty parent or at the root, which is its own parent.
  // The error_code forms keep an unreadable path from throwing.
  std::error_code ec;
  if (std::filesystem::is_directory(Folder, ec)) return ::access(Folder.c_str(), W_OK) == 0;
  if (std::filesystem::exists(Folder, ec)) return false;
  const std::filesystem::path parent = Folder.parent_path();
  return !parent.empty() && parent != Folder && CanWriteIn(parent);
}

}  // namespace

// Asks the account database first, then the environment, and falls back to a fixed word, so the
// result is never empty.
std::string CurrentUserName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "user";
}

// UserName is taken by value because it is edited here: ".bob" becomes "user.bob" and an empty
// name becomes "user", giving "user.adl". The folder is only chosen, not made; SuggestionPicked
// makes it when there is something to save.
std::string LearningFileOf(const std::string& ProgramFolder, const std::string& UserFolder, std::string UserName) {
  CheckFilename(UserName);
  // No name that leaves the folder or hides the file.
  if (UserName.empty() || UserName.front() == '.') UserName = "user" + UserName;
  const std::string programDictionaries = ProgramFolder + "/Dictionaries";
  const std::string folder = CanWriteIn(programDictionaries) ? programDictionaries : UserFolder;
  return folder + "/" + UserName + ".adl";
}

// Each setting is paired with its bit and the bits of those switched on are joined; a new option
// needs a row here to reach the checker.
uint32_t SpellOptionBits(const TSettings& S) {
  uint32_t bits = 0;
  const std::pair<bool, uint32_t> table[] = {
      {S.LiveSpelling, plat::soLiveSpelling},     {S.LiveCorrect, plat::soLiveCorrect},
      {S.IgnoreUpcase, plat::soIgnoreUpcase},     {S.IgnoreNumbers, plat::soIgnoreNumbers},
      {S.IgnoreMarkup, plat::soIgnoreMarkup},     {S.IgnoreInternet, plat::soIgnoreInternet},
      {S.IgnoreQuoted, plat::soIgnoreQuoted},     {S.IgnoreAbbrev, plat::soIgnoreAbbrev},
      {S.SuggestMain, plat::soSuggestMain},       {S.PromptRepeated, plat::soPromptRepeated},
      {S.CorrectDual, plat::soCorrectDual},
  };
  for (auto [on, bit] : table)
    if (on) bits |= bit;
  return bits;
}

// The live spelling and the dictionary editor both work on FChecker, so they share its
// dictionaries and options. Saves asked for in the editor come back through SaveDictionary, which
// makes the folder and reports failures.
TSpellCommands::TSpellCommands(TSettings& Settings, const TLanguages& Languages, TNoteEditor& Editor, QWidget& Window)
    : FSettings(Settings), FLanguages(Languages), FEditor(Editor), FWindow(Window) {
  FLive = new TLiveSpelling(Editor, FChecker);
  FDicEdit = new TDicEdit(Languages, FChecker, &Window);
  FDicEdit->SaveDictionary = [this](plat::TCustomDictionary& D) { return SaveDictionary(D); };
}

TSpellCommands::~TSpellCommands() {
  // The dialog's run and the underlines use the checker, which goes now.
  delete FDialog.data();
  delete FLive;
}

TSpelling* TSpellCommands::SpellDialog() const { return FDialog.data(); }

// The order counts: the folders are named before dictionaries are activated from them, and the
// options come last because SetSpellOptions may start live spelling, which then finds the
// dictionaries in place.
void TSpellCommands::Start(const TSettingsPlaces& Places, const std::string& SystemFolder,
                           const std::string& UserName) {
  FChecker.AddDictionaryFolder(Places.ProgramFolder + "/Dictionaries");
  const std::string userFolder = DictionaryFolderOf(Places.ConfigFolder);
  FChecker.AddDictionaryFolder(userFolder);
  FChecker.SetCustomFolder(userFolder);
  const std::string documents = Places.DocumentsFolder + "/Vorn Quillbox/Dictionaries";
  std::error_code ec;
  if (std::filesystem::is_directory(documents, ec)) FChecker.AddDictionaryFolder(documents);
  if (!SystemFolder.empty()) FChecker.AddDictionaryFolder(SystemFolder);
  FChecker.ClearMainDictionaries();
  // Splits the setting at the commas and skips empty pieces, so "en,,de" activates en and de, and
  // an empty setting activates nothing.
  std::stringstream names(FSettings.Dictionaries);
  for (std::string name; std::getline(names, name, ',');)
    if (!name.empty()) FChecker.ActivateMainDictionary(name);
  FChecker.SetActiveCustomDictionary(FSettings.DicCustom);
  FChecker.SetLearningFile(LearningFileOf(Places.ProgramFolder, userFolder, UserName));
  FChecker.SetPhoneticSettings(kPhonetic);
  SetSpellOptions();
}

// The folder is made before learning because LearnSuggestion saves at once. A failure to make it
// is not reported here; the failing save that follows is.
void TSpellCommands::SuggestionPicked(const QString& Word, const QString& Choice) {
  const std::string file = FChecker.Learning().FileName();
  std::error_code ec;
  if (!file.empty()) std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  if (!FChecker.LearnSuggestion(Word.toStdString(), Choice.toStdString()) && UserMessage)
    UserMessage(QString::fromStdString(FChecker.LastError()));
}

// Writes the form that Start splits again: en and de become "en,de", and no active dictionary
// gives an empty setting.
void TSpellCommands::StoreDictionaries() {
  std::string joined;
  for (const std::string& name : FChecker.ActiveMainDictionaries()) joined += (joined.empty() ? "" : ",") + name;
  FSettings.Dictionaries = joined;
}

// The checker gets the options before live spelling starts again, so the new pass already follows
// them.
void TSpellCommands::SetSpellOptions() {
  FChecker.SetOptions(SpellOptionBits(FSettings));
  if (FSettings.LiveSpelling) FLive->Start();
  else FLive->Clear();
}

void TSpellCommands::SpellAutocheckItem1Click(bool Checked) {
  FSettings.LiveSpelling = Checked;
  SetSpellOptions();
}

void TSpellCommands::SpellAutocorrectItem1Click(bool Checked) {
  FSettings.LiveCorrect = Checked;
  SetSpellOptions();
}

// One check runs at a time, and none on a text that takes no edits; without an EditorWritable hook
// the editor counts as writable.
void TSpellCommands::CheckSpelling(TSpellCheckKind Kind) {
  if (FDialog || (EditorWritable && !EditorWritable())) return;
  if (BeforeCheck) BeforeCheck();
  if (HideInfoMsg) HideInfoMsg(8);
  auto* dialog = new TSpelling(FLanguages, FChecker, std::make_unique<TSpellCheckRun>(FEditor, FChecker, Kind), &FWindow);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // These wrappers look the hook up at each call, so a hook set or replaced after the dialog was
  // made still works, and an unset one does nothing.
  dialog->SetUpdatingControls = [this](bool On) {
    if (SetUpdatingControls) SetUpdatingControls(On);
  };
  dialog->EditorChanged = [this] {
    if (EditorChanged) EditorChanged();
  };
  dialog->DictionaryChanged = [this] {
    if (plat::TCustomDictionary* d = FChecker.ActiveCustomDictionary()) SaveDictionary(*d);
    if (FSettings.LiveSpelling) FLive->Start();
  };
  dialog->SuggestionPicked = [this](const QString& Word, const QString& Choice) { SuggestionPicked(Word, Choice); };
  // Joins the caret's rectangle with that of the selection's start, then maps the result from the
  // viewport to the screen, where the dialog compares it with its own frame.
  dialog->SelectionRect = [this] {
    QRect r = FEditor.cursorRect(FEditor.textCursor());
    QTextCursor start = FEditor.textCursor();
    start.setPosition(start.selectionStart());
    r = r.united(FEditor.cursorRect(start));
    return QRect(FEditor.viewport()->mapToGlobal(r.topLeft()), r.size());
  };
  dialog->CheckCompleted = [this] {
    if (ShowInfoMsg) ShowInfoMsg(8);
  };
  // Set before StartCheck, which can finish at once: Finished then clears the pointer. Set
  // afterwards, it would undo that clearing.
  FDialog = dialog;
  // A finished dialog goes later; the next check may start at once.
  dialog->Finished = [this] {
    FDialog = nullptr;
    FEditor.setFocus();
  };
  // By now done has run, so the completion message is shown and FDialog is already null.
  if (!dialog->StartCheck()) {
    // Nothing to report: the dialog never showed.
    delete dialog;
  }
}

// Runs in three steps: last time's suggestions go, the three fixed items move to the front and are
// hidden, and only a misspelling at the caret brings them back with new suggestions above.
void TSpellCommands::EditPopupMenuPopup(QMenu& Popup, QAction& AddWord, QAction& Ignore, QAction& Separator) {
  // The suggestions of last time lead the menu.
  while (!Popup.actions().isEmpty() && Popup.actions().first()->data().toInt() > 100) {
    // An action without data reads as 0 and ends the loop, so the menu's own items stay. The item
    // is taken out of the menu before it is deleted.
    QAction* old = Popup.actions().first();
    Popup.removeAction(old);
    delete old;
  }
  // The spelling items lead the rest of the menu, right after the suggestions.
  for (QAction* a : {&Separator, &Ignore, &AddWord}) {
    // Each goes to the front in turn, hence the reverse order: Separator, then Ignore before it,
    // then AddWord, leaving AddWord, Ignore, Separator. In an empty menu value(0) is null, and the
    // action is appended.
    Popup.removeAction(a);
    Popup.insertAction(Popup.actions().value(0), a);
  }
  AddWord.setVisible(false);
  Ignore.setVisible(false);
  Separator.setVisible(false);
  const std::optional<QTextCursor> misspelling = FLive->MisspellingAtCaret();
  if (!misspelling) return;
  // Selects the word, which also gives SpellMenuItemClick a selection to fall back on.
  FEditor.setTextCursor(*misspelling);
  const std::vector<std::string> suggestions = FChecker.Suggestions(misspelling->selectedText().toStdString());
  // Stays the same first item during the loop, so suggestions inserted before it keep the
  // checker's order.
  QAction* before = Popup.actions().isEmpty() ? nullptr : Popup.actions().first();
  const bool writable = !EditorWritable || EditorWritable();
  if (suggestions.empty()) {
    auto* none = new QAction(QString::fromStdString(FLanguages.Text(TxtNoSuggestions)), &Popup);
    none->setData(kNoSuggestionsTag);
    none->setEnabled(false);
    Popup.insertAction(before, none);
  }
  for (size_t i = 0; i < suggestions.size(); ++i) {
    const QString text = QString::fromStdString(suggestions[i]);
    auto* item = new QAction(text, &Popup);
    item->setData(kFirstSuggestionTag + static_cast<int>(i));
    item->setEnabled(writable);
    // The text is captured by value because the click comes after the loop's variables are gone.
    connect(item, &QAction::triggered, this, [this, text] { SpellMenuItemClick(text); });
    Popup.insertAction(before, item);
  }
  AddWord.setVisible(true);
  Ignore.setVisible(true);
  Separator.setVisible(true);
}

// Looks for the misspelling again at the click and otherwise takes the selection the popup made;
// with neither, nothing changes.
void TSpellCommands::SpellMenuItemClick(const QString& Suggestion) {
  const std::optional<QTextCursor> misspelling = FLive->MisspellingAtCaret();
  QTextCursor c = misspelling ? *misspelling : FEditor.textCursor();
  if (!c.hasSelection()) return;
  // Learnt before the insertion, which replaces the selected word and so would lose it.
  SuggestionPicked(c.selectedText(), Suggestion);
  c.insertText(Suggestion);
  FEditor.setTextCursor(c);
  if (EditorChanged) EditorChanged();
}

void TSpellCommands::AddWordItem2Click() {
  const std::optional<QTextCursor> misspelling = FLive->MisspellingAtCaret();
  plat::TCustomDictionary* dic = FChecker.ActiveCustomDictionary();
  if (!misspelling || !dic) return;
  // Saved only when AddIgnore reports success; the check below starts again either way, to bring
  // the underlines up to date.
  if (dic->AddIgnore(misspelling->selectedText().toStdString())) SaveDictionary(*dic);
  FLive->Start();
}

void TSpellCommands::IgnoreWordItem2Click() {
  const std::optional<QTextCursor> misspelling = FLive->MisspellingAtCaret();
  if (!misspelling) return;
  // Only the checker is told; no dictionary is changed or saved, unlike in AddWordItem2Click.
  FChecker.IgnoreForRun(misspelling->selectedText().toStdString());
  FLive->Start();
}

// A failure to make the folder is passed over, since Save then throws and its message goes to the
// user. False tells the caller that the dictionary was not written.
bool TSpellCommands::SaveDictionary(plat::TCustomDictionary& Dictionary) {
  try {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Dictionary.FileName()).parent_path(), ec);
    Dictionary.Save();
    return true;
  } catch (const plat::Exception& e) {
    if (UserMessage) UserMessage(QString::fromStdString(e.GetMessage()));
    return false;
  }
}

void TSpellCommands::ShowDicEdit(QWidget* Prefs, const QString& Caption) {
  FDicEdit->ShowFor(Prefs, FSettings.DicCustom, Caption);
}

// The qualification is needed: inside the class the plain name finds this member, which takes no
// arguments, and hides the free function.
bool TSpellCommands::AutoCorrectWord() { return qbx::AutoCorrectWord(FEditor, FChecker); }

}  // namespace qbx
