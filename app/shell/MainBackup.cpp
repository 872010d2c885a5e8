// MainBackup: the main window's copy of the open base into a new file and
// its backups.
#include "app/shell/Main.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>

#include "app/notebase/NoteBackup.h"
#include "app/shell/BusyScope.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {
namespace {

// Language text of this part: the fixed backup's suffix.
constexpr int32_t TxtCopySuffix = 1026;

}  // namespace

bool TVornQuillbox::CopyBaseToFile(const std::string& FileName, bool Branch) {
  TBusyScope busy(FBusyItem);
  kdr::TFlagGuard tray(FTrayIgnoresClicks, true);
  return FNoteBase && FNoteBase->IsOpen() && FNoteBase->CopyBaseToFile(FileName, Branch);
}

void TVornQuillbox::MakeBackup() {
  if (OnMakeBackup) {
    OnMakeBackup();
    return;
  }
  if (!FNoteBase || !FNoteBase->IsOpen() || ReadOnlyMode || FNoteBase->IsReadOnly()) return;
  const std::string base = FNoteBase->FileName();
  const std::string name = BackupBaseName(base);
  if (name.empty()) return;
  if (Settings.OverwriteBackup < BackupNumbered || Settings.OverwriteBackup > BackupFixed)
    Settings.OverwriteBackup = BackupDaily;
  const QLocale locale = QLocale::system();
  const QDate today = QDate::currentDate();
  const std::string folder = BackupFolder(base, Settings.UseBackupDir, Settings.DirBackup);
  const std::string file = BackupFileName(folder, name, Settings.OverwriteBackup, BackupDate(today, locale),
                                          FLanguages.Text(TxtCopySuffix));
  kdr::TFlagGuard tray(FTrayIgnoresClicks, true);
  // A failed copy leaves no file of its own, and the backup it was to
  // replace stays as it was.
  if (!CopyBaseToFile(file, false)) {
    ShowInfoMsg(12);
    return;
  }
  if (Settings.DelOldBackups) PruneOldBackups(folder, name, Settings.OldBackupsDays, today, locale);
}

}  // namespace qbx
