// MainExportFolder: the main window's export of every note into a folder,
// as RTF files or as an HTML site. The notes are read from the base one at
// a time and written from their stored documents, so the editor keeps the
// current note, which is stored first.
#include <QDockWidget>
#include <QImage>

#include "app/editing/NoteEditor.h"
#include "app/export/NotesFolderExport.h"
#include "app/notebase/NodeIconList.h"
#include "app/shell/BusyScope.h"
#include "app/shell/Main.h"

namespace qbx {

void TVornQuillbox::ExportNotesToFolder(int32_t Mode, const std::string& Folder) {
  if (!FNoteBase || !FNoteBase->IsOpen() || (Mode != 1 && Mode != 2)) return;
  if (!StoreNoteAndState()) return;
  TBusyScope busy(FBusyItem);
  setEnabled(false);
  TFolderExportSettings s;
  s.BaseFileName = FNoteBase->FileName();
  s.TreeWidth = TreeWidth();
  s.TreeColor = Settings.TreeColor;
  s.TreeFontColor = Settings.TreeFontColor;
  s.TreeFontSize = Settings.TreeFontSize;
  s.Palette = FEditor->palette();
  TFolderExportHooks h;
  h.ReadNotes = [this] {
    std::vector<TFolderNote> notes;
    for (const TNoteRow& row : FNoteBase->ReadNoteRows())
      notes.push_back(TFolderNote{row.Level, row.Tag, row.Pic, row.Exp, row.Name});
    return notes;
  };
  h.ReadNoteData = [this](int32_t Position) { return FNoteBase->ReadNoteData(Position); };
  h.CheckDatabaseLost = [this] { CheckDatabaseLost(); };
  h.ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  h.SaveIcon = [this](int32_t Pic, const std::string& File) {
    if (const TNodeIconList* icons = FNoteBase->IconList())
      icons->Image(Pic).convertToFormat(QImage::Format_ARGB32).save(QString::fromStdString(File), "PNG");
  };
  try {
    qbx::ExportNotesToFolder(Mode, Folder, s, h);
  } catch (...) {
    setEnabled(true);
    throw;
  }
  setEnabled(true);
}

}  // namespace qbx
