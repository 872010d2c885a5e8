// TKDRDatabase: settings, opening with the password, repair and conversion
// questions, closing, the file operations and transactions.
#include "engine/dataset/KDRMainDatabase.h"

#include <algorithm>
#include <vector>

#include "engine/dataset/KDRDBDataSet.h"
#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRLocalEngineSession.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRPasswordDialog.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskFileHeader.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "platform/Files.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Implements the database component that stands between datasets and an engine session handle.
// FHandle is null while closed; otherwise it points to the object in FOwnHandle or to a borrowed
// handle, which FAcquiredHandle marks. Open settles the session, tries to share a handle and
// otherwise connects its own, asking again after a wrong password and offering a repair where
// needed. Close shuts the datasets first, then forgets a borrowed handle or frees its own.
// Creating, deleting, renaming and truncating demand a closed database, while flushing and
// transactions go to the open handle.
TKDRRepairDatabaseRoutine& RepairRoutine() {
  static TKDRRepairDatabaseRoutine r;
  return r;
}

std::string& SupportAddress() {
  static std::string a = "technical support";
  return a;
}

bool SameNameNoCase(const std::string& A, const std::string& B) {
  return plat::CompareWideText(plat::Utf8ToWide(A), plat::Utf8ToWide(B), true) == 0;
}

// Holds the session's lock for a scope.
class TSessionLock {
public:
  explicit TSessionLock(TKDRSession& Session) : FSession(Session) { FSession.LockSession(); }
  ~TSessionLock() { FSession.UnlockSession(); }
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

private:
  TKDRSession& FSession;
};

// Copies a whole file into an open target.
void AppendFile(plat::File& Target, const std::string& SourceName, plat::FileShare Share) {
  plat::File Source;
  if (!Source.Open(SourceName, plat::FileAccess::Read, Share, plat::FileCreation::OpenExisting))
    throw plat::Exception("Cannot open file \"" + SourceName + "\". " + plat::SysErrorMessage(plat::GetLastOSError()));
  // The buffer holds 65536 bytes. With full reads, a file of 150000 bytes is copied as 65536,
  // 65536 and 18928 bytes, and the next read returns 0 and ends the loop.
  std::vector<char> Buffer(1 << 16);
  for (;;) {
    const int64_t Got = Source.Read(Buffer.data(), Buffer.size());
    if (Got < 0) throw plat::Exception("Stream read error");
    if (Got == 0) break;
    // A short write counts as a failure too, because the target would miss bytes in the middle.
    if (Target.Write(Buffer.data(), size_t(Got)) != Got) throw plat::Exception("Stream write error");
  }
}

}  // namespace

void KDRRegisterRepairDatabase(TKDRRepairDatabaseRoutine Routine) { RepairRoutine() = std::move(Routine); }

void KDRSetSupportAddress(const std::string& Address) { SupportAddress() = Address; }

// --- life ---------------------------------------------------------------------------------

TKDRDatabase::TKDRDatabase(plat::TComponent* AOwner) : plat::TComponent(AOwner) {
  TKDRSession* Owner = dynamic_cast<TKDRSession*>(AOwner);
  // An owner that is no TKDRSession is ignored in favour of the default session. Without either
  // the constructor throws, so a new database starts out bound to a session.
  FSession = Owner ? Owner : dynamic_cast<TKDRSession*>(GetDefaultSession());
  if (!FSession) throw EKDRException(20007, "Database Engine is not initialized");
  FSessionName = FSession->GetSessionName();
  FSession->RegisterDatabase(this);
  // Asks the session to report its removal; Notification then closes this database and drops the
  // pointer.
  FreeNotification(FSession);
}

TKDRDatabase::~TKDRDatabase() {
  Destroying();
  // A destructor must not let an exception out, so a failed close is reported and the password is
  // still wiped and the session left.
  try {
    Close();
  } catch (const std::exception& e) {
    KDRHandleException(e, this);
  }
  KDRWipeSecret(FPassword);
  LeaveSession();
}

