// MainLinks: the main window's link commands. Insert > Hypertext Link...
// (Ctrl+K), the Insert toolbar's link button and the editor popup's item
// make or edit a link through the hyperlink dialog; Ctrl+click follows a
// link, the popup's Open Link, Open link in and Copy Link act on the link at
// the caret; the editor's key hook turns typed addresses into links, leaves
// the link style after a link, applies the user styles by Ctrl+digit,
// moves to the tree by Ctrl+Tab, toggles overwrite mode by Insert and types
// by the overwrite mode's own rules (OverwriteTyping).
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTreeWidget>

#include <filesystem>

#include "app/editing/ColorMenu.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/HyperLinks.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/OverwriteTyping.h"
#include "app/shell/HyperLinkForm.h"
#include "app/shell/Main.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {

namespace {

// Hands the editor's keys and mouse presses to the window's hooks first.
class TEditorLinkFilter : public QObject {
public:
  // The filter's parent is the widget it watches, so it is deleted together with that widget and
  // needs no owner of its own.
  TEditorLinkFilter(QObject* Parent, std::function<bool(QEvent*)> Hook) : QObject(Parent), FHook(std::move(Hook)) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // A hook that answers true uses the event up: the watched widget never gets it. On false the
    // base class answers, and the event goes on as usual.
    return FHook(Event) || QObject::eventFilter(Watched, Event);
  }

private:
  std::function<bool(QEvent*)> FHook;
};

// The browsers of "Open link in", by Tag 1 to 10.
const char* const kBrowsers[10] = {"Internet Explorer", "Opera", "Netscape Navigator", "Apple Safari",
                                   "Mozilla Firefox",   "NetCaptor", "Maxthon", "Avant", "Google Chrome",
                                   "Microsoft Edge"};

}  // namespace

void TVornQuillbox::BuildLinkCommands() {
  // The link colours are the ones the link style takes.
  TFormatSettings& fs = FFormatControls->Settings;
  // The targets hold the addresses of these fields, not copies of their values, so the settings
  // object must stay where it is for as long as the menu uses them.
  FColorMenu->Targets[14] = &fs.LinkColor;
  FColorMenu->Targets[15] = &fs.LinkBkColor;
  FColorMenu->Targets[16] = &fs.LinkHoverColor;
  FColorMenu->Targets[17] = &fs.LinkHoverBkColor;
  for (const char* name : {"InsLinkItem", "InsLinkItem1"}) {
    QAction* item = Action(name);
    connect(item, &QAction::triggered, this, [this] { InsLinkItemClick(); });
  }
  // InsLinkItem alone gets the shortcut, though both items run the same handler: Qt treats one key
  // on two active actions as ambiguous and triggers neither.
  Action("InsLinkItem")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));

  // The editor popup's link items, before its clipboard commands.
  auto* popup = FEditor->findChild<QMenu*>("EditorPopup");
  // In an empty popup value(0) gives null, and inserting before null appends, so the inserts below
  // work either way. They all go before this same action and so appear in the order of the calls.
  QAction* first = popup->actions().value(0);
  auto* copyLink = new QAction("&Copy Link to Clipboard", popup);
  copyLink->setObjectName("CopyLinkItem2");
  auto* openLink = new QAction("Open Link Location", popup);
  openLink->setObjectName("OpenLinkItem2");
  auto* openIn = new QMenu("Open Link in...", popup);
  openIn->setObjectName("OpenLinkSubmenuItem2");
  auto* byDefault = openIn->addAction("&Default Browser");
  byDefault->setObjectName("TBXItem171");
  FBrowserSeparator = openIn->addSeparator();
  // Tags count from 1 and the lists from 0: tag 5 takes kBrowsers[4] and lands in
  // FBrowserItems[4]. OpenLinkSubmenuItem2Popup and TBXItem172Click rely on this order, so a
  // browser can't be moved in one list alone.
  for (int tag = 1; tag <= 10; ++tag) {
    QAction* b = openIn->addAction(kBrowsers[tag - 1]);
    b->setObjectName(QString("OpenLinkBrowserItem%1").arg(tag));
    b->setData(tag);
    connect(b, &QAction::triggered, this, [this, tag] { TBXItem172Click(tag); });
    FBrowserItems.push_back(b);
  }
  popup->insertAction(first, Action("InsLinkItem"));
  popup->insertAction(first, copyLink);
  popup->insertAction(first, openLink);
  popup->insertMenu(first, openIn);
  popup->insertSeparator(first);
  connect(copyLink, &QAction::triggered, this, [this] { CopyLinkItem2Click(); });
  connect(openLink, &QAction::triggered, this, [this] { OpenLinkItem2Click(); });
  connect(byDefault, &QAction::triggered, this, [this] { OpenLinkItem2Click(); });
  connect(openIn, &QMenu::aboutToShow, this, [this] { OpenLinkSubmenuItem2Popup(); });
  // Decided anew at each opening of the popup. On a link without a selection the copy item shows,
  // with either the plain open item or the browser submenu, depending on ShowBrowsers; otherwise
  // all three are hidden.
  connect(popup, &QMenu::aboutToShow, this, [this, copyLink, openLink, openIn] {
    const bool link = FEditor->NoteShown() && !FEditor->textCursor().hasSelection() && CurrentStyleIsLink(*FEditor);
    copyLink->setVisible(link);
    openLink->setVisible(link && !Settings.ShowBrowsers);
    openIn->menuAction()->setVisible(link && Settings.ShowBrowsers);
  });

  // Two filters are needed because a text edit gets its keys itself, while mouse presses go to its
  // viewport.
  auto* filter = new TEditorLinkFilter(FEditor, [this](QEvent* Event) {
    switch (Event->type()) {
      case QEvent::ShortcutOverride: {
        // The editor would take Ctrl+K as a key of its own; the command's
        // shortcut goes first.
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_K && key->modifiers() == Qt::ControlModifier) {
          // An ignored override lets Qt go on to match the key against the shortcuts; returning
          // true keeps the editor from accepting it after all.
          Event->ignore();
          return true;
        }
        return false;
      }
      case QEvent::KeyPress: return RichViewEdit1KeyDown(*static_cast<QKeyEvent*>(Event));
      default: return false;
    }
  });
  FEditor->installEventFilter(filter);
  auto* clicks = new TEditorLinkFilter(FEditor->viewport(), [this](QEvent* Event) {
    if (Event->type() != QEvent::MouseButtonPress) return false;
    auto* mouse = static_cast<QMouseEvent*>(Event);
    // The modifiers must be Ctrl alone: Ctrl+Shift+click, for example, goes on to the editor.
    if (mouse->button() != Qt::LeftButton || mouse->modifiers() != Qt::ControlModifier) return false;
    // anchorAt expects viewport coordinates, which the event has because the filter sits on the
    // viewport. A click beside a link gives an empty target and stays an ordinary click.
    const QString target = FEditor->anchorAt(mouse->position().toPoint());
    if (target.isEmpty()) return false;
    RichViewEdit1Jump(target);
    return true;
  });
  FEditor->viewport()->installEventFilter(clicks);
}

