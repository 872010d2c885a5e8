// TKDRLocalSession: finding, making and sharing the database cores of the
// process, connecting and disconnecting, creating a database file, and the
// transaction calls.
#include "engine/dataset/KDRLocalEngineSession.h"

#include <cstdio>
#include <mutex>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// A name as the sharing rule compares it: upper-cased by the locale's rules.
std::u16string NameKey(const std::string& Name) { return KDRWideUpperCase(plat::Utf8ToWide(Name)); }

// Holds the shared list's lock for a scope.
struct TSharedListLock {
  TSharedListLock() { KDRSharedDatabaseDataList->Lock(); }
  ~TSharedListLock() { KDRSharedDatabaseDataList->Unlock(); }
  TSharedListLock(const TSharedListLock&) = delete;
  TSharedListLock& operator=(const TSharedListLock&) = delete;
};

size_t SessionCount(TKDRDatabaseData& DatabaseData) {
  DatabaseData.Lock();
  const size_t count = DatabaseData.GetSessionList().size();
  DatabaseData.Unlock();
  return count;
}

}  // namespace

TKDRLocalSession::TKDRLocalSession() = default;

TKDRLocalSession::~TKDRLocalSession() {
  try {
    SetConnected(false);
  } catch (const std::exception& e) {
    // A destructor does not raise; the failure is told on the error output.
    std::fprintf(stderr, "disconnecting the session failed: %s\n", e.what());
  }
}

TKDRDiskDatabaseData* TKDRLocalSession::GetDiskDatabaseData() const {
  return dynamic_cast<TKDRDiskDatabaseData*>(FDatabaseData);
}

// --- finding the core -------------------------------------------------------------

bool TKDRLocalSession::MatchesDatabaseData(TKDRDatabaseData& Item) const {
  if (FDatabaseName == "MEMORY" || FDatabaseName == "TEMP") return NameKey(Item.GetDatabaseName()) == NameKey(FDatabaseName);
  return NameKey(Item.GetDatabaseName()) == NameKey(FDatabaseFileName) &&
         NameKey(Item.GetSessionName()) == NameKey(FSessionName);
}

TKDRDatabaseData* TKDRLocalSession::FindDatabaseData() const {
  TSharedListLock lock;
  for (TKDRDatabaseData* item : KDRSharedDatabaseDataList->GetItems())
    if (MatchesDatabaseData(*item)) return item;
  return nullptr;
}

TKDRDatabaseData* TKDRLocalSession::CreateDatabaseData() const {
  auto database = std::make_unique<TKDRDiskDatabaseData>();
  database->SetDatabaseName(FDatabaseFileName);
  database->SetReadOnly(FReadOnly);
  database->SetMaxSessionCount(FMaxSessionCount);
  database->SetPassword(FPassword);
  database->SetPageSize(FPageSize);
  database->SetPageCountInExtent(FPageCountInExtent);
  database->SetSessionName(FSessionName);
  KDRSharedDatabaseDataList->Add(database.get());
  return database.release();
}

TKDRDatabaseData* TKDRLocalSession::FindOrCreateDatabaseData() const {
  TSharedListLock lock;
  if (TKDRDatabaseData* found = FindDatabaseData()) return found;
  return CreateDatabaseData();
}

void TKDRLocalSession::FreeUnusedDiskCore(TKDRDatabaseData* DatabaseData) {
  if (dynamic_cast<TKDRDiskDatabaseData*>(DatabaseData) == nullptr || SessionCount(*DatabaseData) != 0) return;
  KDRSharedDatabaseDataList->Remove(DatabaseData);
  TKDRDatabaseData::FreeIfNoSessionsConnected(DatabaseData);
}

// --- connecting -------------------------------------------------------------------

