// TKDRDatabase: the operations that rewrite a whole database file: compact,
// repair, change of password and cipher, change of the file settings. All
// copy every table into a new file made with the wanted settings
// (CopyDatabase); the in-place forms build the copy under the file name with
// ".tmp" appended and put it in the file's place only once it is complete
// and on disk, with one rename, so that a crash at any moment leaves a whole
// database under the file's name.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRLocalEngineSession.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

TKDRDiskFreeSpaceQuery& FreeSpaceQuery() {
  static TKDRDiskFreeSpaceQuery q;
  return q;
}

int64_t DiskFreeSpace(const std::string& Path) {
  return FreeSpaceQuery() ? FreeSpaceQuery()(Path) : plat::GetDiskFreeSpace(Path);
}

// The size of a file opened for reading with every sharing, as the copy
// finds it before it starts.
int64_t SourceFileSize(const std::string& FileName) {
  plat::File file;
  if (!file.Open(FileName, plat::FileAccess::Read, plat::FileShare::ReadWrite, plat::FileCreation::OpenExisting))
    throw plat::Exception("Cannot open file \"" + FileName + "\". " + plat::SysErrorMessage(plat::GetLastOSError()));
  return file.GetSize();
}

// Forces a closed file's contents to disk.
bool FlushFile(const std::string& FileName) {
  plat::File file;
  if (!file.Open(FileName, plat::FileAccess::ReadWrite, plat::FileShare::None, plat::FileCreation::OpenExisting))
    return false;
  return file.Flush();
}

// The three events of one operation over its progress report. The
// program's own progress event hears of each step with its Sender: the
// table being copied, or the database for the final 100.
struct TCopyEvents {
  TCopyEvents(TKDRProgressReport& Report, const TKDRProgressEvent& OnProgress, const std::string& Caption,
              bool ShowAtOnce)
      : Before([&Report, Caption, ShowAtOnce](plat::TComponent*) { Report.Begin(Caption, ShowAtOnce); }),
        Progress([&Report, &OnProgress](plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
          if (OnProgress) OnProgress(Sender, PercentDone, Continue);
          else Report.Step(PercentDone, Continue);
        }),
        After([&Report](plat::TComponent*) { Report.End(); }) {}
  TKDRDataSetNotifyEvent Before;
  TKDRProgressEvent Progress;
  TKDRDataSetNotifyEvent After;
};

}  // namespace

void KDRSetDiskFreeSpaceQueryForTests(TKDRDiskFreeSpaceQuery Query) { FreeSpaceQuery() = std::move(Query); }

void TKDRDatabase::CheckInactiveOrClose() {
  if (GetConnected()) Close();
}

// ---------------------------------------------------------------- the worker

