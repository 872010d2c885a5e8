// NoteBackup: where a backup of the open note base goes and what it is
// named, and the pruning of old backups. A backup is named after the base
// ("work" for /notes/work.vqx), with today's date in the system's short date
// form, every character but a digit made a "." ("work 19.12.26.vqx"); by
// "OverwriteBackup" it is a new numbered file each time (1: "work
// 19.12.26_1.vqx" when the plain one exists), one file a day (2), or one
// fixed file, the base name with the language's "_copy" (3).
#pragma once

#include <cstdint>
#include <string>

class QDate;
class QLocale;

namespace qbx {

// The naming modes of "OverwriteBackup".
inline constexpr int32_t BackupNumbered = 1, BackupDaily = 2, BackupFixed = 3;

// The base's file name without folder and extension (from the last "." on;
// a name without "." is kept whole).
std::string BackupBaseName(const std::string& BaseFileName);

// Day in Locale's short date form, a month name written as the month's
// number, with every character that is not a digit 0 to 9 replaced by ".".
std::string BackupDate(const QDate& Day, const QLocale& Locale);

// The folder DirBackup when UseBackupDir is on and it exists, else the
// folder of the base's file.
std::string BackupFolder(const std::string& BaseFileName, bool UseBackupDir, const std::string& DirBackup);

// The backup's file in Folder for the base name BaseName, the date text
// Date and the naming mode Mode (1 to 3); CopySuffix is the language's
// "_copy". In mode 1 "_1", "_2" ... follow the date until no file of that
// name exists.
std::string BackupFileName(const std::string& Folder, const std::string& BaseName, int32_t Mode,
                           const std::string& Date, const std::string& CopySuffix);

// DeleteFilesByMask: deletes every file of Folder whose name is Prefix, any
// characters, then Suffix; the two parts are matched as they are, with no
// character of theirs taken as a wildcard. Failures are not reported.
void DeleteFilesByMask(const std::string& Folder, const std::string& Prefix, const std::string& Suffix);

// PruneOldBackups: in Folder, the dated backups of the base named BaseName
// (nothing when it is empty) made Days + 1 to Days + 100 days before Today,
// their dates in Locale's form, are deleted; older ones are not touched.
void PruneOldBackups(const std::string& Folder, const std::string& BaseName, int32_t Days, const QDate& Today,
                     const QLocale& Locale);

}  // namespace qbx