// The dialog is built at the first call and kept. Its hooks capture the window and look up the
// note base when they run, so they also work with a base opened later.
THyperLink& TVornQuillbox::HyperLink() {
  if (!FHyperLink) {
    THyperLinkHooks hooks;
    hooks.UpdateCurrentRecord = [this] {
      if (FNoteBase && FNoteBase->IsOpen() && FNoteBase->HasUnsavedNote()) {
        try {
          FNoteBase->SaveCurrentNote();
        } catch (const std::exception&) {
          // The note stays unsaved; the tree shows the stored notes.
        }
      }
    };
    hooks.ReadNoteData = [this](int32_t Position) {
      if (!FNoteBase || !FNoteBase->IsOpen()) return std::vector<uint8_t>();
      return FNoteBase->ReadNoteData(Position);
    };
    hooks.CheckDatabaseLost = [this] { CheckDatabaseLost(); };
    hooks.PickFile = [this](const QString& Title) {
      // A handler set here takes the place of the system's file dialog, and InFileDialog is then
      // left alone.
      if (OnPickLinkFile) return OnPickLinkFile(Title);
      kdr::TFlagGuard dialog(InFileDialog, true);
      return QFileDialog::getOpenFileName(FHyperLink, Title, QString(), "*.*");
    };
    hooks.AttachColorMenu = [this](QMenu* Menu, int Mode) { FColorMenu->Attach(Menu, Mode); };
    hooks.ColorOf = [this](int Mode) { return FColorMenu->CurrentValue(Mode); };
    FHyperLink = new THyperLink(FLanguages, *FTree1, std::move(hooks), this);
    // The capture copies the earlier handler before the assignment replaces it, so both run. This
    // must stay inside the first-use branch: repeated, it would make the chain longer with each
    // call.
    FColorMenu->OnSwatchChanged = [this, previous = FColorMenu->OnSwatchChanged](int Mode) {
      if (previous) previous(Mode);
      if (FHyperLink) FHyperLink->ColorChanged(Mode);
    };
  }
  return *FHyperLink;
}