bool TKDRDatabase::CopyDatabase(const std::string& NewDatabaseFileName, std::string& Log, bool IgnoreErrors,
                                const std::string& NewPassword, TKDRCryptoAlgorithm NewCryptoAlgorithm,
                                int32_t NewPageSize, int32_t NewPageCountInExtent, int32_t NewMaxConnections,
                                const TKDRDataSetNotifyEvent& BeforeEvent, const TKDRProgressEvent& ProgressEvent,
                                const TKDRDataSetNotifyEvent& AfterEvent) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactive();
  bool result = false;
  const bool savedExclusive = FExclusive;
  const bool savedSilentMode = FSilentMode;
  Log.clear();
  if (BeforeEvent) BeforeEvent(this);

  std::unique_ptr<TKDRDatabase> target;
  bool sourceOpen = false;
  // Every way out: the source closed with its settings back, the new
  // database component freed, the After event.
  struct TEnd {
    TKDRDatabase& D;
    std::unique_ptr<TKDRDatabase>& Target;
    bool& SourceOpen;
    bool Exclusive, SilentMode;
    const TKDRDataSetNotifyEvent& After;
    ~TEnd() {
      try {
        if (SourceOpen) {
          if (D.FHandle) D.FHandle->SetSuppressDBHeaderErrors(false);
          D.Close();
        }
        Target.reset();
      } catch (const std::exception& E) {
        KDRHandleException(E, &D);
      }
      D.FExclusive = Exclusive;
      D.FSilentMode = SilentMode;
      try {
        if (After) After(&D);
      } catch (const std::exception& E) {
        KDRHandleException(E, &D);
      }
    }
  } end{*this, target, sourceOpen, savedExclusive, savedSilentMode, AfterEvent};

  const int64_t free = DiskFreeSpace(NewDatabaseFileName);
  if (free >= 0 && SourceFileSize(FDatabaseFileName) > free)
    throw EKDRException(20303,
                        "There is not enough free space on drive to perform required operation with the database file.");

  try {
    target = std::make_unique<TKDRDatabase>();
    target->SetDatabaseFileName(NewDatabaseFileName);
    target->SetDatabaseName(KDRGetUniqueName("TempDatabase"));
    target->SetSessionName(FSessionName);
    target->SetPassword(NewPassword);
    target->SetCryptoAlgorithm(NewCryptoAlgorithm);
    target->SetPageSize(NewPageSize);
    target->SetPageCountInExtent(NewPageCountInExtent);
    target->SetMaxConnections(NewMaxConnections);
    target->SetSilentMode(true);
    target->CreateDatabase();
    target->Open();
  } catch (const std::exception& E) {
    const std::string text = plat::Format("Create database error: '%s'", {std::string(E.what())});
    Log += text;
    if (!IgnoreErrors) throw EKDRException(30449, text);
    return false;
  }

  FExclusive = true;
  FSilentMode = true;
  Open();
  sourceOpen = true;
  FSilentMode = savedSilentMode;
  FHandle->SetSuppressDBHeaderErrors(true);

  bool Continue = true;
  std::vector<std::string> names;
  FHandle->GetTablesList(names);
  const int32_t n = int32_t(names.size());
  for (int32_t i = 0; i < n; ++i) {
    TKDRTable table;
    table.SetTableName(names[size_t(i)]);
    table.SetSessionName(FSessionName);
    table.SetDatabaseName(FDatabaseName);
    try {
      if (IgnoreErrors) table.OpenForRepair();
      table.Open();
      table.Close();
      const int32_t minProgress = i * 100 / n;
      const int32_t maxProgress = (i + 1) * 100 / n;
      table.OnCopyProgress = ProgressEvent;
      table.BeforeCopy = [](plat::TComponent*) {};
      table.AfterCopy = [](plat::TComponent*) {};
      table.CopyTable(names[size_t(i)], Log, Continue, NewDatabaseFileName, NewPassword, IgnoreErrors, false, true,
                      minProgress, maxProgress);
    } catch (const std::exception& E) {
      const std::string text =
          plat::Format("Problem occured while copying table '%s': '%s'", {names[size_t(i)], std::string(E.what())});
      Log += text;
      if (!IgnoreErrors) throw EKDRException(20199, text);
    }
    if (!Continue) return false;
  }

  FHandle->SetSuppressDBHeaderErrors(false);
  Close();
  sourceOpen = false;
  if (ProgressEvent) ProgressEvent(this, 100, Continue);
  target->Close();
  target->TruncateDatabase();
  result = IgnoreErrors ? true : Log.empty();
  return result;
}

// ---------------------------------------------------------------- putting the copy in place

void TKDRDatabase::ReplaceByCopy(const std::string& Temp) {
  // The copy is on disk before it takes the name, and the name change is on
  // disk before the operation reports success.
  if (!FlushFile(Temp) || !plat::ReplaceFile(Temp, FDatabaseFileName))
    throw EKDRException(20304, "Cannot replace database file '%s' by its copy '%s': %s",
                        {FDatabaseFileName, Temp, plat::SysErrorMessage(plat::GetLastOSError())});
  plat::FlushFolder(FDatabaseFileName);
}

bool TKDRDatabase::CopyAndReplace(const std::string& Temp, std::string& Log, bool KeepWhenLogged,
                                  const std::function<bool()>& Copy) {
  bool ok = false;
  try {
    ok = Copy();
    if (ok && KeepWhenLogged && !Log.empty())
      Log += plat::Format("\r\nThe database file as it was is kept as '%s'", {KeepBackup()});
    if (ok) ReplaceByCopy(Temp);
  } catch (...) {
    plat::DeleteFile(Temp);
    throw;
  }
  if (!ok) plat::DeleteFile(Temp);
  return ok;
}

// ---------------------------------------------------------------- compact

