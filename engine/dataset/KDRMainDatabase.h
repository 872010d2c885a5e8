// TKDRDatabase: the database component through which a program opens one
// database file (or the built-in "MEMORY" and "TEMP" databases). It belongs
// to a session component, keeps the list of its open datasets and, while
// connected, owns or borrows one local session, its Handle. Opening asks for
// another password when the file refuses the one given, offers to repair a
// file that was not closed cleanly and converts a file of an old format; the
// file operations create, delete, rename, truncate and flush, transactions,
// the table names and the executable database are here too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRSecurity.h"
#include "engine/dataset/KDRDBComponent.h"
#include "engine/dataset/KDRUIHooks.h"

namespace plat {
class TDataSet;
}

namespace kdr {

class TKDRSession;
class TKDRBaseSession;
class TKDRLocalSession;
class TKDRDatabase;

// The repair question: DoRepair starts false; the event decides.
using TKDROnNeedRepairEvent = std::function<void(plat::TComponent* Sender, bool& DoRepair)>;

// The repair of a database file (the database copy operations): repairs the
// file of Database in place and returns its log. Installed by the layer that
// makes the copies; without it a repair fails.
using TKDRRepairDatabaseRoutine = std::function<std::string(TKDRDatabase& Database)>;
void KDRRegisterRepairDatabase(TKDRRepairDatabaseRoutine Routine);

// The bytes free for the caller where Path lies, as the database copy
// operations ask before copying; tests stand in for the system's answer (an
// empty function restores it).
using TKDRDiskFreeSpaceQuery = std::function<int64_t(const std::string& Path)>;
void KDRSetDiskFreeSpaceQueryForTests(TKDRDiskFreeSpaceQuery Query);

// The address named in the message of a failed conversion (20238).
void KDRSetSupportAddress(const std::string& Address);

class TKDRDatabase : public plat::TComponent {
public:
  // The session is AOwner when that is a session component, else the default
  // session; the database joins its list.
  explicit TKDRDatabase(plat::TComponent* AOwner = nullptr);
  // Closes, wipes the password and leaves the session's list.
  ~TKDRDatabase() override;

  // --- opening and closing ----------------------------------------------------------
  void Open();
  void Close();
  // Closes the datasets of this database, last first.
  void CloseDataSets();
  bool GetConnected() const { return FHandle != nullptr; }
  void SetConnected(bool Value);

  // --- file operations ---------------------------------------------------------------
  // Creates the file; the component stays closed.
  void CreateDatabase();
  // Deletes the file (a failure is ignored).
  void DeleteDatabase();
  // Moves the file; DatabaseFileName follows only on success.
  void RenameDatabase(const std::string& NewDatabaseFileName);
  // Cuts the free trailing pages of the file.
  void TruncateDatabase();
  int32_t GetDBFileConnectionsCount();
  void FlushBuffers();
  // Connects for the question when closed; every failure leaves List as it is.
  void GetTablesList(std::vector<std::string>& List);
  // Connects when closed and stays connected.
  bool TableExists(const std::string& TableName);
  // Writes ExeDbFileName: the whole stub file followed by the whole database file.
  void MakeExecutableDatabase(const std::string& ExeStubFileName, const std::string& ExeDbFileName);

  // --- copies of the whole file (KDRMainDatabaseCopy.cpp) ---------------------------------
  // Each copies every table into a new file made with the wanted settings.
  // The in-place forms build the copy under the file name with ".tmp"
  // appended and, when it is complete and on disk, move it over the file
  // in one step, so that the name always holds a whole database; a failed
  // or stopped copy leaves the file as it was.

