// TKDRSession: activation and tokens, the session lock, and the session's
// database components with the temporary ones it opens for datasets.
#include "engine/dataset/KDRMainSession.h"

#include <algorithm>

#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Gives sessions a token while active and shares one database component per name among the
// datasets that ask for it. Opening by name finds or makes a component and counts a user; closing
// counts one down, and the last user decides whether it closes, goes or stays. The process-wide
// lock is entered again by nested calls, as when OpenDatabaseFor holds it and calls FindDatabase.
// The list of databases holds plain pointers and shrinks when a component is deleted, so the loops
// that delete run from its end. Database names are compared ignoring case.
bool SameNameNoCase(const std::string& A, const std::string& B) {
  return plat::CompareWideText(plat::Utf8ToWide(A), plat::Utf8ToWide(B), true) == 0;
}

// Holds the process-wide lock of session activation for a scope.
class TSessionsLock {
public:
  // Without a lock object the guard does nothing, so sessions also work when no lock exists.
  TSessionsLock() {
    if (KDRSessionsLock) KDRSessionsLock->Enter();
  }
  ~TSessionsLock() {
    if (KDRSessionsLock) KDRSessionsLock->Leave();
  }
  // A copy would leave the lock twice for one entry.
  TSessionsLock(const TSessionsLock&) = delete;
  TSessionsLock& operator=(const TSessionsLock&) = delete;
};

}  // namespace

void KDRRegisterSessionComponents() {
  KDRRegisterSessionComponentFactory([]() -> TKDRBaseSessionComponent* { return new TKDRSession(nullptr); });
}

TKDRSession::TKDRSession(plat::TComponent* AOwner) : plat::TComponent(AOwner) {}

TKDRSession::~TKDRSession() {
  Destroying();
  try {
    // No exception may leave a destructor: a failed close is reported, and the databases are still
    // detached below.
    SetActive(false);
  } catch (const std::exception& e) {
    KDRHandleException(e, this);
  }
  // The databases that remain (not temporary, closed now) forget this session
  // before its list goes.
  while (!FDatabases.empty()) {
    TKDRDatabase* D = FDatabases.back();
    FDatabases.pop_back();
    // The database may outlive this session, so the notification and the back pointer both go; a
    // remaining FSession would point to freed memory.
    D->RemoveFreeNotification(this);
    D->FSession = nullptr;
    D->FSessionName.clear();
  }
}

// --- activation ---------------------------------------------------------------------------

void TKDRSession::SetActive(bool Value) {
  if (Value == GetActive()) return;
  TSessionsLock Lock;
  if (Value) {
    // Runs while FHandle is still null, so the handler can still set the session name that the
    // next line checks.
    if (OnStartup) OnStartup(this);
    if (FSessionName.empty()) plat::DatabaseError("Session name missing", this);
    if (!FDefault) {
      // Enters SetActive and the lock a second time; the recursion ends there because the default
      // session skips this branch.
      if (auto* Default = dynamic_cast<TKDRSession*>(GetDefaultSession())) Default->SetActive(true);
    }
    if (FDefault) {
      StartDefaultSessionToken();
      FHandle = GetDefaultSessionToken();
    } else {
      FHandle = NewSessionToken();
    }
    return;
  }
  SetCurrentSessionToken(FHandle);
  for (size_t i = FDatabases.size(); i > 0; --i) {
    // With three databases, if deleting index 2 also frees another, the size falls to 1: i = 2 is
    // skipped and i = 1 handles index 0.
    if (i > FDatabases.size()) continue;  // a database freed on the way took others with it
    TKDRDatabase* D = FDatabases[i - 1];
    if (D->GetTemporary()) delete D;
    else D->Close();
  }
  if (FDefault) {
    StopDefaultSessionToken();
  } else {
    FreeSessionToken(FHandle);
    auto* Default = dynamic_cast<TKDRSession*>(GetDefaultSession());
    // The token just freed must not stay current, so the default session's takes its place, or
    // null when there is none.
    SetCurrentSessionToken(Default ? Default->FHandle : nullptr);
  }
  // GetActive reads this field, so the session counts as active until its databases are closed.
  FHandle = nullptr;
}

TKDRSessionComponentManager* TKDRSession::GetHandle() {
  if (!GetActive()) SetActive(true);
  SetCurrentSessionToken(FHandle);
  return FHandle;
}

void TKDRSession::SetSessionName(const std::string& Value) {
  if (GetActive()) plat::DatabaseError("Cannot perform this operation on an active session", this);
  // An empty name is not looked up, so several sessions may be nameless while inactive. Setting
  // the session's own name again finds this session and passes.
  if (KDRSessions && !Value.empty()) {
    TKDRBaseSessionComponent* Other = KDRSessions->FindSession(Value);
    if (Other && Other != this) plat::DatabaseErrorFmt("Duplicate session name '%s'", {Value}, this);
  }
  FSessionName = Value;
}

// UnlockSession must follow only a normal return; after an exception the lock is no longer held.
void TKDRSession::LockSession() {
  if (KDRSessionsLock) KDRSessionsLock->Enter();
  try {
    GetHandle();
  } catch (...) {
    if (KDRSessionsLock) KDRSessionsLock->Leave();
    throw;
  }
}

void TKDRSession::UnlockSession() {
  if (KDRSessionsLock) KDRSessionsLock->Leave();
}