void TKDRDatabase::LeaveSession() {
  if (!FSession) return;
  RemoveFreeNotification(FSession);
  if (KDRSessions) FSession->UnregisterDatabase(this);
  FSession = nullptr;
}

void TKDRDatabase::Notification(plat::TComponent* AComponent, plat::TOperation Operation) {
  plat::TComponent::Notification(AComponent, Operation);
  // Only the removal of the database's own session matters here. A failing Close is reported
  // rather than thrown, so that the detaching below still happens.
  if (Operation != plat::TOperation::opRemove || AComponent != FSession || !FSession) return;
  // The session goes: this database closes and forgets it.
  try {
    Close();
  } catch (const std::exception& e) {
    KDRHandleException(e, this);
  }
  FSession->UnregisterDatabase(this);
  FSession = nullptr;
  FSessionName.clear();
}

// --- checks -------------------------------------------------------------------------------

void TKDRDatabase::CheckDatabaseName() {
  if (FDatabaseName.empty() && !FTemporary) plat::DatabaseError("Database name missing", this);
}

// Binds the database to the session that FSessionName names. If the lookup yields nothing or the
// same session, the present one stays. Required also activates the session, which opening and the
// file operations need; SetSessionName only rebinds.
void TKDRDatabase::CheckSessionName(bool Required) {
  if (!KDRSessions) throw EKDRException(20007, "Database Engine is not initialized");
  TKDRSession* NewSession = nullptr;
  if (Required) {
    NewSession = dynamic_cast<TKDRSession*>(KDRSessions->GetSessionByName(FSessionName));
  } else {
    NewSession = dynamic_cast<TKDRSession*>(KDRSessions->FindSession(FSessionName));
  }
  if (NewSession && NewSession != FSession) {
    LeaveSession();
    FSession = NewSession;
    FreeNotification(FSession);
    FSession->RegisterDatabase(this);
    try {
      // The name was unique among the old session's databases, but the new session may already use
      // it. On a clash the name is cleared while the move to the new session stands.
      ValidateName(FDatabaseName);
    } catch (...) {
      FDatabaseName.clear();
      throw;
    }
  }
  if (Required && FSession) FSession->SetActive(true);
}

void TKDRDatabase::CheckInactive() {
  if (FHandle) plat::DatabaseError("Cannot perform this operation on an open database", this);
}

void TKDRDatabase::CheckActive() {
  if (!FHandle) plat::DatabaseError("Cannot perform this operation on a closed database", this);
}

// FOwnHandle stays empty for a borrowed handle, so Close will not disconnect a handle that another
// owner still uses.
bool TKDRDatabase::AcquireSharedHandle() {
  if (!FSession) return false;
  TKDRBaseSession* Shared = FSession->FindSharedEngineHandle(FDatabaseName);
  if (!Shared) return false;
  FHandle = Shared;
  FAcquiredHandle = true;
  return true;
}

// --- the handle ---------------------------------------------------------------------------

void TKDRDatabase::CreateHandle() {
  auto Handle = std::make_unique<TKDRLocalSession>();
  Handle->FDatabaseName = FDatabaseName;
  Handle->FDatabaseFileName = FDatabaseFileName;
  Handle->GetPassword()->Password = KDRPasswordToAnsi(FPassword);
  Handle->GetPassword()->CryptoAlgorithm = FCryptoAlgorithm;
  Handle->SetPageSize(FPageSize);
  Handle->SetPageCountInExtent(FPageCountInExtent);
  Handle->FMaxSessionCount = FMaxConnections;
  Handle->FReadOnly = FReadOnly;
  Handle->FExclusive = FExclusive;
  Handle->FMultiUser = FMultiUser;
  // Single-user databases leave the session name empty, so that they share
  // one database core per file.
  if (FMultiUser) Handle->FSessionName = FSessionName;
  // The handle carries its session's token, so that another database of the
  // same session can adopt it.
  Handle->FSessionHandle = FSession ? FSession->GetSessionToken() : nullptr;
  // FOwnHandle owns the object and FHandle merely points to it. The handle is not connected yet;
  // ConnectHandle does that, while CreateDatabase uses it as it is.
  FOwnHandle = std::move(Handle);
  FHandle = FOwnHandle.get();
  FAcquiredHandle = false;
}

