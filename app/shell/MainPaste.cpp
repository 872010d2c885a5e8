// MainPaste: the main window's clipboard commands (Paste As, Clear
// clipboard), the editor's paste and file-drop events, and the pictures of
// imported HTML with their downloads, bound to the window's tree, status
// bar, info bar and attachments.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/ClipboardOwner.h"
#include "app/shell/DroppedFiles.h"
#include "app/shell/EditorPaste.h"
#include "app/shell/Main.h"
#include "app/shell/WebPictures.h"

namespace qbx {

// Joins the editor's paste and drop events and the Paste As menu to helper objects that reach the
// window only through the hooks given to them. Pasted and dropped content goes from the editor to
// FEditorPaste or FDroppedFiles, and both share FWebPictures for pictures that must be downloaded.
// While a download runs, its hooks lock the tree and write to the status bar; an empty status text
// brings back the open base's file name, or a blank label without one.
void TVornQuillbox::ShowNormalStatus() {
  if (FNoteBase && FNoteBase->IsOpen()) FStatusBarLabel->setText(" " + QString::fromStdString(FNoteBase->FileName()));
  else FStatusBarLabel->clear();
}

// The editor, FFormatControls and the Paste As menu must exist before this runs, as they are used
// at once. FAttachments is looked up when a file is dropped and may be null, in which case the
// attachment hooks answer false.
void TVornQuillbox::BuildPasteCommands() {
  TWebPictures::THooks web;
  web.SetBusy = [this](bool On) {
    // No other note opens while pictures arrive.
    FTree1->setEnabled(!On);
    // Qt stacks override cursors, so each call with true needs exactly one with false, or the busy
    // cursor stays.
    if (On) QApplication::setOverrideCursor(Qt::BusyCursor);
    else QApplication::restoreOverrideCursor();
    FBusyItem->setVisible(On);
  };
  web.ShowStatus = [this](const QString& Text) {
    if (Text.isEmpty()) ShowNormalStatus();
    else FStatusBarLabel->setText(Text);
  };
  web.ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  web.EscWhileDisabled = [this] { return EscWhileDisabled; };
  web.Text = [this](int32_t Id) { return QString::fromStdString(FLanguages.Text(Id)); };
  // Built before the paste and drop objects, since both are given a reference to it.
  FWebPictures = new TWebPictures(*FEditor, FTempFolder, IsDownloading, std::move(web), this);

  OnClipboardOwnerExe = [] { return GetClipboardOwnerExe(); };
  TEditorPaste::THooks paste;
  // The function is looked up at each call, so one assigned later, as the tests do, takes effect
  // at once.
  paste.ClipboardOwnerExe = [this] { return OnClipboardOwnerExe ? OnClipboardOwnerExe() : std::string(); };
  paste.ClearEscWhileDisabled = [this] { EscWhileDisabled = false; };
  paste.UpdateEditorUI = [this] { FEditorCommands->UpdateEditorUI(); };
  FEditorPaste = std::make_unique<TEditorPaste>(*FEditor, Settings, *FWebPictures, std::move(paste));
  FEditor->OnPaste = [this](const QMimeData& Data, bool& DoDefault) { FEditorPaste->RichViewEdit1Paste(Data, DoDefault); };

  TDroppedFiles::THooks drop;
  drop.AddAttachmentFile = [this](const std::string& File) { return FAttachments && FAttachments->AddAttachmentFile(File); };
  drop.AttachDroppedFiles = [this] { return FAttachments && FAttachments->AttachDroppedFiles; };
  drop.ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  drop.UpdateEditorUI = [this] {
    FEditorCommands->UpdateEditorUI();
    FEditorCommands->CaretMove();
  };
  FDroppedFiles = std::make_unique<TDroppedFiles>(*FEditor, *FWebPictures, FFormatControls->Settings, std::move(drop));
  FEditor->OnDropFiles = [this](const QStringList& Files) { return FDroppedFiles->RichViewEdit1DropFiles(Files); };

  // Paste As: seven items by their Tags, each shown while the clipboard
  // holds its format.
  auto* menu = findChild<QMenu*>("PasteAsMenu");
  std::vector<QAction*> items;
  // Tags run from 1 in the order of the list: SpTBXItem6 gets 1, SpTBXItem7 gets 2,
  // PasteAsHtmlItem gets 7. The click handler passes on only this number, so reordering the list
  // changes what each item pastes.
  int tag = 1;
  for (auto [name, caption] : {std::pair{"SpTBXItem6", "Rich&View Text"}, std::pair{"SpTBXItem7", "&Rich Text"},
                               std::pair{"SpTBXItem8", "&Text"}, std::pair{"SpTBXItem9", "&Unicode Text"},
                               std::pair{"SpTBXItem10", "&Bitmap Picture"}, std::pair{"SpTBXItem11", "&Metafile Picture"},
                               std::pair{"PasteAsHtmlItem", "&HTML"}}) {
    QAction* item = AddItem(menu, name, caption, true);
    item->setData(tag++);
    connect(item, &QAction::triggered, this, [this, item] { FEditorPaste->SpTBXItem6Click(item->data().toInt()); });
    items.push_back(item);
  }
  // The list is captured by value because the local vector is gone by the time the menu opens.
  connect(menu, &QMenu::aboutToShow, this, [this, items] { FEditorPaste->PasteAsSubmenuItem2Popup(items); });
  connect(Action("SpTBXItem5"), &QAction::triggered, this, [this] { FEditorPaste->SpTBXItem5Click(); });
}

}  // namespace qbx