// --- databases ----------------------------------------------------------------------------

TKDRDatabase* TKDRSession::GetDatabase(int32_t Index) const {
  // Compared as signed, because a negative index cast to size_t would become a huge one.
  if (Index < 0 || Index >= int32_t(FDatabases.size()))
    throw plat::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FDatabases[size_t(Index)];
}

void TKDRSession::RegisterDatabase(TKDRDatabase* Database) {
  // Kept once, since UnregisterDatabase erases a single entry and a second would dangle.
  if (std::find(FDatabases.begin(), FDatabases.end(), Database) == FDatabases.end()) FDatabases.push_back(Database);
}

void TKDRSession::UnregisterDatabase(TKDRDatabase* Database) {
  TSessionsLock Lock;
  auto It = std::find(FDatabases.begin(), FDatabases.end(), Database);
  if (It != FDatabases.end()) FDatabases.erase(It);
}

TKDRDatabase* TKDRSession::FindDatabase(const std::string& DatabaseName) {
  TSessionsLock Lock;
  for (TKDRDatabase* D : FDatabases) {
    if (D->GetDatabaseName().empty() && !D->GetTemporary()) continue;
    if (SameNameNoCase(D->GetDatabaseName(), DatabaseName)) return D;
  }
  return nullptr;
}

TKDRDatabase* TKDRSession::FindOwnedDatabase(const std::string& DatabaseName, plat::TComponent* AOwner) {
  // Several components may carry one name when they share handles; the owner's own is preferred to
  // the first in the list.
  if (AOwner) {
    for (TKDRDatabase* D : FDatabases)
      if (D->GetOwner() == AOwner && D->GetHandleShared() && SameNameNoCase(D->GetDatabaseName(), DatabaseName))
        return D;
  }
  return FindDatabase(DatabaseName);
}

TKDRDatabase* TKDRSession::OpenDatabaseFor(const std::string& DatabaseName, plat::TComponent* AOwner) {
  LockSession();
  // Built only after LockSession has succeeded, so each entry is left once, on return or
  // exception.
  struct TUnlock {
    TKDRSession& S;
    ~TUnlock() { S.UnlockSession(); }
  } Unlock{*this};
  TKDRDatabase* Database = FindOwnedDatabase(DatabaseName, AOwner);
  bool Made = false;
  if (!Database) {
    Database = new TKDRDatabase(this);
    Made = true;
    try {
      Database->SetDatabaseName(DatabaseName);
      Database->SetKeepConnection(FKeepConnections);
      Database->SetTemporary(true);
      Database->SetSilentMode(true);
    } catch (...) {
      delete Database;
      throw;
    }
  }
  try {
    Database->Open();
  } catch (...) {
    // A component that was found rather than made here may have other users and stays.
    if (Made) delete Database;
    throw;
  }
  // Counted only after a successful open; each count needs one CloseDatabase.
  ++Database->FRefCount;
  return Database;
}

void TKDRSession::CloseDatabase(TKDRDatabase* Database) {
  if (!Database) return;
  if (Database->FRefCount > 0) --Database->FRefCount;
  // After two opens the first close leaves 1 and returns. The second reaches 0, yet a component
  // that keeps its connection stays open for the next user.
  if (Database->FRefCount != 0 || Database->GetKeepConnection()) return;
  if (!Database->GetTemporary()) Database->Close();
  else if (!Database->IsDestroying()) delete Database;
}

void TKDRSession::DropConnections() {
  for (size_t i = FDatabases.size(); i > 0; --i) {
    if (i > FDatabases.size()) continue;
    TKDRDatabase* D = FDatabases[i - 1];
    if (D->GetTemporary() && D->FRefCount == 0) delete D;
  }
}

void TKDRSession::GetDatabaseNames(std::vector<std::string>& List) {
  List.clear();
  for (TKDRDatabase* D : FDatabases) {
    const std::string& Name = D->GetDatabaseName();
    if (Name.empty()) continue;
    bool Known = false;
    // The first spelling wins: "Notes" followed by "NOTES" lists only "Notes".
    for (const std::string& N : List) Known = Known || SameNameNoCase(N, Name);
    if (!Known) List.push_back(Name);
  }
  std::sort(List.begin(), List.end(), [](const std::string& A, const std::string& B) {
    return plat::CompareWideText(plat::Utf8ToWide(A), plat::Utf8ToWide(B), true) < 0;
  });
}

void TKDRSession::GetTableNames(const std::string& DatabaseName, std::vector<std::string>& List) {
  List.clear();
  if (DatabaseName.empty()) return;
  TKDRDatabase* Database = OpenDatabase(DatabaseName);
  try {
    if (TKDRBaseSession* Handle = Database->GetHandle()) Handle->GetTablesList(List);
  } catch (...) {
    // The open above counted a user, which must be given back on failure too.
    CloseDatabase(Database);
    throw;
  }
  CloseDatabase(Database);
}

TKDRBaseSession* TKDRSession::FindSharedEngineHandle(const std::string& DatabaseName) {
  for (TKDRDatabase* D : FDatabases)
    if (D->GetHandle() && D->GetHandleShared() && SameNameNoCase(D->GetDatabaseName(), DatabaseName))
      return D->GetHandle();
  return nullptr;
}

}  // namespace kdr