void TKDRDatabase::FreeHandle() {
  // Both members are emptied before disconnecting, so the database counts as closed even when
  // SetConnected(false) throws.
  std::unique_ptr<TKDRLocalSession> Handle = std::move(FOwnHandle);
  FHandle = nullptr;
  if (!Handle) return;
  // The password leaves memory with the handle, also when disconnecting fails.
  struct TWipe {
    TKDRLocalSession& H;
    ~TWipe() { KDRWipePassword(*H.GetPassword()); }
  } Wipe{*Handle};
  // Wipe was declared after Handle and is therefore destroyed before it, so the password is wiped
  // while the handle still exists.
  Handle->SetConnected(false);
}

// When connecting throws, the handle stays in FOwnHandle; the catch blocks of OpenOwnHandle free
// it.
void TKDRDatabase::ConnectHandle() {
  CreateHandle();
  FOwnHandle->SetConnected(true);
}

TKDRBaseSession* TKDRDatabase::GetHandle() const { return FHandle; }

// --- opening ------------------------------------------------------------------------------

void TKDRDatabase::SetConnected(bool Value) {
  if (Value == GetConnected()) return;
  if (Value) Open();
  else Close();
}

void TKDRDatabase::Open() {
  if (FHandle) return;
  CheckDatabaseName();
  // Has to come before sharing and locking, because it may replace FSession.
  CheckSessionName(true);
  // A borrowed handle ends the opening here: the settings read back below come from FOwnHandle,
  // which is then empty.
  if (FHandleShared && AcquireSharedHandle()) return;
  TSessionLock Lock(*FSession);
  if (!FTemporary && !plat::FileExists(FDatabaseFileName))
    plat::DatabaseErrorFmt("Database file '%s' does not exist", {FDatabaseFileName}, this);
  OpenOwnHandle();
  // What the connected handle reports replaces the requested settings, so the properties describe
  // the handle in use.
  FReadOnly = FHandle->GetReadOnly();
  FCryptoAlgorithm = FOwnHandle->GetPassword()->CryptoAlgorithm;
  FPageSize = FOwnHandle->GetPageSize();
  FPageCountInExtent = FOwnHandle->GetPageCountInExtent();
  FMaxConnections = FOwnHandle->GetMaxSessionCount();
}

// Each turn builds a new handle from the current FPassword, so a password just entered takes
// effect on the next attempt. Two wrong entries followed by the right one make three handles, the
// first two freed in the catch. The loop ends on success, on another error, or when
// RequestPassword returns false and the error is thrown on.
void TKDRDatabase::OpenOwnHandle() {
  for (;;) {
    try {
      ConnectHandle();
      if (FOwnHandle->GetRepairNeeded() && !FSilentMode) RepairOnOpen();
      return;
    } catch (const EKDRException& e) {
      const bool WrongPassword = e.NativeError == 30445;
      FreeHandle();
      if (WrongPassword && RequestPassword()) continue;
      throw;
    } catch (...) {
      FreeHandle();
      throw;
    }
  }
}