  // Compacts in place; raises 30456 with the log when a table fails or
  // the progress event stops the copy.
  bool CompactDatabase();
  // Compacts into NewDatabaseFileName, leaving this file as it is.
  bool CompactDatabase(const std::string& NewDatabaseFileName);
  // Repairs in place, skipping what cannot be read; returns the log (empty
  // when nothing was lost). When tables were skipped the file as it was is
  // kept beside the repaired one, and the log names it.
  std::string RepairDatabase();
  bool RepairDatabase(const std::string& NewDatabaseFileName, std::string& Log);
  // New password, with the same or another cipher; returns the log.
  std::string ChangePassword(const std::string& NewPassword);
  std::string ChangePassword(const std::string& NewPassword, TKDRCryptoAlgorithm NewCryptoAlgorithm);
  // New password, cipher, page size, pages per extent and connection limit
  // (20274 unless positive); the sizes show after the next Open.
  bool ChangeDatabaseSettings(std::string& Log, bool IgnoreErrors, const std::string& NewPassword,
                              TKDRCryptoAlgorithm NewCryptoAlgorithm, int32_t NewPageSize,
                              int32_t NewPageCountInExtent, int32_t NewMaxConnections);
  // The worker of the four: a closed database copied table by table into
  // NewDatabaseFileName, reporting through the three events. 20303 when the
  // target's file system has less room than the file; 30449 when the new
  // file cannot be made, 20199 when a table fails, unless IgnoreErrors, with
  // which failures go to Log only. True with IgnoreErrors once every table
  // was tried, else when Log stayed empty; false when stopped.
  bool CopyDatabase(const std::string& NewDatabaseFileName, std::string& Log, bool IgnoreErrors,
                    const std::string& NewPassword, TKDRCryptoAlgorithm NewCryptoAlgorithm, int32_t NewPageSize,
                    int32_t NewPageCountInExtent, int32_t NewMaxConnections, const TKDRDataSetNotifyEvent& BeforeEvent,
                    const TKDRProgressEvent& ProgressEvent, const TKDRDataSetNotifyEvent& AfterEvent);

  void StartTransaction();
  void Commit(bool DoFlushBuffers = true);
  void Rollback();
  bool GetInTransaction() const;

  // Another database of Name in the session, unless both share their
  // handles, is "Duplicate database name '%s'" when it is in use or not
  // temporary; an unused temporary one is freed instead.
  void ValidateName(const std::string& Name);
  // Joins the session SessionName names when it is another one (Required: an
  // unknown name raises 20002, and the session is activated).
  void CheckSessionName(bool Required);

  // --- settings -----------------------------------------------------------------------
  std::string GetCurrentVersion() const { return "7.90 "; }
  const std::string& GetDatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& GetDatabaseFileName() const { return FDatabaseFileName; }
  // A new file name disconnects first.
  void SetDatabaseFileName(const std::string& Value);
  const std::string& GetSessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);
  // The password as typed (UTF-8); it must fit the code page of the file.
  const std::string& GetPassword() const { return FPassword; }
  void SetPassword(const std::string& Value);
  bool GetExclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetHandleShared() const { return FHandleShared; }
  void SetHandleShared(bool Value) { FHandleShared = Value; }
  bool GetKeepConnection() const { return FKeepConnection; }
  // Off with no user closes.
  void SetKeepConnection(bool Value);
  int32_t GetMaxConnections() const { return FMaxConnections; }
  void SetMaxConnections(int32_t Value) { FMaxConnections = Value; }
  bool GetMultiUser() const { return FMultiUser; }
  void SetMultiUser(bool Value) { FMultiUser = Value; }
  bool GetSilentMode() const { return FSilentMode; }
  void SetSilentMode(bool Value) { FSilentMode = Value; }
  bool GetDisableTempFiles() const { return FDisableTempFiles; }
  void SetDisableTempFiles(bool Value) { FDisableTempFiles = Value; }
  bool GetNoRequestAutoRepair() const { return FNoRequestAutoRepair; }
  void SetNoRequestAutoRepair(bool Value) { FNoRequestAutoRepair = Value; }
  TKDRCryptoAlgorithm GetCryptoAlgorithm() const { return FCryptoAlgorithm; }
  void SetCryptoAlgorithm(TKDRCryptoAlgorithm Value) { FCryptoAlgorithm = Value; }
  int32_t GetPageSize() const { return FPageSize; }
  void SetPageSize(int32_t Value) { FPageSize = Value; }
  int32_t GetPageCountInExtent() const { return FPageCountInExtent; }
  void SetPageCountInExtent(int32_t Value) { FPageCountInExtent = Value; }
  bool GetTemporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  // The file exists.
  bool GetExists() const;

