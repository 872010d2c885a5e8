// Tests of the disk database: the catalog of a new file, connecting in
// single-user and multi-user mode, mixed modes, read-only when another process
// has the file, commit, the last disconnect inside a transaction, failed
// opens, object IDs, the tables byte and the table list operations.
#include "engine/tables/KDRDiskDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/KDRDiskCatalogTestUtil.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRDiskDatabaseTestUtil.h"

namespace kdr {
namespace {

using plat::operator""_ansi;
using testutil::NativeErrorOf;
using testutil::TStandInSession;
using testutil::TTestDiskDatabase;

class DiskDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    FName = FDir / "notes.vqx";
    // Six slots, not the helper's default of 8: the tests build their own objects with 8, so a
    // count of 6 after connecting can only come from the file.
    TTestDiskDatabase creator(FName, 6);
    creator.CreateDatabase();
    EXPECT_FALSE(creator.GetIsOpened());
  }

  testutil::TempDir FDir;
  std::string FName;
};

// Reads the new file with no database object involved: the directory gives the first page of the
// slots file and of the table list, and each is then opened from that page.
TEST_F(DiskDatabaseTest, NewFileHoldsTheCatalog) {
  TKDRDiskPageManager pm;
  testutil::OpenShared(pm, FName, false);
  TKDRSystemDirectory directory(&pm);
  directory.LoadDirectory();
  ASSERT_EQ(directory.GetFileList().size(), 2u);
  const int32_t slotsPage = directory.GetFileFirstPageNo(dbftActiveSessionsList);
  const int32_t listPage = directory.GetFileFirstPageNo(dbftTablesList);
  EXPECT_GT(slotsPage, 2);
  EXPECT_GT(listPage, 2);
  EXPECT_NE(slotsPage, listPage);

  TKDRActiveSessionsFile slots(&pm);
  slots.OpenFile(slotsPage);
  EXPECT_EQ(slots.GetMaxSessionCount(), 6);
  TKDRTableListFile tables(&pm);
  tables.OpenFile(listPage);
  std::vector<std::string> names;
  tables.GetTablesList(names);
  EXPECT_TRUE(names.empty());
  // The header was left clean by the one commit that wrote the catalog.
  EXPECT_EQ(pm.GetDBHeader().WriteChangesState, KDRWriteChangesClean);
}

// Single-user sessions take no slot of their own: both get ID 0, and the count reports all 6 slots
// as held by this one user.
TEST_F(DiskDatabaseTest, SingleUserSessionsShareTheFileAndSessionZero) {
  TTestDiskDatabase db(FName);
  TStandInSession first(&db), second(&db);
  first.SetConnected(true);
  EXPECT_TRUE(db.GetIsOpened());
  EXPECT_EQ(db.GetMaxSessionCount(), 6);  // read from the file
  EXPECT_EQ(db.GetPageSize(), 4096);
  EXPECT_FALSE(db.GetReadOnly());
  EXPECT_FALSE(first.GetRepairNeeded());
  second.SetConnected(true);
  EXPECT_EQ(first.GetSessionID(), 0);
  EXPECT_EQ(second.GetSessionID(), 0);
  EXPECT_TRUE(db.GetSingleUserConnected());
  EXPECT_EQ(db.GetDBFileConnectionsCount(), 6);  // single-user holds every slot

  // A commit with changes raises the header's state by one.
  TKDRDiskPageManager* pm = db.GetDiskPageManager();
  const int32_t state = pm->GetDBHeader().State;
  // The page is added under session 0, the ID both sessions share, so that the commit of the first
  // session has a change to write. It is put back before the commit.
  TKDRPage* page = pm->AddPage(0, ptTableRecord);
  pm->PutPage(page);
  first.Commit(true);
  EXPECT_EQ(pm->GetDBHeader().State, state + 1);

  first.SetConnected(false);
  EXPECT_TRUE(db.GetIsOpened());
  second.SetConnected(false);
  EXPECT_FALSE(db.GetIsOpened());
  EXPECT_TRUE(db.GetSessionList().empty());
}