void TKDRLocalSession::SetConnected(bool Value) {
  if (Value == GetConnected()) return;
  TSharedListLock lock;
  if (!Value) {
    TKDRDatabaseData* database = FDatabaseData;
    // Not connected afterwards in every case; a core no session uses any more
    // goes, also when disconnecting failed. The core stays set while it
    // disconnects: the last session's open transaction is rolled back through
    // it.
    try {
      database->DisconnectSession(this);
    } catch (...) {
      FDatabaseData = nullptr;
      FreeUnusedDiskCore(database);
      throw;
    }
    FDatabaseData = nullptr;
    FreeUnusedDiskCore(database);
    return;
  }
  TKDRDatabaseData* database = FindOrCreateDatabaseData();
  try {
    database->ConnectSession(this);
  } catch (...) {
    // A session that could not connect is not left half connected, and a core
    // made for it does not stay in the list without sessions.
    FreeUnusedDiskCore(database);
    throw;
  }
  FDatabaseData = database;
  FReadOnly = database->GetReadOnly();
  auto* disk = dynamic_cast<TKDRDiskDatabaseData*>(database);
  if (!disk) return;
  if (disk->GetEncrypted() && !disk->GetPassword().empty() && FPassword.Password != disk->GetPassword()) {
    // Another password than the file was opened with: the session must not
    // keep the file's data open to its caller.
    SetConnected(false);
    throw EKDRException(20298, "Database password is invalid.");
  }
  FPassword = disk->GetPasswordSetting();
  FPageSize = disk->GetPageSize();
  FPageCountInExtent = disk->GetPageCountInExtent();
  FMaxSessionCount = disk->GetMaxSessionCount();
}

bool TKDRLocalSession::GetSuppressDBHeaderErrors() {
  TKDRDiskDatabaseData* disk = GetDiskDatabaseData();
  return disk != nullptr && disk->GetSuppressDBHeaderErrors();
}

void TKDRLocalSession::SetSuppressDBHeaderErrors(bool Value) {
  if (TKDRDiskDatabaseData* disk = GetDiskDatabaseData()) disk->SetSuppressDBHeaderErrors(Value);
}

void TKDRLocalSession::CreateDatabase() {
  TSharedListLock lock;
  if (FindDatabaseData() != nullptr) throw EKDRException(20092, "Cannot create database. Database is already open");
  TKDRDatabaseData* database = CreateDatabaseData();
  FDatabaseData = database;
  try {
    database->CreateDatabase();
  } catch (...) {
    FDatabaseData = nullptr;
    KDRSharedDatabaseDataList->Remove(database);
    TKDRDatabaseData::FreeIfNoSessionsConnected(database);
    throw;
  }
  FDatabaseData = nullptr;
  KDRSharedDatabaseDataList->Remove(database);
  TKDRDatabaseData::FreeIfNoSessionsConnected(database);
}

// A disconnected session asks the core of its key without keeping it: kept,
// the session would count as connected without being one of the core's
// sessions. A disk core made only for the question goes again.
template <class F>
auto TKDRLocalSession::OnDatabaseData(F&& Question) const {
  if (FDatabaseData) return Question(*FDatabaseData);
  TSharedListLock lock;
  TKDRDatabaseData* database = FindOrCreateDatabaseData();
  try {
    auto answer = Question(*database);
    FreeUnusedDiskCore(database);
    return answer;
  } catch (...) {
    FreeUnusedDiskCore(database);
    throw;
  }
}

void TKDRLocalSession::GetTablesList(std::vector<std::string>& List) {
  OnDatabaseData([&](TKDRDatabaseData& Database) {
    Database.GetTablesList(List);
    return true;
  });
}

bool TKDRLocalSession::TableExists(const std::string& TableName) {
  return OnDatabaseData([&](TKDRDatabaseData& Database) { return Database.TableExists(TableName); });
}

// --- transactions -------------------------------------------------------------------

void TKDRLocalSession::Commit(bool DoFlushBuffers) {
  if (!FInTransaction) throw EKDRException(20229, "Database is not within a transaction. Cannot perform operation");
  FDatabaseData->Commit(FSessionID, DoFlushBuffers);
  FInTransaction = false;
}

void TKDRLocalSession::Rollback() {
  if (!FInTransaction) throw EKDRException(20229, "Database is not within a transaction. Cannot perform operation");
  FDatabaseData->Rollback(FSessionID);
  FInTransaction = false;
}

void TKDRLocalSession::FlushBuffers() {
  if (FDatabaseData) FDatabaseData->FlushBuffers();
}

void TKDRLocalSession::TruncateDatabase() {
  if (TKDRDiskDatabaseData* disk = GetDiskDatabaseData()) disk->TruncateDatabase();
}

int32_t TKDRLocalSession::GetDBFileConnectionsCount() {
  TKDRDiskDatabaseData* disk = GetDiskDatabaseData();
  return disk ? disk->GetDBFileConnectionsCount() : 0;
}

}  // namespace kdr
