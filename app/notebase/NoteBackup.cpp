// NoteBackup: backup names and the pruning of old backups.
#include "app/notebase/NoteBackup.h"

#include <QDate>
#include <QLocale>

#include <filesystem>
#include <system_error>

namespace qbx {
namespace fs = std::filesystem;

namespace {

// The error_code form does not throw; a path that cannot be examined counts as not existing, which
// also ends the numbering loop in BackupFileName.
bool Exists(const fs::path& Path) {
  std::error_code error;
  return fs::exists(Path, error);
}

bool EndsWith(const std::string& Text, const std::string& Tail) {
  // The length is compared first, because the unsigned subtraction would wrap for a Text shorter
  // than Tail.
  return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

}  // namespace

std::string BackupBaseName(const std::string& BaseFileName) {
  const std::string name = fs::path(BaseFileName).filename().string();
  // The dot is sought after the folder is cut off, so one in a folder name does not count. ".vqx"
  // gives an empty name, which PruneOldBackups refuses.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string BackupDate(const QDate& Day, const QLocale& Locale) {
  // A month by its name would become dots, and the backups of one day of
  // each month would share one date: the month is written as its number.
  QString format = Locale.dateFormat(QLocale::ShortFormat);
  // The longer pattern goes first: replacing "MMM" in "MMMM" would leave "MMM", still a month
  // name.
  format.replace("MMMM", "MM").replace("MMM", "MM");
  std::string text = Locale.toString(Day, format).toStdString();
  // The loop runs over UTF-8 bytes, so a separator of two bytes becomes two dots.
  for (char& c : text)
    if (c < '0' || c > '9') c = '.';
  return text;
}

std::string BackupFolder(const std::string& BaseFileName, bool UseBackupDir, const std::string& DirBackup) {
  std::error_code error;
  if (UseBackupDir && !DirBackup.empty() && fs::is_directory(DirBackup, error)) return DirBackup;
  return fs::path(BaseFileName).parent_path().string();
}

std::string BackupFileName(const std::string& Folder, const std::string& BaseName, int32_t Mode,
                           const std::string& Date, const std::string& CopySuffix) {
  const fs::path folder(Folder);
  if (Mode == BackupFixed) return (folder / (BaseName + CopySuffix + ".vqx")).string();
  const std::string dated = BaseName + " " + Date;
  std::string name = dated;
  if (Mode == BackupNumbered)
    for (int32_t n = 1; Exists(folder / (name + ".vqx")); ++n) name = dated + "_" + std::to_string(n);
  return (folder / (name + ".vqx")).string();
}

void DeleteFilesByMask(const std::string& Folder, const std::string& Prefix, const std::string& Suffix) {
  std::error_code error;
  fs::directory_iterator it(Folder.empty() ? fs::path(".") : fs::path(Folder), error);
  if (error) return;
  for (const fs::directory_entry& entry : it) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) continue;
    const std::string name = entry.path().filename().string();
    // The length check keeps the two parts from overlapping: "abc" does not match "ab" and "bc".
    if (name.size() >= Prefix.size() + Suffix.size() && name.compare(0, Prefix.size(), Prefix) == 0 &&
        EndsWith(name, Suffix))
      fs::remove(entry.path(), ignored);
  }
}

void PruneOldBackups(const std::string& Folder, const std::string& BaseName, int32_t Days, const QDate& Today,
                     const QLocale& Locale) {
  if (BaseName.empty()) return;
  // With Days 14, j runs from 15 to 114 and the folder is searched once for each day. The space
  // after BaseName keeps the backups of "worker" out when pruning "work", and a number such as
  // "_1" falls between the two parts.
  for (int32_t j = Days + 1; j <= Days + 100; ++j)
    DeleteFilesByMask(Folder, BaseName + " " + BackupDate(Today.addDays(-j), Locale), ".vqx");
}

}  // namespace qbx
