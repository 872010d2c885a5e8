// Export: the main window's Export submenu and the tree popup's "Save as":
// the items, their enabling, and the hand-over to the export dispatcher.
#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/export/ExportMenu.h"
#include "app/export/ExportMht.h"
#include "app/export/ExportSaveDialog.h"
#include "app/export/ExportText.h"
#include "app/shell/Main.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {
namespace {

// The exports of the whole base keep their own enabling.
bool WholeBaseTag(int32_t Tag) { return Tag >= 11 && Tag <= 20; }

}  // namespace

// Fills the table of callbacks through which the export dispatcher reaches the window, then
// creates the dispatcher with it. The callbacks hold this and read the editor, tree and base when
// they run, so they see the state at the click. FillConverterMenus, ExportDocumentItems and the
// click handlers use FExport without a check, so this has to run before them.
void TVornQuillbox::SetDefaultExportHooks() {
  OnExecuteSaveDialog = [this](TSaveDialogState& State) { return RunSaveDialog(this, State); };
  TExportHooks h;
  h.ExecuteSaveDialog = [this](TSaveDialogState& State) {
    // The tray icon ignores clicks meanwhile.
    kdr::TFlagGuard dialog(InFileDialog, true);
    // Goes through the member at call time, so a replacement assigned to OnExecuteSaveDialog
    // later, as the window's tests do, takes effect without building the dispatcher again.
    return OnExecuteSaveDialog(State);
  };
  h.BrowseFolder = [this](const std::string& Title, const std::string& Headline) {
    kdr::TFlagGuard dialog(InFileDialog, true);
    // A handler that is set replaces the dialog and gets the title alone; the headline is used
    // just by the dialog below.
    if (OnBrowseFolder) return OnBrowseFolder(Title);
    QFileDialog folder(this, QString::fromStdString(Title), "/");
    folder.setFileMode(QFileDialog::Directory);
    folder.setOption(QFileDialog::ShowDirsOnly);
    folder.setLabelText(QFileDialog::LookIn, QString::fromStdString(Headline));
    // A cancelled dialog gives an empty string, the same answer a handler gives for a cancel.
    return folder.exec() == QDialog::Accepted && !folder.selectedFiles().isEmpty()
               ? folder.selectedFiles().first().toStdString()
               : std::string();
  };
  h.CurrentDocument = [this] { return FEditor->SaveDocument(false); };
  h.Palette = [this] { return FEditor->palette(); };
  h.NoteName = [this] {
    // The tree shows each note by its "Name"; the current item is the current note.
    const QTreeWidgetItem* item = FTree1->currentItem();
    // The top item has no parent and stands for the base, not a note, so it gives an empty name,
    // as does having no current item.
    return item && item->parent() ? item->text(0).toStdString() : std::string();
  };
  h.BaseFileName = [this] { return FNoteBase && FNoteBase->IsOpen() ? FNoteBase->FileName() : std::string(); };
  h.ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  h.ShowError = [this](const std::string& Message) { OnUserMessage(QString::fromStdString(Message)); };
  h.CopyBaseToFile = [this](const std::string& File, bool Branch) { return CopyBaseToFile(File, Branch); };
  h.ExportNotesToFolder = [this](int32_t Mode, const std::string& Folder) { ExportNotesToFolder(Mode, Folder); };
  h.WriteHyperlink = [this](const std::string& Target) { return WriteHyperlink(Target); };
  h.ShowChmOptions = [this] { return ShowChmOptions(); };
  h.ExportChm = [this](const std::string& File, bool Branch) { ExportChm(File, Branch); };
  h.SaveAsMHT = [this](const std::string& File) { SaveAsMHT(File); };
  h.ShowPdfOptions = [this](bool Several) { return ShowPdfOptions(Several); };
  h.ExportBranchToPDF = [this](const std::string& File, bool Several, bool Branch) {
    ExportBranchToPDF(File, Several, Branch);
  };
  // The table is moved into the dispatcher, so h must not be used after this.
  FExport = std::make_unique<TExportDispatcher>(FLanguages, std::move(h));
}

// Works in two stages with a report for each: building the archive in memory, then writing it. A
// failure in the first shows the exception's text, and one in the second shows info message 15.
void TVornQuillbox::SaveAsMHT(const std::string& FileName) {
  // The note's name as the tree shows its "Name".
  const QTreeWidgetItem* item = FTree1->currentItem();
  const std::string title = item && item->parent() ? item->text(0).toStdString() : std::string();
  std::string archive;
  try {
    // The archive is complete before the file is touched, so a failed build leaves a file already
    // at FileName as it was.
    archive = WriteMht(FEditor->SaveDocument(false), title, FEditor->palette());
  } catch (const std::exception& e) {
    // A picture the archive cannot hold: no file is written.
    OnUserMessage(QString::fromStdString(e.what()));
    return;
  }
  try {
    WriteFileBytes(FileName, archive);
  } catch (const std::exception&) {
    ShowInfoMsg(15);  // the file could not be written; no part of it is left
  }
}

void TVornQuillbox::BuildExportCommands() {
  BuildExportMenu(*FExportMenu, [this](QAction* Sender) { ExportItemClick(Sender); });
}

void TVornQuillbox::FillConverterMenus() {
  // The qbx:: prefix is needed: inside the class the plain name would find this method and not the
  // free function.
  qbx::FillConverterMenus(*FExportMenu, ExportConverters, [this](QAction* Sender) { ExportItemClick(Sender); });
  // The dispatcher gets the same converter list the menu was just filled from, so a converter
  // item's tag means the same to both.
  FExport->ExportConverters = ExportConverters;
  ImportConverterFilter = ImportConverterFilterText(ImportConverters);
}

// Does two jobs: it enables or disables the whole-base items at once, and returns the document
// items that are available, leaving their enabling to the caller. Tag 12 is handled here, while
// tag 4 is returned if available; a converter's tag such as 201 lies outside 11 to 20 and counts
// as a document item.
std::vector<QAction*> TVornQuillbox::ExportDocumentItems() {
  std::vector<QAction*> items;
  for (QAction* item : ExportItems(*FExportMenu)) {
    const int32_t tag = item->data().toInt();
    if (WholeBaseTag(tag))
      item->setEnabled(FExport->Available(tag));
    else if (FExport->Available(tag))
      items.push_back(item);
  }
  return items;
}

// An open base is not enough: the top item must have at least one note below it. The tree may not
// exist yet, or be empty, and both leave the submenu disabled.
void TVornQuillbox::EnableExportMenu() {
  const QTreeWidgetItem* root = FTree1 ? FTree1->topLevelItem(0) : nullptr;
  FExportMenu->setEnabled(FNoteBase && FNoteBase->IsOpen() && root && root->childCount() > 0);
}

void TVornQuillbox::ExportItemClick(QAction* Sender) {
  if (!Sender) return;
  // The caption goes along with the tag in full, including the tab and extension that some items
  // carry, as in "RTF File\t.rtf".
  FExport->ExportItemClick(Sender->data().toInt(), Sender->text().toStdString());
}

void TVornQuillbox::SpTBXItem39Click() { FExport->SpTBXItem39Click(); }

}  // namespace qbx
