// MainSpell: the main window's spelling commands: the Edit menu's spelling
// submenu, its split button on the Insert toolbar, the editor popup's
// spelling items, and the checker's start from the settings.
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/LiveSpelling.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/Main.h"
#include "app/shell/ReplaceForm.h"
#include "app/shell/SearchBar.h"
#include "app/shell/SpellCommands.h"

namespace qbx {

// Makes the spelling object, gives it its hooks and starts it, then ties the menu items, the
// toolbar button and the editor popup to it. The menu and its actions must have been built before,
// since they are found by name.
void TVornQuillbox::BuildSpellCommands() {
  FSpell = std::make_unique<TSpellCommands>(Settings, FLanguages, *FEditor, *this);
  TSpellCommands& s = *FSpell;
  s.ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  s.HideInfoMsg = [this](int N) { HideInfoMsg(N); };
  s.BeforeCheck = [this] {
    CloseReplaceDialog();
    FSearchBar->hide();
  };
  s.SetUpdatingControls = [this](bool On) { FFormatControls->UpdatingControls = On; };
  s.EditorChanged = [this] {
    FEditorCommands->UpdateEditorUI();
    FEditorCommands->CaretMove();
  };
  s.UserMessage = [this](const QString& Text) { OnUserMessage(Text); };
  // Asked anew at each call, so a note or base that turns read-only later is respected. A missing
  // base does not forbid writing.
  s.EditorWritable = [this] {
    return FEditor->NoteShown() && !FEditor->isReadOnly() && !(FNoteBase && FNoteBase->IsReadOnly());
  };
  // Start comes after the hooks are set, so any hook it calls is in place.
  s.Start(FStore.GetPlaces());
  // The editor's key hook corrects the typed word on Space, Tab and Enter.
  OnLiveCorrect = [this] { FSpell->AutoCorrectWord(); };

  QMenu* menu = findChild<QMenu*>("SpTBXSubmenuItem4");
  const std::pair<const char*, TSpellCheckKind> checks[] = {{"SpellCheckItem1", TSpellCheckKind::Smart},
                                                            {"SpellAllItem1", TSpellCheckKind::All},
                                                            {"SpellFromCursorItem1", TSpellCheckKind::FromCaret},
                                                            {"SpellSelectedItem1", TSpellCheckKind::Selected}};
  // The init-capture gives each lambda its own copy of the kind, which outlives the loop.
  for (auto [name, kind] : checks)
    connect(Action(name), &QAction::triggered, this, [this, kind = kind] { FSpell->CheckSpelling(kind); });
  QAction* autocheck = Action("SpellAutocheckItem1");
  QAction* autocorrect = Action("SpellAutocorrectItem1");
  // setChecked does not emit triggered, so setting the marks from the settings never runs the
  // click handlers below.
  autocheck->setChecked(Settings.LiveSpelling);
  autocorrect->setChecked(Settings.LiveCorrect);
  connect(autocheck, &QAction::triggered, this, [this](bool On) { FSpell->SpellAutocheckItem1Click(On); });
  connect(autocorrect, &QAction::triggered, this, [this](bool On) { FSpell->SpellAutocorrectItem1Click(On); });
  // The items follow the settings, which Preferences changes too.
  connect(menu, &QMenu::aboutToShow, this, [this, autocheck, autocorrect] {
    autocheck->setChecked(Settings.LiveSpelling);
    autocorrect->setChecked(Settings.LiveCorrect);
  });

  // The Insert toolbar's split button: the smart check, with the submenu.
  if (auto* bar = findChild<QToolBar*>("Toolbar7")) {
    auto* button = new QToolButton(bar);
    button->setObjectName("SpellCheckButton");
    // The main part runs the default action, SpellCheckItem1; the arrow opens the same submenu as
    // the Edit menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setDefaultAction(Action("SpellCheckItem1"));
    button->setMenu(menu);
    bar->addWidget(button);
  }

  // The popup's spelling items lead it; the suggestions go before them.
  if (auto* popup = findChild<QMenu*>("EditorPopup")) {
    // Null for an empty popup; insertActions then appends the items instead.
    QAction* first = popup->actions().value(0);
    auto* add = new QAction("Add to Dictionary", popup);
    add->setObjectName("AddWordItem2");
    auto* ignore = new QAction("Ignore this Word", popup);
    ignore->setObjectName("IgnoreWordItem2");
    auto* separator = new QAction(popup);
    separator->setObjectName("SpellSeparator");
    separator->setSeparator(true);
    popup->insertActions(first, {add, ignore, separator});
    // They stay hidden until the popup is about to show, when EditPopupMenuPopup gets all three.
    for (QAction* a : {add, ignore, separator}) a->setVisible(false);
    connect(add, &QAction::triggered, this, [this] { FSpell->AddWordItem2Click(); });
    connect(ignore, &QAction::triggered, this, [this] { FSpell->IgnoreWordItem2Click(); });
    connect(popup, &QMenu::aboutToShow, this,
            [this, popup, add, ignore, separator] { FSpell->EditPopupMenuPopup(*popup, *add, *ignore, *separator); });
  }
}

// Moves the caret to the word at the given viewport point so that the popup can offer corrections
// for it. A selection is left alone, since setting a new cursor would drop it.
void TVornQuillbox::SpellPopupCaret(const QPoint& At) {
  if (!FSpell || FEditor->textCursor().hasSelection()) return;
  const QTextCursor saved = FEditor->textCursor();
  FEditor->setTextCursor(FEditor->cursorForPosition(At));
  // On a word that is not misspelled the caret goes back: with the caret at 40 and a click on a
  // correct word at 12, it ends at 40 again.
  if (!FSpell->Live().MisspellingAtCaret()) FEditor->setTextCursor(saved);
}

}  // namespace qbx