void TKDRDatabase::RepairOnOpen() {
  // Without a page manager to ask, the version stays at the minimum. The comparison below is then
  // false, which leads to the repair question and not to the conversion notice.
  double Version = KDRMinimumCleanVersion;
  if (TKDRDiskDatabaseData* Disk = FOwnHandle->GetDiskDatabaseData())
    if (Disk->GetDiskPageManager()) Version = Disk->GetDiskPageManager()->GetDBHeader().Version;
  const bool DoRepair = Version < KDRMinimumCleanVersion ? AskConvertOldFormat() : AskRepair();
  // Declining keeps the handle already connected, and opening goes on with it.
  if (!DoRepair) return;
  // The repair must run without this database's own connection to the file.
  FreeHandle();
  const bool SavedNoRequest = FNoRequestAutoRepair;
  // While this is set, AskRepair and AskConvertOldFormat both answer false, so opening this same
  // database during the repair cannot start another repair. The previous value is put back after
  // success and in both catch blocks.
  FNoRequestAutoRepair = true;
  try {
    const std::string Log = RepairRoutine() ? RepairRoutine()(*this) : RepairDatabase();
    if (!Log.empty()) KDRShowLog("Warning", Log);
  } catch (const EKDRException&) {
    FNoRequestAutoRepair = SavedNoRequest;
    throw EKDRException(20238, "Cannot convert database to the new format. Please contact " + SupportAddress() +
                                   " with this issue");
  } catch (const std::exception&) {
    FNoRequestAutoRepair = SavedNoRequest;
    throw EKDRException(20238, "Cannot convert database to the new format. Please contact " + SupportAddress() +
                                   " with this issue");
  }
  FNoRequestAutoRepair = SavedNoRequest;
  // The old handle was freed before the repair, and Open reads its settings from FOwnHandle next.
  ConnectHandle();
}

// A handler takes precedence, even in silent mode, which is passed on to it. Without one, silent
// mode gives up and the opening fails with the original error.
bool TKDRDatabase::RequestPassword() {
  if (OnPassword) return KDRRequestPassword(OnPassword, FSilentMode, this, FDatabaseName, FPassword);
  if (FSilentMode) return false;
  return ShowPasswordDialog(FPassword, "");
}

bool TKDRDatabase::AskRepair() {
  if (FNoRequestAutoRepair) return false;
  if (OnNeedRepair) {
    // Starts as false, so a handler that leaves it alone declines the repair.
    bool DoRepair = false;
    OnNeedRepair(this, DoRepair);
    return DoRepair;
  }
  return KDRAskRepair(false, FDatabaseName);
}

bool TKDRDatabase::AskConvertOldFormat() {
  if (FNoRequestAutoRepair) return false;
  // A notice, not a question: unless FNoRequestAutoRepair is set, the conversion goes ahead.
  KDRNoticeOldFormat(false, FDatabaseName);
  return true;
}

void TKDRDatabase::Close() {
  if (!FHandle) return;
  // The datasets are closed while FHandle is still set.
  CloseDataSets();
  if (FAcquiredHandle) {
    FHandle = nullptr;
    FAcquiredHandle = false;
  } else {
    FreeHandle();
  }
  FRefCount = 0;
}

void TKDRDatabase::CloseDataSets() {
  // A closing dataset leaves the list.
  while (!FDataSets.empty()) {
    plat::TDataSet* Last = FDataSets.back();
    Last->Close();
    // A dataset that is still listed after closing is taken off here; otherwise the loop would
    // never end.
    if (!FDataSets.empty() && FDataSets.back() == Last) FDataSets.pop_back();
  }
}

void TKDRDatabase::RegisterDataSet(plat::TDataSet* DataSet) {
  // A dataset is listed once however often it registers, so a single UnregisterDataSet removes it.
  if (std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end()) FDataSets.push_back(DataSet);
}

void TKDRDatabase::UnregisterDataSet(plat::TDataSet* DataSet) {
  auto It = std::find(FDataSets.begin(), FDataSets.end(), DataSet);
  if (It != FDataSets.end()) FDataSets.erase(It);
}

// --- file operations ----------------------------------------------------------------------