// A freed slot is given out again, lowest first: a leaves slot 0 while b keeps slot 1, so c gets 0
// and not 2.
TEST_F(DiskDatabaseTest, MultiUserSessionsGetTheirSlots) {
  TTestDiskDatabase db(FName);
  TStandInSession a(&db, true), b(&db, true), c(&db, true);
  a.SetConnected(true);
  b.SetConnected(true);
  EXPECT_EQ(a.GetSessionID(), 0);
  EXPECT_EQ(b.GetSessionID(), 1);
  EXPECT_EQ(db.GetDBFileConnectionsCount(), 2);
  a.SetConnected(false);
  c.SetConnected(true);
  EXPECT_EQ(c.GetSessionID(), 0);
  b.SetConnected(false);
  c.SetConnected(false);
  EXPECT_FALSE(db.GetIsOpened());
}

TEST_F(DiskDatabaseTest, ModesCannotBeMixed) {
  // Both orders are tried, since either mode may be the one that already has the file open.
  for (bool firstMulti : {false, true}) {
    TTestDiskDatabase db(FName);
    TStandInSession first(&db, firstMulti), other(&db, !firstMulti);
    first.SetConnected(true);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { other.SetConnected(true); }, &message), 20235) << firstMulti;
    EXPECT_NE(message.find("Cannot open database in multi-user and signle-user mode at the same time"),
              std::string::npos);
    // The refused session must not stay in the list, or the disconnect of the first would no
    // longer be the last one and the file would stay open.
    EXPECT_EQ(db.GetSessionList().size(), 1u);
    first.SetConnected(false);
  }
}

TEST_F(DiskDatabaseTest, SingleUserOpenNextToAnotherProcessIsReadOnly) {
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TTestDiskDatabase other(FName);
    TStandInSession session(&other, true);
    session.SetConnected(true);
    ch.Send("connected " + std::to_string(session.GetSessionID()));
    // Waits for the parent's "end", which keeps slot 0 held while the parent opens the file.
    ch.Receive();
    session.SetConnected(false);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  // Only after this message is it certain that the child holds the file; opening earlier could win
  // full access and fail the test.
  ASSERT_EQ(child.Receive(), "connected 0");

  TTestDiskDatabase db(FName);
  TStandInSession session(&db);
  session.SetConnected(true);  // no error
  EXPECT_TRUE(db.GetReadOnly());
  EXPECT_FALSE(db.GetSingleUserConnected());
  EXPECT_EQ(db.GetDBFileConnectionsCount(), 1);
  session.SetConnected(false);
  child.Send("end");
  EXPECT_EQ(child.Wait(), 0);

  // With the other process gone, single-user access is whole again.
  TTestDiskDatabase alone(FName);
  TStandInSession again(&alone);
  again.SetConnected(true);
  EXPECT_FALSE(alone.GetReadOnly());
  EXPECT_TRUE(alone.GetSingleUserConnected());
  again.SetConnected(false);
}

TEST_F(DiskDatabaseTest, SlotsRunOutAcrossProcessesAndAKilledProcessFreesOne) {
  // The child takes slots 0 to 4 of the 6, which leaves exactly slot 5 for the parent's first
  // session and none for its second.
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TTestDiskDatabase other(FName);
    std::vector<std::unique_ptr<TStandInSession>> sessions;
    for (int i = 0; i < 5; ++i) {
      sessions.push_back(std::make_unique<TStandInSession>(&other, true));
      sessions.back()->SetConnected(true);
    }
    ch.Send("five");
    // No message is ever sent: the long wait only keeps the five sessions connected until the
    // parent kills the process.
    ch.Receive(60000);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), "five");

  TTestDiskDatabase db(FName);
  TStandInSession last(&db, true), tooMany(&db, true);
  last.SetConnected(true);
  EXPECT_EQ(last.GetSessionID(), 5);
  EXPECT_EQ(NativeErrorOf([&] { tooMany.SetConnected(true); }), 20094);
  child.Kill();
  // The session that failed can connect again, because SetConnected marks it connected only after
  // ConnectSession has returned. Kill gave the child no chance to disconnect, so slot 0 is free
  // only because its process is gone.
  tooMany.SetConnected(true);
  EXPECT_EQ(tooMany.GetSessionID(), 0);
  tooMany.SetConnected(false);
  last.SetConnected(false);
}

