// MainPdf: the main window's PDF export: the options dialog and the export
// of the current note, the whole base or the focused branch.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>

#include <filesystem>

#include "app/editing/NoteEditor.h"
#include "app/export/ExportNames.h"
#include "app/export/PdfExport.h"
#include "app/export/PdfOptions.h"
#include "app/notebase/NodeIconList.h"
#include "app/shell/BusyScope.h"
#include "app/shell/Main.h"

namespace qbx {
namespace {

// Info message: a file that could not be written.
constexpr int kMsgWriteFailed = 15;

}  // namespace

// Makes the dialog on the first call and keeps it for later ones. ExportBranchToPDF takes its
// options from this same dialog and returns at once while it is null, so this method has to run
// first. A set OnShowPdfOptions hook replaces the modal run, and its result counts as the user's
// answer.
bool TVornQuillbox::ShowPdfOptions(bool Several) {
  if (!FPdfFrm) FPdfFrm = new TPdfFrm(FLanguages, this);
  FPdfFrm->SetSeveral(Several);
  if (OnShowPdfOptions) return OnShowPdfOptions(*FPdfFrm);
  return FPdfFrm->exec() == QDialog::Accepted;
}

void TVornQuillbox::ExportBranchToPDF(const std::string& FileName, bool Several, bool Branch) {
  if (!FNoteBase || !FNoteBase->IsOpen() || !FPdfFrm) return;
  // The records must hold what the editor shows.
  if (FEditor->isVisible() && !StoreNoteAndState()) return;
  TPdfExportJob job;
  if (!FNoteBase->ExportRange(Several, Branch, job.First, job.Last)) return;
  job.FileName = FileName;
  job.Several = Several;
  const QTreeWidgetItem* selected = FTree1->currentItem();
  job.Title = selected ? selected->text(0) : QString();
  job.BaseName = QString::fromStdString(
      ExtractFileNameNoExt(std::filesystem::path(FNoteBase->FileName()).filename().string()));
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The resolution is cut to a whole number; without a screen 96 stands in.
  job.Ppi = screen ? static_cast<int32_t>(screen->logicalDotsPerInch()) : 96;
  job.Options = FPdfFrm->Options();

  TPdfExportSource source;
  source.ReadNote = [this](int32_t Position) { return FNoteBase->ReadExportNote(Position); };
  source.Icon = [this](int32_t Pic) {
    const TNodeIconList* icons = FNoteBase->IconList();
    // An index outside the list gives a null image: with 10 icons, 9 is drawn while 10 and -1 are
    // not.
    return icons && Pic >= 0 && Pic < icons->Count() ? icons->Image(Pic) : QImage();
  };
  source.Palette = FEditor->palette();

  // An exception leaves this at Written, so only the exception's text is shown and neither result
  // check fires.
  TPdfExportResult result = TPdfExportResult::Written;
  QString failure;
  {
    TBusyScope busy(FBusyItem);
    // The window takes no input while notes are read from the base. The catch sits inside the
    // block, so a std::exception still reaches the line that enables the window again.
    setEnabled(false);
    try {
      result = ExportNotesToPdf(job, source);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    setEnabled(true);
  }
  if (result == TPdfExportResult::NotBegun) ShowInfoMsg(kMsgWriteFailed);
  if (result == TPdfExportResult::NoteUnreadable) CheckDatabaseLost();
  if (!failure.isEmpty()) OnUserMessage(failure);
}

}  // namespace qbx
