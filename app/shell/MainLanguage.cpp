// MainLanguage: the main window's part in the language: the change of the
// language and the texts functions of the controls that the window builds.
#include <QAbstractItemView>
#include <QLabel>

#include "app/editing/EditorCommands.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/InfoBar.h"
#include "app/shell/Main.h"
#include "app/shell/SearchBar.h"
#include "app/shell/WelcomePanel.h"

namespace qbx {

void TVornQuillbox::BuildLanguageChange() {
  TLanguageChange& change = FLanguageChange;
  change.Add([this](const TLanguages& L) { FSearchBar->SetTexts(L.UILanguage); });
  // The status bar: the caret's line and column through the editor's own
  // handlers, and whether typing inserts or overwrites.
  change.Add([this](const TLanguages& L) {
    TEditorCommands& c = *FEditorCommands;
    c.LineFormat = QString::fromStdString(L.Text(1020));
    c.ColumnText = QString::fromStdString(L.Text(1021));
    c.ClearQuestion = QString::fromStdString(L.Text(1003));
    c.CaretMove();
    c.Select();
    UpdateInsertModeCaption();
  });
  change.Add([this](const TLanguages&) {
    if (auto* list = findChild<QAbstractItemView*>("ListView1")) SetAttachmentColumnTitles(*list, FLanguages);
  });
  // The welcome hints' picture after the new text of "Press".
  change.Add([this](const TLanguages&) { FWelcome->Arrange(); });
  // The info bar's current message, again in the new language.
  change.Add([this](const TLanguages&) { ShowInfoMsg(0); });
}

void TVornQuillbox::ChangeLanguage() { FLanguageChange.Run(*this, FLanguages); }

void TVornQuillbox::LanguageListChange(int32_t Entry) {
  FLanguages.ChooseEntry(LanguagesFolder, Entry);
  Settings.UILanguage = FLanguages.UILanguage;
  if (FLanguages.UILanguage == LangFile)
    Settings.LangFilename = FLanguages.LangFiles[FLanguages.LangFileIndex - 1].FileName;
  ChangeLanguage();
}

}  // namespace qbx
