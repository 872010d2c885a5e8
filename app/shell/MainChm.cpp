// MainChm: the main window's part in the compiled help export: the CHM
// Parameters dialog, the range of notes, the busy state while the export
// runs, and what its outcome shows.
#include <QDockWidget>
#include <QLabel>
#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteRuler.h"
#include "app/notebase/NoteSubtree.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/BusyScope.h"
#include "app/shell/ChmForm.h"
#include "app/shell/ChmNoteSource.h"
#include "app/shell/Main.h"

namespace qbx {
namespace {

// The window is disabled and the editor hidden while the export runs, with
// the busy item and the hourglass; all of it is restored however it ends.
class TChmBusyState {
public:
  TChmBusyState(QWidget& Window, QWidget& Editor, QWidget& Ruler, QLabel* BusyItem)
      : FBusy(BusyItem), FWindow(Window), FEditor(Editor), FRuler(Ruler), FEditorVisible(Editor.isVisible()),
        FRulerVisible(Ruler.isVisible()) {
    FRuler.hide();
    FEditor.hide();
    FWindow.setEnabled(false);
  }
  ~TChmBusyState() {
    FWindow.setEnabled(true);
    if (FEditorVisible) FEditor.show();
    if (FRulerVisible) FRuler.show();
  }
  TChmBusyState(const TChmBusyState&) = delete;
  TChmBusyState& operator=(const TChmBusyState&) = delete;

private:
  TBusyScope FBusy;
  QWidget& FWindow;
  QWidget& FEditor;
  QWidget& FRuler;
  bool FEditorVisible, FRulerVisible;
};

}  // namespace

TChmFrm* TVornQuillbox::ChmFrm() {
  if (!FChmFrm) FChmFrm = new TChmFrm(Settings, FLanguages, this);
  return FChmFrm;
}

std::string TVornQuillbox::WriteHyperlink(const std::string& Target) {
  TNoteBaseComponents base;
  if (!FNoteBase || !FNoteBase->IsOpen() || !FNoteBase->AttachmentTables(base) || !base.Data) return Target;
  TTableChmSource source(base);
  try {
    return ChmLinkTarget(Target, source);
  } catch (const std::exception&) {
    // The scan could not read "data": the target as it is stored.
    return Target;
  }
}

bool TVornQuillbox::ShowChmOptions() {
  TChmFrm& form = *ChmFrm();
  const int result = OnShowChmFrm ? OnShowChmFrm(form) : form.exec();
  return result == QDialog::Accepted;
}

void TVornQuillbox::ExportChm(const std::string& FileName, bool Branch) {
  TNoteBaseComponents base;
  if (!FNoteBase || !FNoteBase->IsOpen() || !FNoteBase->AttachmentTables(base) || !base.Data) return;
  // The title is the first note's; without notes, or for a branch without
  // a focused note, there is nothing to export.
  const QTreeWidgetItem* top = FTree1->topLevelItem(0);
  if (!top || top->childCount() == 0) return;
  const std::string title = top->child(0)->text(0).toStdString();
  TTableChmSource source(base);
  int32_t first = 1, last = 0;
  if (Branch) {
    const QTreeWidgetItem* item = FTree1->currentItem();
    first = item ? PositionOf(*item) : 0;
    if (first < 1) return;
    last = GetSubtreeEnd(*base.Data, first);
    if (last < 0) {
      CheckDatabaseLost();
      return;
    }
    last = std::max(last, first);
  }

  TChmExportResult result = TChmExportResult::Written;
  std::string failure;
  {
    TChmBusyState busy(*this, *FEditor, *FRuler, FBusyItem);
    // Its own build folder inside the program's private temporary folder.
    const std::string temp = FTempFolder.Path();
    if (temp.empty()) {
      result = TChmExportResult::NoFolder;
    } else {
      // A note that could not be stored is reported by the save itself; the
      // export goes on with what the base holds.
      try {
        FNoteBase->SaveCurrentNote();
      } catch (const std::exception&) {
      }
      try {
        if (!Branch) last = source.RecordCount();
      } catch (const std::exception&) {
        result = TChmExportResult::NoteFailed;
      }
      if (result == TChmExportResult::Written) try {
        TChmFrm& form = *ChmFrm();
        TChmExportJob job;
        job.FileName = FileName;
        job.BuildFolder = temp + "VQXTemp1";
        job.First = first;
        job.Last = last;
        job.Title = title;
        job.Look.TreeFontName = Settings.TreeFontName;
        job.Look.TreeFontSize = Settings.TreeFontSize;
        job.Look.TreeColor = Settings.TreeColor;
        job.Look.TreeFontColor = Settings.TreeFontColor;
        job.Look.FolderImages = form.FolderImages();
        job.Window = form.WindowChoice();
        job.Window.Width = width();
        job.Window.Height = height();
        job.Window.PaneWidth = FDock2 ? FDock2->width() : 238;
        job.Palette = FEditor->palette();
        job.WipeFolder = [this](const std::string& Folder, bool RemoveFolder) {
          return WipeFolder(Folder, RemoveFolder, 1);
        };
        result = RunChmExport(job, source);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
  }
  if (!failure.empty()) {
    OnUserMessage(QString::fromStdString(failure));
    return;
  }
  if (result == TChmExportResult::NoFolder) ShowInfoMsg(15);
  if (result == TChmExportResult::NoteFailed) CheckDatabaseLost();
}

}  // namespace qbx