// The database core calls the session's own Rollback before it closes the file, which
// RollbackCount shows. A commit would have raised the state in the header by one, so an unchanged
// state on reopening proves that the added page was dropped.
TEST_F(DiskDatabaseTest, LastDisconnectInsideATransactionRollsBackFirst) {
  TTestDiskDatabase db(FName);
  TStandInSession session(&db);
  session.SetConnected(true);
  TKDRDiskPageManager* pm = db.GetDiskPageManager();
  const int32_t state = pm->GetDBHeader().State;
  session.StartTransaction();
  TKDRPage* page = pm->AddPage(0, ptTableRecord);
  pm->PutPage(page);
  session.SetConnected(false);
  EXPECT_EQ(session.RollbackCount, 1);
  EXPECT_FALSE(db.GetIsOpened());

  // Nothing of the transaction reached the file.
  TKDRDiskPageManager check;
  testutil::OpenShared(check, FName, false);
  EXPECT_EQ(check.GetDBHeader().State, state);
}

TEST_F(DiskDatabaseTest, FailedOpenLeavesTheObjectClosedAndReusable) {
  TTestDiskDatabase db(FDir / "missing.vqx");
  TStandInSession session(&db);
  EXPECT_NE(NativeErrorOf([&] { session.SetConnected(true); }), -1);
  EXPECT_FALSE(db.GetIsOpened());
  // The base's pointer names the page manager that the disk database owns, so it has to be cleared
  // with it or it would point at a freed object.
  EXPECT_EQ(db.GetPageManager(), nullptr);
  db.SetDatabaseName(FName);
  session.SetConnected(true);
  EXPECT_TRUE(db.GetIsOpened());
  session.SetConnected(false);

  // An enciphered file asked for with the wrong password.
  TKDRPassword password;
  password.Password = "right";
  password.CryptoAlgorithm = static_cast<TKDRCryptoAlgorithm>(1);
  TTestDiskDatabase secret(FDir / "secret.vqx");
  secret.SetPassword(password);
  secret.CreateDatabase();
  // Only the setting in the object changes; the file keeps the password it was created with, so
  // the next open has to fail.
  password.Password = "wrong";
  secret.SetPassword(password);
  TStandInSession guest(&secret);
  EXPECT_EQ(NativeErrorOf([&] { guest.SetConnected(true); }), 30445);
  EXPECT_FALSE(secret.GetIsOpened());
  // After the failed open the same guest connects with the right password, which works only if
  // neither the session nor the object kept anything of the first try.
  EXPECT_TRUE(secret.GetSessionList().empty());
  password.Password = "right";
  secret.SetPassword(password);
  guest.SetConnected(true);
  EXPECT_TRUE(secret.GetEncrypted());
  EXPECT_EQ(secret.GetPassword(), "right");
  guest.SetConnected(false);
}

// With n as the first ID, the first object hands out n, n+1 and n+2, and the second, which knows
// only the file, goes on with n+3. No commit is called in between, so the counter reaches the file
// without one.
TEST_F(DiskDatabaseTest, ObjectIdsRiseAndPersist) {
  int32_t last;
  {
    TTestDiskDatabase db(FName);
    TStandInSession session(&db);
    session.SetConnected(true);
    const int32_t first = db.GetNewObjectId();
    EXPECT_EQ(db.GetNewObjectId(), first + 1);
    last = db.GetNewObjectId();
    session.SetConnected(false);
  }
  TTestDiskDatabase db(FName);
  // Without an open file there is no counter to raise, so the call fails instead of starting at
  // some number of its own.
  EXPECT_EQ(NativeErrorOf([&] { db.GetNewObjectId(); }), 30399);
  TStandInSession session(&db);
  session.SetConnected(true);
  EXPECT_EQ(db.GetNewObjectId(), last + 1);
  session.SetConnected(false);
}