bool TKDRDatabase::CompactDatabase(const std::string& NewDatabaseFileName) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactiveOrClose();
  Open();
  Close();
  TKDRProgressReport report(this, FSilentMode, BeforeCompact, OnCompactProgress, AfterCompact);
  TCopyEvents events(report, OnCompactProgress, "Compacting Database...", false);
  std::string log;
  bool ok = false;
  try {
    ok = CopyDatabase(NewDatabaseFileName, log, false, FPassword, FCryptoAlgorithm, FPageSize, FPageCountInExtent,
                      FMaxConnections, events.Before, events.Progress, events.After);
  } catch (...) {
    plat::DeleteFile(NewDatabaseFileName);
    throw;
  }
  if (!ok) {
    plat::DeleteFile(NewDatabaseFileName);
    throw EKDRException(30456, "Operation %s failed: %s", {std::string("CompactDatabase"), log});
  }
  return true;
}

bool TKDRDatabase::CompactDatabase() {
  const std::string temp = FDatabaseFileName + ".tmp";
  std::string log;
  return CopyAndReplace(temp, log, false, [&] { return CompactDatabase(temp); });
}

// ---------------------------------------------------------------- repair

bool TKDRDatabase::RepairDatabase(const std::string& NewDatabaseFileName, std::string& Log) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactive();
  Open();
  Close();
  TKDRProgressReport report(this, FSilentMode, BeforeRepair, OnRepairProgress, AfterRepair);
  TCopyEvents events(report, OnRepairProgress, "Repairing Database...", true);
  return CopyDatabase(NewDatabaseFileName, Log, true, FPassword, FCryptoAlgorithm, FPageSize, FPageCountInExtent,
                      FMaxConnections, events.Before, events.Progress, events.After);
}

std::string TKDRDatabase::RepairDatabase() {
  std::string log;
  const std::string temp = FDatabaseFileName + ".tmp";
  // Tables were skipped: what could not be read stays in the file as it
  // was, kept beside the repaired one for a later attempt.
  const bool ok = CopyAndReplace(temp, log, true, [&] { return RepairDatabase(temp, log); });
  if (!ok && log.empty()) log = "Unknown error";
  return log;
}

// ---------------------------------------------------------------- password and settings

std::string TKDRDatabase::ChangePassword(const std::string& NewPassword) {
  return ChangePassword(NewPassword, FCryptoAlgorithm);
}

std::string TKDRDatabase::ChangePassword(const std::string& NewPassword, TKDRCryptoAlgorithm NewCryptoAlgorithm) {
  std::string log;
  const std::string temp = FDatabaseFileName + ".tmp";
  TKDRProgressReport report(this, FSilentMode, BeforeChangePassword, OnChangePasswordProgress, AfterChangePassword);
  TCopyEvents events(report, OnChangePasswordProgress, "Changing Database Password...", false);
  const bool ok = CopyAndReplace(temp, log, false, [&] {
    return CopyDatabase(temp, log, false, NewPassword, NewCryptoAlgorithm, FPageSize, FPageCountInExtent,
                        FMaxConnections, events.Before, events.Progress, events.After);
  });
  if (!ok) return log;
  SetPassword(NewPassword);
  FCryptoAlgorithm = NewCryptoAlgorithm;
  return log;
}

bool TKDRDatabase::ChangeDatabaseSettings(std::string& Log, bool IgnoreErrors, const std::string& NewPassword,
                                          TKDRCryptoAlgorithm NewCryptoAlgorithm, int32_t NewPageSize,
                                          int32_t NewPageCountInExtent, int32_t NewMaxConnections) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactive();
  Open();
  Close();
  if (NewMaxConnections <= 0) throw EKDRException(20274, "MaxConnections value must be positive ( >= 0)");
  const std::string temp = FDatabaseFileName + ".tmp";
  TKDRProgressReport report(this, FSilentMode, BeforeChangeDatabaseSettings, OnChangeDatabaseSettingsProgress,
                            AfterChangeDatabaseSettings);
  TCopyEvents events(report, OnChangeDatabaseSettingsProgress, "Changing Database Settings...", false);
  // Tables skipped past errors stay readable in the file as it was.
  const bool ok = CopyAndReplace(temp, Log, true, [&] {
    return CopyDatabase(temp, Log, IgnoreErrors, NewPassword, NewCryptoAlgorithm, NewPageSize, NewPageCountInExtent,
                        NewMaxConnections, events.Before, events.Progress, events.After);
  });
  if (!ok) return false;
  SetPassword(NewPassword);
  FCryptoAlgorithm = NewCryptoAlgorithm;
  return true;
}

}  // namespace kdr
