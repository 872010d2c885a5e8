// MainSearch: the main window's part in searching: the search bar and its
// buttons, the commands Find..., Find Next and Replace..., the Find/Replace
// dialog, and what stops a walk through the notes (a click in the tree).
#include "app/shell/Main.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QToolBar>
#include <QTreeWidget>

#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/TextSearch.h"
#include "app/shell/InfoBar.h"
#include "app/shell/NoteSearch.h"
#include "app/shell/ReplaceForm.h"
#include "app/shell/SearchBar.h"

namespace qbx {
namespace {

// Sets a flag at every mouse press on the watched widget.
class TPressWatcher : public QObject {
public:
  // The flag is held by reference, so a press shows up at once in the variable the searching code
  // also holds. Parent owns the watcher and deletes it.
  TPressWatcher(bool& Flag, QObject* Parent) : QObject(Parent), FFlag(Flag) {}

protected:
  // The press is only noted, not consumed: the base filter returns false, so the watched widget
  // still gets its click.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress) FFlag = true;
    return QObject::eventFilter(Watched, Event);
  }

private:
  bool& FFlag;  // the window's SearchAborted; outlives the watcher
};

}  // namespace

// The order matters: FSearch takes the search bar by reference and FReplace takes FSearch, so each
// is made before the next. The tree and the editor must exist before this runs.
void TVornQuillbox::BuildSearch() {
  FSearchBar = new TSearchBar(this);
  FSearchBar->SetTexts(FLanguages.UILanguage);
  addToolBarBreak(Qt::BottomToolBarArea);
  addToolBar(Qt::BottomToolBarArea, FSearchBar);
  FSearchBar->hide();

  TNoteSearchHooks hooks;
  hooks.ShowInfoMsg = [this](int N) {
    // For message 5 the count is copied to the info bar before the message is shown.
    if (N == 5) FInfobar->ReplaceCount = FSearch->ReplaceCount;
    ShowInfoMsg(N);
  };
  hooks.HideInfoMsg = [this](int N) { HideInfoMsg(N); };
  // A locked base counts as not open, and so does a missing one; the null test comes first.
  hooks.BaseOpen = [this] { return FNoteBase && FNoteBase->IsOpen() && !BaseLocked; };
  // FReplace is made after this hook. The lambda reads the member when it is called, so it may run
  // only once the dialog exists.
  hooks.AddToFindHistory = [this](const QString& Text) { FReplace->AddToFindHistory(Text); };
  hooks.SetUpdatingControls = [this](bool On) { FFormatControls->UpdatingControls = On; };
  hooks.EditorMoved = [this] {
    FEditorCommands->UpdateEditorUI();
    FEditorCommands->CaretMove();
  };
  // The same SearchAborted goes to the search, the Replace dialog and the tree's press watcher, so
  // a press is visible to all three. The hooks are moved from here and must not be used
  // afterwards.
  FSearch = std::make_unique<TNoteSearch>(*FTree1, *FEditor, *FSearchBar, SearchAborted, std::move(hooks));
  FReplace = new TReplace(FLanguages, *FSearch, *FSearchBar, *FEditor, SearchAborted, this);
  FReplace->HideInfoMsg = [this](int N) { HideInfoMsg(N); };

  FSearchBar->OnSearchDown = [this] { btnSearchDownClick(); };
  FSearchBar->OnSearchUp = [this] { btnSearchUpClick(); };
  FSearchBar->OnClose = [this] { btnSearchCloseClick(); };
  FSearchBar->OnTextChange = [this] { FSearch->NewSearch = true; };
  connect(Action("TBXItem47"), &QAction::triggered, this, &TVornQuillbox::TBXItem47Click);
  // TBXItem46 runs the handler named after TBXItem70.
  connect(Action("TBXItem46"), &QAction::triggered, this, &TVornQuillbox::TBXItem70Click);
  connect(Action("TBXItem45"), &QAction::triggered, this, &TVornQuillbox::TBXItem45Click);
  // Every click in the tree stops a walk through the notes.
  FTree1->viewport()->installEventFilter(new TPressWatcher(SearchAborted, FTree1));
}

void TVornQuillbox::TBXItem47Click() {
  if (FSearch->Running()) return;
  if (FEditor->isVisible()) FEditor->setFocus();
  // Without a selection the bar keeps its earlier text.
  if (FEditor->textCursor().hasSelection()) FSearchBar->SetSearchText(SelectionFirstLine(*FEditor));
  FSearchBar->show();
  FSearchBar->SearchCombo()->setFocus();
}

// With nothing to look for, the bar opens for typing instead of a search starting.
void TVornQuillbox::TBXItem70Click() {
  if (FSearch->Running()) return;
  if (FSearchBar->SearchText().isEmpty()) {
    FSearchBar->show();
    FSearchBar->SearchCombo()->setFocus();
    return;
  }
  FSearch->SearchAndReport(true);
}

void TVornQuillbox::TBXItem45Click() {
  FReplace->show();
  FReplace->raise();
  FReplace->activateWindow();
}

// Unlike TBXItem70Click, empty text is ignored here. The argument true searches down, false up.
void TVornQuillbox::btnSearchDownClick() {
  if (FSearch->Running() || FSearchBar->SearchText().isEmpty()) return;
  FSearch->SearchAndReport(true);
}

void TVornQuillbox::btnSearchUpClick() {
  if (FSearch->Running() || FSearchBar->SearchText().isEmpty()) return;
  FSearch->SearchAndReport(false);
}

void TVornQuillbox::btnSearchCloseClick() {
  FSearchBar->hide();
  if (FEditor->isVisible()) FEditor->setFocus();
}

// Also called before a spelling check starts. FReplace is tested because it is set only in
// BuildSearch.
void TVornQuillbox::CloseReplaceDialog() {
  if (FReplace && FReplace->isVisible()) FReplace->close();
}

}  // namespace qbx
