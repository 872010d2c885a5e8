// TKDRDatabaseData: sessions, open tables, commit and rollback of the database
// core; the process-wide list of database cores.
#include "engine/tables/KDRBaseDatabase.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBaseTable.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// A name as compared: upper-cased by the locale's rules.
std::u16string NameKey(const std::string& Name) { return KDRWideUpperCase(plat::Utf8ToWide(Name)); }

}  // namespace

// A new core has no page manager, which is why Commit and Rollback test for one. It does not enter
// the shared list either; whoever creates it adds it.
TKDRDatabaseData::TKDRDatabaseData() = default;

// The variant's destructor has already run here, so virtual calls made while tables are freed
// reach this class's versions only. CreateTableData and GetNewObjectId have none and must not be
// called from there.
TKDRDatabaseData::~TKDRDatabaseData() {
  // Each object is taken out of the list before it is freed, so that what it
  // does on its way finds only the others.
  while (!FTableDataList.empty()) {
    std::unique_ptr<TKDRTableData> tableData = std::move(FTableDataList.back());
    FTableDataList.pop_back();
  }
  KDRSharedDatabaseDataList->Remove(this);
}

// Takes no lock itself, so a caller that shares the database holds it, as Rollback does. The
// pointers are borrowed and end with their table.
std::vector<TKDRTableData*> TKDRDatabaseData::GetTableDataList() const {
  std::vector<TKDRTableData*> list;
  list.reserve(FTableDataList.size());
  for (const auto& tableData : FTableDataList) list.push_back(tableData.get());
  return list;
}

TKDRTableData* TKDRDatabaseData::AddTableData(std::unique_ptr<TKDRTableData> TableData) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  FTableDataList.push_back(std::move(TableData));
  // The pointer stays valid when the list grows, since the vector moves the owning pointers and
  // not the tables.
  return FTableDataList.back().get();
}

void TKDRDatabaseData::FreeTableData(TKDRTableData* TableData) {
  // Declared before the guard so that it is destroyed after it: the table's destructor runs once
  // this call has released its hold on the lock.
  std::unique_ptr<TKDRTableData> freed;
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  auto found = std::find_if(FTableDataList.begin(), FTableDataList.end(),
                            [&](const std::unique_ptr<TKDRTableData>& held) { return held.get() == TableData; });
  if (found == FTableDataList.end()) return;
  freed = std::move(*found);
  FTableDataList.erase(found);
}

// A session connected twice is listed twice, and each DisconnectSession removes one entry.
void TKDRDatabaseData::ConnectSession(TKDRBaseSession* Session) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  FSessionList.push_back(Session);
  Session->SetSessionID(0);
}

void TKDRDatabaseData::DisconnectSession(TKDRBaseSession* Session) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  auto found = std::find(FSessionList.begin(), FSessionList.end(), Session);
  if (found != FSessionList.end()) FSessionList.erase(found);
}

bool TKDRDatabaseData::HasConnectedSessions() {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  return !FSessionList.empty();
}

bool TKDRDatabaseData::FreeIfNoSessionsConnected(TKDRDatabaseData*& DatabaseData) {
  if (DatabaseData == nullptr || DatabaseData->HasConnectedSessions()) return false;
  // The caller's pointer is already null when the destructor runs. The lock is a member of the
  // object and cannot be held across the delete, so callers must keep sessions from connecting
  // between the test and this line.
  delete std::exchange(DatabaseData, nullptr);
  return true;
}

// Names are appended; what List already holds stays.
void TKDRDatabaseData::GetTablesList(std::vector<std::string>& List) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  for (const auto& tableData : FTableDataList) List.push_back(tableData->GetTableName());
}

void TKDRDatabaseData::CreateDatabase() {}

TKDRTableData* TKDRDatabaseData::FindTableData(TKDRCursor* Cursor) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  const std::u16string key = NameKey(Cursor->FTableName);
  for (const auto& tableData : FTableDataList)
    if (NameKey(tableData->GetTableName()) == key) return tableData.get();
  return nullptr;
}

// One hold of the lock covers search and creation, so two threads asking for the same table cannot
// both create it. FindTableData enters the lock again, which works because it is re-entrant.
TKDRTableData* TKDRDatabaseData::FindOrCreateTableData(TKDRCursor* Cursor) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  if (TKDRTableData* found = FindTableData(Cursor)) return found;
  return CreateTableData(Cursor);
}

void TKDRDatabaseData::Commit(int32_t SessionID, bool DoFlushBuffers) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  if (FPageManager) FPageManager->ApplyChanges(SessionID);
}

void TKDRDatabaseData::Rollback(int32_t SessionID) {
  // The lock is held until every table has followed, so no other work under it falls between
  // dropping the changes and the tables' own rollback.
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  if (FPageManager) FPageManager->CancelChanges(SessionID);
  // A table data may be freed on the way: walk a copy.
  const std::vector<TKDRTableData*> tables = GetTableDataList();
  for (TKDRTableData* tableData : tables) tableData->Rollback(SessionID);
}

void TKDRDatabaseData::FlushBuffers() {}

bool TKDRDatabaseData::TableExists(const std::string& TableName) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  std::vector<std::string> names;
  // Going through the virtual GetTablesList lets a variant that lists more than the open tables be
  // answered correctly too.
  GetTablesList(names);
  const std::u16string key = NameKey(TableName);
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return NameKey(name) == key; });
}

// ---------------------------------------------------------------------------
// TKDRSharedDatabaseDataList

void TKDRSharedDatabaseDataList::Add(TKDRDatabaseData* DatabaseData) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FItems.push_back(DatabaseData);
}

// A core that was never added is ignored, so the destructor can call this in every case.
void TKDRSharedDatabaseDataList::Remove(TKDRDatabaseData* DatabaseData) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  auto found = std::find(FItems.begin(), FItems.end(), DatabaseData);
  if (found != FItems.end()) FItems.erase(found);
}

std::vector<TKDRDatabaseData*> TKDRSharedDatabaseDataList::GetItems() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The copy is made before the guard releases the lock. Callers can walk it freely, but it does
  // not keep the cores alive.
  return FItems;
}

TKDRSharedDatabaseDataList& TKDRSharedDatabaseDataListRef::Get() {
  // Built on first use, which the language makes thread-safe, so code running during static
  // initialisation in another source file finds the list ready.
  static TKDRSharedDatabaseDataList list;
  return list;
}

}  // namespace kdr
