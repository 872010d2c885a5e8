// MainImport: File > Import. Each chosen file goes into the open base by the
// chosen entry of the import filter: a document into the current note at
// its caret, a note base as a new branch of the tree.
#include "app/shell/Main.h"

#include <QFileDialog>
#include <QLabel>

#include <filesystem>

#include "app/editing/ColorMenu.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/FileImport.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/SaveImage.h"
#include "app/shell/BusyScope.h"
#include "app/shell/DroppedFiles.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {
namespace {

// Language text of this part: the open dialog's title.
constexpr int32_t TxtImportTitle = 1062;

}  // namespace

void TVornQuillbox::SetDefaultImportHooks() {
  OnChooseImportFiles = [this](const QString& Title, const QString& Filter, int32_t& FilterIndex) {
    QFileDialog dialog(this, Title, QString(), DialogFilter(Filter));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    FilterIndex = static_cast<int32_t>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles();
  };
}

void TVornQuillbox::TBXItem104Click() {
  if (!FNoteBase || !FNoteBase->IsOpen() || ReadOnlyMode || !OnChooseImportFiles) return;
  const QString filter = QString::fromStdString(FLanguages.Text(TxtImportFilter) + ImportConverterFilter);
  int32_t index = 0;
  QStringList files;
  {
    kdr::TFlagGuard dialog(InFileDialog, true);
    files = OnChooseImportFiles(QString::fromStdString(FLanguages.Text(TxtImportTitle)), filter, index);
  }
  EscWhileDisabled = false;
  if (files.isEmpty()) return;

  bool last = true;
  {
    // The style and font controls do not act while content arrives.
    kdr::TFlagGuard updating(FFormatControls->UpdatingControls, true);
    for (const QString& file : files) {
      const std::string name = file.toStdString();
      if (ImportKindOf(index) == TImportKind::NoteBase) {
        // It reports its own failures.
        ImportBase(name);
        last = true;
      } else {
        last = ImportFileIntoNote(name, index);
      }
    }
    // An imported document may have changed the editor's colour.
    FColorMenu->EditorBackColor = FEditor->BackColor();
    if (!last) ShowInfoMsg(17);
  }
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

bool TVornQuillbox::ImportFileIntoNote(const std::string& FileName, int32_t FilterIndex) {
  // Documents go into the note shown.
  if (!FEditor->NoteShown() || FEditor->isReadOnly()) return false;
  const TImportKind kind = ImportKindOf(FilterIndex);
  switch (kind) {
    case TImportKind::Html:
      // Read as a dropped HTML file is, its folder the server root: its
      // local pictures from that folder, its web pictures queued for download.
      return FDroppedFiles->InsertHtmlFile(QString::fromStdString(FileName), true);
    case TImportKind::TextAuto:
    case TImportKind::TextAnsi:
    case TImportKind::TextUnicode:
    case TImportKind::TextOem:
      return InsertTextFile(*FEditor, FileName, kind, FLanguages.CodePageOfLanguage());
    case TImportKind::Rvf:
      return InsertNoteFile(*FEditor, FileName);
    case TImportKind::Rtf:
      return InsertRtfFile(*FEditor, FileName);
    case TImportKind::Xml:
      return InsertXmlFile(*FEditor, FileName);
    default:
      // No reader here for this kind.
      return false;
  }
}

void TVornQuillbox::ImportBase(const std::string& FileName) {
  EscWhileDisabled = false;
  if (!FNoteBase || !FNoteBase->IsOpen() || ReadOnlyMode) return;
  TBusyScope busy(FBusyItem);
  bool imported = false;
  try {
    imported = FNoteBase->ImportBase(FileName);
  } catch (const std::exception& e) {
    // The notes appended until then stay in the base and the tree.
    OnUserMessage(QString::fromUtf8(e.what()));
    return;
  }
  if (!imported) ShowInfoMsg(17);
}

}  // namespace qbx