void TKDRDatabase::CreateDatabase() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactive();
  TSessionLock Lock(*FSession);
  CreateHandle();
  // Frees the handle on success and failure alike, so the database ends up closed. Errors are
  // reported, since throwing from a destructor while another exception is under way would end the
  // process. Being declared after Lock, it runs while the session is still locked.
  struct TFree {
    TKDRDatabase& D;
    ~TFree() {
      try {
        D.FreeHandle();
      } catch (const std::exception& e) {
        KDRHandleException(e, &D);
      }
    }
  } Free{*this};
  FOwnHandle->CreateDatabase();
}

void TKDRDatabase::DeleteDatabase() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactive();
  plat::DeleteFile(FDatabaseFileName);
}

void TKDRDatabase::RenameDatabase(const std::string& NewDatabaseFileName) {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactive();
  // The property follows the file only when the rename succeeded, so otherwise it keeps the old
  // name.
  if (plat::RenameFile(FDatabaseFileName, NewDatabaseFileName)) FDatabaseFileName = NewDatabaseFileName;
}

void TKDRDatabase::TruncateDatabase() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckInactive();
  Open();
  try {
    // FOwnHandle is empty when Open borrowed a shared handle; the truncation is then skipped.
    if (FOwnHandle) FOwnHandle->TruncateDatabase();
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

int32_t TKDRDatabase::GetDBFileConnectionsCount() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckActive();
  auto* Local = dynamic_cast<TKDRLocalSession*>(FHandle);
  return Local ? Local->GetDBFileConnectionsCount() : 0;
}

void TKDRDatabase::FlushBuffers() {
  CheckDatabaseName();
  CheckSessionName(true);
  CheckActive();
  FHandle->FlushBuffers();
}

void TKDRDatabase::GetTablesList(std::vector<std::string>& List) {
  try {
    // Remembers the state to restore: a database opened just for the listing is closed again, also
    // when the listing fails, and one already open stays open.
    const bool WasConnected = GetConnected();
    if (!WasConnected) Open();
    try {
      if (FHandle) FHandle->GetTablesList(List);
    } catch (...) {
      if (!WasConnected) Close();
      throw;
    }
    if (!WasConnected) Close();
  } catch (const std::exception&) {
    // The list may stay empty: a base that cannot be opened has no tables to show.
  }
}

bool TKDRDatabase::TableExists(const std::string& TableName) {
  // Unlike GetTablesList, this leaves the database open afterwards.
  if (!GetConnected()) Open();
  return FHandle ? FHandle->TableExists(TableName) : false;
}

void TKDRDatabase::MakeExecutableDatabase(const std::string& ExeStubFileName, const std::string& ExeDbFileName) {
  plat::File Target;
  if (!Target.Open(ExeDbFileName, plat::FileAccess::Write, plat::FileShare::None, plat::FileCreation::CreateAlways))
    throw plat::Exception("Cannot create file \"" + ExeDbFileName + "\". " +
                              plat::SysErrorMessage(plat::GetLastOSError()));
  // The stub comes first and the database follows directly, so with a stub of 100000 bytes the
  // database starts at offset 100000.
  AppendFile(Target, ExeStubFileName, plat::FileShare::ReadWrite);
  AppendFile(Target, FDatabaseFileName, plat::FileShare::Read);
}

std::string TKDRDatabase::KeepBackup() {
  std::string name = FDatabaseFileName + ".bak";
  // Takes the first free name: for a.db it tries a.db.bak, then a.db.1.bak, then a.db.2.bak.
  for (int32_t n = 1; plat::FileExists(name); ++n) name = FDatabaseFileName + "." + std::to_string(n) + ".bak";
  plat::File Target;
  // CreateNew fails if the name was taken since the check above, so an existing backup is not
  // overwritten.
  if (!Target.Open(name, plat::FileAccess::Write, plat::FileShare::None, plat::FileCreation::CreateNew))
    throw plat::Exception("Cannot create file \"" + name + "\". " + plat::SysErrorMessage(plat::GetLastOSError()));
  AppendFile(Target, FDatabaseFileName, plat::FileShare::Read);
  // The name is returned only once the copy has been flushed.
  if (!Target.Flush()) throw plat::Exception("Stream write error");
  return name;
}