  TKDRSession* GetSession() const { return FSession; }
  // The local session while connected, else nil.
  TKDRBaseSession* GetHandle() const;
  // Adopts Handle as borrowed; a handle of another session raises "Database
  // handle owned by a different session". Nil only closes.
  void SetHandle(TKDRBaseSession* Handle);
  bool GetAcquiredHandle() const { return FAcquiredHandle; }

  // The open datasets of this database.
  int32_t GetDataSetCount() const { return int32_t(FDataSets.size()); }
  plat::TDataSet* GetDataSet(int32_t Index) const { return FDataSets.at(size_t(Index)); }
  void RegisterDataSet(plat::TDataSet* DataSet);
  void UnregisterDataSet(plat::TDataSet* DataSet);

  // --- events ---------------------------------------------------------------------------
  TKDRPasswordEvent OnPassword;
  TKDROnNeedRepairEvent OnNeedRepair;
  TKDRDataSetNotifyEvent BeforeRepair, AfterRepair, BeforeCompact, AfterCompact;
  TKDRProgressEvent OnRepairProgress, OnCompactProgress;
  TKDRDataSetNotifyEvent BeforeChangePassword, AfterChangePassword;
  TKDRProgressEvent OnChangePasswordProgress;
  TKDRDataSetNotifyEvent BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
  TKDRProgressEvent OnChangeDatabaseSettingsProgress;

  // Users through the session's temporary opening (the session counts them).
  int32_t FRefCount = 0;

protected:
  void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
  friend class TKDRSession;

  void CheckDatabaseName();
  void CheckInactive();
  void CheckActive();
  bool AcquireSharedHandle();
  void CreateHandle();
  void FreeHandle();
  void ConnectHandle();
  // The open steps after the shared-handle check, under the session lock.
  void OpenOwnHandle();
  void RepairOnOpen();
  bool RequestPassword();
  bool AskRepair();
  bool AskConvertOldFormat();
  void LeaveSession();
  // Closes an open database first.
  void CheckInactiveOrClose();
  // Puts the complete copy Temp in the file's place: on disk first, then
  // moved over the file in one step, then the folder on disk (20304 when
  // the move fails, the file untouched).
  void ReplaceByCopy(const std::string& Temp);
  // Runs Copy, which fills Temp, and on success puts Temp in the file's
  // place, first keeping the file as it was beside it when KeepWhenLogged
  // and Log has lines (the log then names the backup). Temp is deleted when
  // the copy fails or anything raises.
  bool CopyAndReplace(const std::string& Temp, std::string& Log, bool KeepWhenLogged,
                      const std::function<bool()>& Copy);
  // Copies the file as it is to a free backup name beside it; the name.
  std::string KeepBackup();

  std::vector<plat::TDataSet*> FDataSets;  // not owned: the open datasets
  bool FKeepConnection = true;
  bool FTemporary = false;
  bool FAcquiredHandle = false;
  bool FHandleShared = false;
  bool FReadOnly = false;
  bool FExclusive = false;
  std::unique_ptr<TKDRLocalSession> FOwnHandle;  // the handle when owned
  TKDRBaseSession* FHandle = nullptr;  // the handle in use: FOwnHandle, or one borrowed from another database
  TKDRSession* FSession = nullptr;     // not owned: the session this database belongs to
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDatabaseFileName;
  std::string FPassword;
  TKDRCryptoAlgorithm FCryptoAlgorithm = TKDRCryptoAlgorithm::craRijndael_128;
  int32_t FPageSize = 4096;
  int32_t FPageCountInExtent = 8;
  bool FNoRequestAutoRepair = false;
  bool FSilentMode = false;
  bool FMultiUser = false;
  int32_t FMaxConnections = 500;
  bool FDisableTempFiles = false;
};

}  // namespace kdr