TEST_F(DiskDatabaseTest, TablesByteIsTakenAndGivenBack) {
  TTestDiskDatabase db(FName);
  TStandInSession session(&db, true);
  session.SetConnected(true);
  db.LockTables();
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TKDRDiskPageManager pm;
    testutil::OpenShared(pm, FName);
    // Asks the page manager, which answers with a bool, instead of the database's LockTables,
    // which would poll for about 4 seconds (200 times 20 ms) before it gave up.
    ch.Send(pm.LockTables() ? "taken" : "locked");
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Receive(), "locked");
  EXPECT_EQ(child.Wait(), 0);
  db.UnlockTables();
  // The byte is no longer held, and giving it back a second time is an error, not a call without
  // effect.
  EXPECT_EQ(NativeErrorOf([&] { db.UnlockTables(); }), 20211);
  session.SetConnected(false);
}

TEST_F(DiskDatabaseTest, TableListChangesAreSavedAndSeeOtherProcesses) {
  TTestDiskDatabase db(FName);
  // With the file closed there is no table list, and each operation reports that under its own
  // number.
  EXPECT_EQ(NativeErrorOf([&] { db.RemoveTableFromList("x"_ansi); }), 20130);
  EXPECT_EQ(NativeErrorOf([&] { db.RenameTableInList("x"_ansi, "y"_ansi); }), 20131);
  int32_t id, meta, mostUpdated, locks;
  EXPECT_EQ(NativeErrorOf([&] { db.GetTableFilePages("x"_ansi, id, meta, mostUpdated, locks); }), 20129);

  TStandInSession session(&db, true);
  session.SetConnected(true);
  db.AddTableToList(5, "data"_ansi, 10, 11, 12);
  // The list's changes are applied under the number -2, not under the session's ID, and before the
  // child starts, so that the child finds table 5 in the file.
  db.GetDiskPageManager()->ApplyChanges(-2);

  // Another process adds a table meanwhile.
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TTestDiskDatabase other(FName);
    TStandInSession otherSession(&other, true);
    otherSession.SetConnected(true);
    other.AddTableToList(6, "attach"_ansi, 20, 21, 22);
    other.GetDiskPageManager()->ApplyChanges(-2);
    // "DATA" finds the table added as "data": names are compared without regard to case.
    ch.Send(other.TableExists("DATA") ? "both" : "one");
    otherSession.SetConnected(false);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Receive(), "both");
  EXPECT_EQ(child.Wait(), 0);

  // Adding here keeps the other process's table.
  db.AddTableToList(7, "icons"_ansi, 30, 31, 32);
  db.GetDiskPageManager()->ApplyChanges(-2);
  std::vector<std::string> names;
  session.GetTablesList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"data", "attach", "icons"}));
  EXPECT_TRUE(db.TableExists("ATTACH"));

  db.RenameTableInList("DATA"_ansi, "notes"_ansi);
  db.RemoveTableFromList("attach"_ansi);
  db.GetDiskPageManager()->ApplyChanges(-2);
  // The rename changed only the name: table 5 keeps its ID and its pages, and also its place at
  // the head of the list.
  db.GetTableFilePages("Notes"_ansi, id, meta, mostUpdated, locks);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(locks, 12);
  EXPECT_EQ(NativeErrorOf([&] { db.AddTableToList(8, "ICONS"_ansi, 1, 2, 3); }), 30395);
  session.SetConnected(false);

  TTestDiskDatabase reopened(FName);
  TStandInSession reader(&reopened);
  reader.SetConnected(true);
  names.clear();
  reopened.GetTablesList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"notes", "icons"}));
  reader.SetConnected(false);
}

TEST_F(DiskDatabaseTest, FreeIfNoSessionsConnectedFreesOnlyAnUnusedObject) {
  TKDRDatabaseData* db = new TTestDiskDatabase(FName);
  // The size is taken before the object is added, so the check at the end holds whatever else the
  // shared list contains.
  const size_t listed = KDRSharedDatabaseDataList->GetItems().size();
  KDRSharedDatabaseDataList->Add(db);
  TStandInSession session(db);
  session.SetConnected(true);
  EXPECT_FALSE(TKDRDatabaseData::FreeIfNoSessionsConnected(db));
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db->GetSessionList().size(), 1u);  // still alive
  session.SetConnected(false);
  EXPECT_TRUE(TKDRDatabaseData::FreeIfNoSessionsConnected(db));
  // Freed, the caller's pointer cleared, and out of the shared list.
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(KDRSharedDatabaseDataList->GetItems().size(), listed);
}

}  // namespace
}  // namespace kdr