bool TKDRDatabase::GetExists() const { return plat::FileExists(FDatabaseFileName); }

// --- transactions -------------------------------------------------------------------------

void TKDRDatabase::StartTransaction() {
  CheckActive();
  if (FHandle->GetInTransaction()) plat::DatabaseError("Database is already within a transaction", this);
  FHandle->StartTransaction();
}

void TKDRDatabase::Commit(bool DoFlushBuffers) {
  CheckActive();
  FHandle->Commit(DoFlushBuffers);
}

void TKDRDatabase::Rollback() {
  CheckActive();
  FHandle->Rollback();
}

// A closed database answers false instead of raising an error.
bool TKDRDatabase::GetInTransaction() const { return FHandle && FHandle->GetInTransaction(); }

// --- names and settings -------------------------------------------------------------------

void TKDRDatabase::ValidateName(const std::string& Name) {
  // Makes sure Name can be used within the session. An empty name cannot clash, and without a
  // session there is nothing to compare with.
  if (Name.empty() || !FSession) return;
  TSessionLock Lock(*FSession);
  TKDRDatabase* Other = nullptr;
  for (int32_t i = 0; i < FSession->GetDatabaseCount(); ++i) {
    TKDRDatabase* D = FSession->GetDatabase(i);
    if (D != this && SameNameNoCase(D->FDatabaseName, Name)) {
      Other = D;
      break;
    }
  }
  // Two databases may carry the same name only when both share handles.
  if (!Other || (FHandleShared && Other->FHandleShared)) return;
  // A temporary database that nothing refers to gives way to the new one; any other holder of the
  // name is an error.
  if (!Other->FTemporary || Other->FRefCount != 0)
    plat::DatabaseErrorFmt("Duplicate database name '%s'", {Name}, this);
  // Its destructor closes it and takes it out of the session's list, which frees the name.
  delete Other;
}

void TKDRDatabase::SetDatabaseName(const std::string& Value) {
  if (IsLoading()) {
    // While loading, the name is stored unchecked, because the properties the check depends on may
    // not be set yet.
    FDatabaseName = Value;
    return;
  }
  if (Value == FDatabaseName) return;
  CheckInactive();
  ValidateName(Value);
  FDatabaseName = Value;
}

void TKDRDatabase::SetDatabaseFileName(const std::string& Value) {
  // A new file name closes an open database, whereas a new database name is refused while it is
  // open.
  if (!IsLoading() && Value != FDatabaseFileName) Close();
  FDatabaseFileName = Value;
}

void TKDRDatabase::SetSessionName(const std::string& Value) {
  if (IsLoading()) {
    FSessionName = Value;
    return;
  }
  CheckInactive();
  if (Value == FSessionName) return;
  FSessionName = Value;
  // Passing false rebinds without activating the session; that waits until the database is opened.
  if (!IsDestroying()) CheckSessionName(false);
}

void TKDRDatabase::SetPassword(const std::string& Value) {
  // Wiping first would destroy the new value if the caller passed FPassword itself.
  if (&Value == &FPassword) return;
  KDRWipeSecret(FPassword);
  FPassword = Value;
}

void TKDRDatabase::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection) return;
  FKeepConnection = Value;
  // Without references nothing else needs the connection, so it is closed at once; otherwise it
  // stays open for now.
  if (!Value && FRefCount == 0) Close();
}

void TKDRDatabase::SetHandle(TKDRBaseSession* Handle) {
  // Passing null therefore just closes the database.
  Close();
  if (!Handle) return;
  CheckDatabaseName();
  CheckSessionName(true);
  if (Handle->GetSessionComponentManager() != FSession->GetSessionToken())
    plat::DatabaseError("Database handle owned by a different session", this);
  // The handle is taken as borrowed: Close forgets it, and freeing it remains the caller's
  // business.
  FHandle = Handle;
  FAcquiredHandle = true;
}

}  // namespace kdr
