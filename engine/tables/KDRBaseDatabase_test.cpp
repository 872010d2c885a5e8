// Tests of the database core: sessions, one table data per table name whatever
// its case, the tables it knows, commit and rollback through the page manager
// and the open tables, freeing, and the lock serialising threads.
#include "engine/tables/KDRBaseDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/KDRCursorTestUtil.h"
#include "engine/storage/KDRDiskCatalogTestUtil.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRDiskDatabaseTestUtil.h"

namespace kdr {
namespace {

// A table data object that records its rollbacks; the table work itself is
// not part of these tests.
class TStandInTableData : public TKDRTableData {
public:
  // Log is borrowed and may be null, in which case nothing is recorded. It must outlive the
  // object, because the destructor still writes to it.
  TStandInTableData(TKDRDatabaseData* Database, std::vector<std::string>* Log) : TKDRTableData(Database), LLog(Log) {}
  ~TStandInTableData() override {
    if (LLog) LLog->push_back("freed " + GetTableName());
  }
  void Rollback(int32_t SessionID) override {
    if (LLog) LLog->push_back("rollback " + GetTableName() + " " + std::to_string(SessionID));
  }

  // Throws from every override the database core is not expected to reach, so a stray call fails
  // the test at once. Being [[noreturn]], it lets the overrides that return a value do without a
  // return statement.
  [[noreturn]] static void Unused() { throw std::logic_error("not part of the database core tests"); }
  std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() override { Unused(); }
  void CreateTable(TKDRCursor*, TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override { Unused(); }
  int64_t GetRecordSlotCount(int32_t) override { Unused(); }
  int64_t RecordIDToSlotNo(const TKDRPageItemID&) override { Unused(); }
  TKDRPageItemID SlotNoToRecordID(int64_t) override { Unused(); }
  TKDRGetRecordResult GetRecordBuffer(TKDRCursor*, TKDRGetRecordMode) override { Unused(); }
  bool Locate(TKDRCursor*, TKDRBaseExpression*) override { Unused(); }
  bool FindKey(TKDRCursor*, TKDRSearchCondition) override { Unused(); }
  void WriteBLOBFieldToRecordBuffer(TKDRCursor*, int32_t, TKDRStream*) override { Unused(); }
  std::unique_ptr<TKDRStream> InternalCreateBlobStream(TKDRCursor*, bool, int32_t, TKDRBLOBOpenMode) override {
    Unused();
  }
  void GetDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {
    Unused();
  }
  void SetDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {
    Unused();
  }
  void FreeDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {
    Unused();
  }
  bool InsertRecord(TKDRCursor*) override { Unused(); }
  bool DeleteRecord(TKDRCursor*) override { Unused(); }
  bool UpdateRecord(TKDRCursor*) override { Unused(); }
  void SetRecNo(TKDRCursor*, int64_t) override { Unused(); }
  int64_t GetRecNo(TKDRCursor*) override { Unused(); }
  void InternalSetRecNo(TKDRCursor*, int64_t) override { Unused(); }
  int64_t InternalGetRecNo(TKDRCursor*) override { Unused(); }
  int64_t InternalGetRecordCount(TKDRCursor*) override { Unused(); }

private:
  std::vector<std::string>* LLog;  // not owned
};

// The core with a page manager of its own file and stand-in tables.
class TTestCoreDatabase : public TKDRDatabaseData {
public:
  // FPageManager belongs to the base class, so it is set in the body and not in the initialiser
  // list. It stays null in the tests that neither commit nor roll back.
  explicit TTestCoreDatabase(std::vector<std::string>* Log, TKDRPageManager* PageManager = nullptr) : LLog(Log) {
    FPageManager = PageManager;
  }
  TKDRTableData* CreateTableData(TKDRCursor* Cursor) override {
    std::lock_guard<plat::TCriticalSection> guard(FCSect);
    auto tableData = std::make_unique<TStandInTableData>(this, LLog);
    // The name is set before the object is handed over, so the list never holds a table data
    // object without the name that lookups go by.
    tableData->SetTableName(Cursor->FTableName);
    return AddTableData(std::move(tableData));
  }
  // Increments first, so the first ID handed out is 1.
  int32_t GetNewObjectId() override { return ++FLastObjectId; }

private:
  std::vector<std::string>* LLog;  // not owned
  int32_t FLastObjectId = 0;
};

// Returns the caller's own cursor, so a test can name the table and take the cursor's address
// within one call without pointing at a temporary.
testutil::StandInCursor& CursorOn(testutil::StandInCursor& Cursor, const std::string& TableName) {
  Cursor.FTableName = TableName;
  return Cursor;
}

TEST(DatabaseCore, OneTableDataPerNameWhateverItsCase) {
  std::vector<std::string> log;
  TTestCoreDatabase db(&log);
  testutil::StandInCursor lower, upper, other;
  TKDRTableData* first = db.FindOrCreateTableData(&CursorOn(lower, "data"));
  TKDRTableData* second = db.FindOrCreateTableData(&CursorOn(upper, "DATA"));
  EXPECT_EQ(first, second);
  // A plain lookup creates nothing. CursorOn has already put "config" into the cursor, so the next
  // call uses the same cursor as it is.
  EXPECT_EQ(db.FindTableData(&CursorOn(other, "config")), nullptr);
  TKDRTableData* config = db.FindOrCreateTableData(&other);
  EXPECT_NE(config, first);
  EXPECT_EQ(db.GetTableDataList().size(), 2u);

  // The core knows the tables it has table data for, and nothing else.
  std::vector<std::string> names;
  db.GetTablesList(names);
  // Names come in order of creation and in the spelling of the cursor that created the table data:
  // "data", not the later "DATA".
  EXPECT_EQ(names, (std::vector<std::string>{"data", "config"}));
  EXPECT_TRUE(db.TableExists("Config"));
  EXPECT_FALSE(db.TableExists("attach"));

  // A table data object that the database frees leaves the list.
  db.FreeTableData(config);
  EXPECT_EQ(db.GetTableDataList().size(), 1u);
  EXPECT_FALSE(db.TableExists("config"));
}

TEST(DatabaseCore, SessionsConnectWithIdZeroAndAConnectedCoreStaysAlive) {
  std::vector<std::string> log;
  // Allocated with new because FreeIfNoSessionsConnected deletes the core itself and sets the
  // caller's pointer to null.
  TKDRDatabaseData* db = new TTestCoreDatabase(&log);
  testutil::TStandInSession a(db), b(db);
  // A nonzero ID is set first, so the 0 expected below can only come from connecting.
  a.SetSessionID(9);
  a.SetConnected(true);
  b.SetConnected(true);
  EXPECT_EQ(a.GetSessionID(), 0);
  EXPECT_EQ(db->GetSessionList().size(), 2u);
  testutil::StandInCursor cursor;
  db->FindOrCreateTableData(&CursorOn(cursor, "data"));
  EXPECT_FALSE(TKDRDatabaseData::FreeIfNoSessionsConnected(db));
  a.SetConnected(false);
  // One connected session is enough to keep the core; the empty log then shows that its table data
  // was not freed either.
  EXPECT_FALSE(TKDRDatabaseData::FreeIfNoSessionsConnected(db));
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(db->GetSessionList().size(), 1u);
  b.SetConnected(false);
  EXPECT_TRUE(TKDRDatabaseData::FreeIfNoSessionsConnected(db));
  EXPECT_EQ(db, nullptr);
  // Freeing the core freed its table data.
  EXPECT_EQ(log, std::vector<std::string>{"freed data"});
}

TEST(DatabaseCore, CommitAndRollbackGoThroughThePageManagerAndTheOpenTables) {
  testutil::TempDir dir;
  TKDRDiskPageManager pm;
  pm.CreateAndOpenDatabase(dir / "core.kdr", testutil::NoPassword, 4096, 8);
  std::vector<std::string> log;
  // Declared after the page manager and the log, so the core is destroyed first and neither
  // pointer dangles.
  TTestCoreDatabase db(&log, &pm);
  testutil::StandInCursor c1, c2;
  db.FindOrCreateTableData(&CursorOn(c1, "data"));
  db.FindOrCreateTableData(&CursorOn(c2, "attach"));

  // Only the difference matters, so the state is read before the commit instead of assuming a
  // starting value.
  const int32_t state = pm.GetDBHeader().State;
  // The page is given back before the commit; a commit while a page is still taken fails, as the
  // session 6 step below shows.
  pm.PutPage(pm.AddPage(4, ptTableRecord));
  db.Commit(4, false);
  EXPECT_EQ(pm.GetDBHeader().State, state + 1);

  TKDRPage* page = pm.AddPage(5, ptTableRecord);
  // The number is read while the page is still held, since the page pointer is not to be used
  // after PutPage.
  const int32_t added = page->GetPageNo();
  pm.PutPage(page);
  db.Rollback(5);
  // Both tables are told to roll back, in order of creation and with the session's ID.
  EXPECT_EQ(log, (std::vector<std::string>{"rollback data 5", "rollback attach 5"}));
  // The dropped page is free again.
  page = pm.AddPage(5, ptTableRecord);
  EXPECT_EQ(page->GetPageNo(), added);
  pm.PutPage(page);
  // Goes straight to the page manager, so session 5 leaves no pending page behind and the tables
  // are not told to roll back again.
  pm.CancelChanges(5);

  // A failing commit leaves the lock free for another thread.
  page = pm.AddPage(6, ptTableRecord);
  EXPECT_NE(testutil::NativeErrorOf([&] { db.Commit(6, false); }), -1);  // the page is still taken
  pm.PutPage(page);
  std::atomic<bool> locked{false};
  // The attempt has to come from another thread: the lock is reentrant, so this thread would get
  // through even if the failed commit had kept it. A lock left held would make the join below
  // hang.
  std::thread other([&] {
    db.Lock();
    locked = true;
    db.Unlock();
  });
  other.join();
  EXPECT_TRUE(locked);
  pm.CancelChanges(6);
}

TEST(DatabaseCore, LockSerialisesThreadsAndIsReentrant) {
  std::vector<std::string> log;
  TTestCoreDatabase db(&log);
  db.Lock();
  db.Lock();  // nested on one thread
  std::atomic<bool> entered{false};
  std::thread other([&] {
    db.Lock();
    entered = true;
    db.Unlock();
  });
  // The pause gives the other thread time to reach the lock. If it has not started by then the
  // check still holds, so a slow machine cannot make the test fail here.
  plat::Sleep(30);
  EXPECT_FALSE(entered);
  // Releases one of two levels, so the other thread must keep waiting until the second Unlock.
  db.Unlock();
  plat::Sleep(10);
  EXPECT_FALSE(entered);
  db.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(DatabaseCore, FreedCoreLeavesTheSharedList) {
  std::vector<std::string> log;
  // The list is shared by the whole process, so the test compares with the size found at the start
  // and does not expect an empty list.
  const size_t before = KDRSharedDatabaseDataList->GetItems().size();
  {
    TTestCoreDatabase db(&log);
    // The list gets the address of a local object, so an entry left behind at the end of the block
    // would dangle.
    KDRSharedDatabaseDataList->Add(&db);
    EXPECT_EQ(KDRSharedDatabaseDataList->GetItems().size(), before + 1);
  }
  EXPECT_EQ(KDRSharedDatabaseDataList->GetItems().size(), before);
}

}  // namespace
}  // namespace kdr