// Works in two ways: with edit set it changes the link or selection that is there, otherwise it
// inserts new linked text at the caret. The dialog comes between reading the old state and
// changing the text, so a cancel returns before the text is touched.
void TVornQuillbox::InsLinkItemClick() {
  if (!FEditor->NoteShown() || FEditor->isReadOnly()) return;
  QString common;
  const bool edit = SelectCurrentLink(*FEditor, common);
  // The selection is widened before the target and the text are read, because both are taken from
  // it.
  if (edit) ExpandSelectionToLinks(*FEditor);
  const QString target = GetSelectionTarget(*FEditor);
  QString text = FEditor->textCursor().selectedText();
  // A selection over several lines is offered as an empty text. Qt returns paragraph breaks in
  // selectedText as the Unicode separator, so testing for line feeds alone would miss them.
  if (text.contains('\r') || text.contains('\n') || text.contains(QChar::ParagraphSeparator) ||
      text.contains(QChar::LineSeparator))
    text.clear();
  TFormatSettings& fs = FFormatControls->Settings;
  if (edit && !target.isEmpty()) {
    const int32_t n = CurrentTextStyleNo(*FEditor);
    const auto& styles = FEditor->Styles().TextStyles;
    // The link's own colours go into the shared settings before the dialog opens, because
    // GetHypertextStyleNo below builds the new style from those settings. A style number outside
    // the table leaves the settings as they are.
    if (n >= 0 && static_cast<size_t>(n) < styles.size()) {
      const TTextStyle& s = styles[static_cast<size_t>(n)];
      fs.LinkColor = s.Color;
      fs.LinkBkColor = s.BackColor;
      fs.LinkHoverColor = s.HoverColor;
      fs.LinkHoverBkColor = s.HoverBackColor;
    }
  }
  THyperLink& dialog = HyperLink();
  dialog.Prepare(!edit, text, target);
  const bool ok = OnShowHyperLink ? OnShowHyperLink(dialog) : dialog.Execute();
  if (!ok) return;
  {
    // The flag is held to the end of this block only, so that the two refreshing calls after it
    // run without it.
    kdr::TFlagGuard updating(FFormatControls->UpdatingControls, true);
    QString link = dialog.Link();
    // The link "page.htm" with the bookmark "part2" gives "page.htm#part2". A bookmark alone gives
    // "#part2", which is not empty and so still counts as a link below.
    if (!dialog.Bookmark().isEmpty()) link += "#" + dialog.Bookmark();
    TNoteStyles& styles = FEditor->Styles();
    if (!edit) {
      // The new style starts from the one at the caret and adds the link colours; the anchor then
      // carries the target in the same format.
      const int32_t n = GetHypertextStyleNo(styles, CurrentTextStyleNo(*FEditor), fs);
      QTextCharFormat f = Restyled(FEditor->currentCharFormat(), *FEditor, n);
      f.setAnchor(true);
      f.setAnchorHref(link);
      FEditor->textCursor().insertText(dialog.LinkText(), f);
    } else {
      // A picture becomes a hot picture with its target, and a plain one
      // again without it: its target is what makes it act as a link.
      QTextCursor step(FEditor->document());
      // One edit block spans the change of style and the change of target, so a single undo takes
      // back both.
      step.beginEditBlock();
      // An empty link removes the link: each style is then turned into its plain counterpart
      // instead of a link style.
      ApplyStyleConversion(*FEditor, [&](int32_t StyleNo) {
        return link.isEmpty() ? GetNonHypertextStyleNo(styles, StyleNo) : GetHypertextStyleNo(styles, StyleNo, fs);
      });
      SetSelectionTarget(*FEditor, link);
      step.endEditBlock();
    }
    FEditor->SetModified(true);
  }
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

// The common end of Ctrl+click, which passes Jump as true, and of the popup's commands, which pass
// false. A target that resolves to a note moves within the base, and any other goes to the shell.
// Without a base file the folder stays empty.
void TVornQuillbox::FollowLink(const QString& Target, bool Jump) {
  std::string folder;
  if (FNoteBase && !FNoteBase->FileName().empty())
    folder = std::filesystem::path(FNoteBase->FileName()).parent_path().string();
  const TLinkAction a = ResolveLinkTarget(Target, folder, Jump);
  if (a.Kind == TLinkAction::TKind::GoToNote)
    GoToNodeByTag(a.Tag, a.Bookmark);
  else
    FShellOpen.Open(a.Target, a.LocalFile);
}

void TVornQuillbox::RichViewEdit1Jump(const QString& Target) { FollowLink(Target, true); }

void TVornQuillbox::OpenLinkItem2Click() {
  const QString target = LinkTargetAtCaret(*FEditor);
  if (!target.isEmpty()) FollowLink(target, false);
}

void TVornQuillbox::TBXItem172Click(int Tag) {
  const QString target = LinkTargetAtCaret(*FEditor);
  if (target.isEmpty()) return;
  // A local target, in upper or lower case, is not for a browser and is followed as by Open Link.
  if (target.startsWith(QLatin1String("local://"), Qt::CaseInsensitive)) return FollowLink(target, false);
  // The order is that of the tags: tag 5 takes dirs[4], the Firefox path. Tag 10 has no path here
  // and is opened through its own URL scheme instead.
  const std::string* const dirs[9] = {&Settings.DirIE,      &Settings.DirOpera,   &Settings.DirNetscape,
                                      &Settings.DirSafari,  &Settings.DirFirefox, &Settings.DirNetCaptor,
                                      &Settings.DirMaxthon, &Settings.DirAvant,   &Settings.DirChrome};
  if (Tag >= 1 && Tag <= 9)
    FShellOpen.Start(QString::fromStdString(*dirs[Tag - 1]), target);
  else if (Tag == 10)
    FShellOpen.Open("microsoft-edge:" + target, false);
}

void TVornQuillbox::OpenLinkSubmenuItem2Popup() {
  const bool shown[10] = {Settings.ShowIE,        Settings.ShowOpera,   Settings.ShowNetscape, Settings.ShowSafari,
                          Settings.ShowFirefox,   Settings.ShowNetCaptor, Settings.ShowMaxthon, Settings.ShowAvant,
                          Settings.ShowChrome,
                          // That browser exists on another system only.
                          false};
  bool any = false;
  // Both lists have ten entries in tag order, so one index serves both. With no browser shown, the
  // separator would stand under the default item alone and is hidden too.
  for (size_t i = 0; i < FBrowserItems.size(); ++i) {
    FBrowserItems[i]->setVisible(shown[i]);
    any = any || shown[i];
  }
  FBrowserSeparator->setVisible(any);
}

void TVornQuillbox::CopyLinkItem2Click() {
  QString target = LinkTargetAtCaret(*FEditor);
  if (target.isEmpty()) return;
  // The prefix is seven characters long, so "mailto:name" is copied as "name". The comparison
  // minds upper and lower case.
  if (target.startsWith(QLatin1String("mailto:"))) target.remove(0, 7);
  QApplication::clipboard()->setText(target);
}

// Returns true when the key is used up here and false when the editor should handle it as usual.
bool TVornQuillbox::RichViewEdit1KeyDown(QKeyEvent& Key) {
  // Without the keypad flag, Ctrl with a digit on the numeric keypad counts like Ctrl with the
  // same digit above the letters.
  const Qt::KeyboardModifiers mods = Key.modifiers() & ~Qt::KeypadModifier;
  const int key = Key.key();
  // Taken before anything below can change the selection, since the overwrite rules need the state
  // at the moment of the press.
  SelAtKeyDown = FEditor->textCursor().hasSelection();
  const bool writable = FEditor->NoteShown() && !FEditor->isReadOnly();
  if (mods == Qt::ControlModifier && ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Backslash)) {
    // Ctrl+7 gives entry 7, Ctrl+0 gives 10 and Ctrl+backslash gives 0. In a read-only note the
    // key is still used up, but no style is applied.
    const int entry = key == Qt::Key_Backslash ? 0 : key == Qt::Key_0 ? 10 : key - Qt::Key_0;
    if (writable) FFormatControls->StylesClick(entry);
    return true;
  }
  if (mods == Qt::ControlModifier && key == Qt::Key_Tab) {
    // If the tree can't take the focus, the key is used up all the same, so that Ctrl+Tab never
    // reaches the text.
    if (FTree1->isEnabled() && FDock2 && FDock2->isVisible()) FTree1->setFocus();
    return true;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
      key == Qt::Key_Space) {
    if (writable) {
      // This runs before the key is typed, while the caret still stands right behind the address.
      // The link style is left afterwards, so that the space or break doesn't become part of a
      // link just made. The branch doesn't return, so the key itself is still handled.
      DetectHyperlink(*FEditor, FFormatControls->Settings);
      LeaveLinkStyle(*FEditor);
      if (Settings.LiveCorrect && OnLiveCorrect) OnLiveCorrect();
    }
  } else if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
    InsertStatusBarItemClick();
    return true;
  }
  // The key press that follows: the overwrite mode's own rules.
  return writable && OverwriteKeyPress(*FEditor, Key, SelAtKeyDown);
}

}  // namespace qbx
